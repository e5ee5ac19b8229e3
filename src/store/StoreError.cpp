#include "store/StoreError.h"

namespace store {

namespace {

std::string describe(const std::string& file, const std::string& problem)
{
    if (file.empty())
        return problem;
    return file + ": " + problem;
}

} // namespace

StoreError::StoreError(ErrorKind kind, std::string file, const std::string& problem)
    : std::runtime_error(describe(file, problem)), m_kind(kind), m_file(std::move(file)), m_problem(problem)
{
}

} // namespace store
