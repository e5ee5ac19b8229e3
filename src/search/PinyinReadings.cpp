#include "search/PinyinReadings.h"

#include "search/PinyinReader.h"

namespace search {

// Destroyed with the other statics at a normal end, which stops and waits for its warm-up.
PinyinReader& processPinyinReader()
{
    static PinyinReader reader;
    return reader;
}

const std::vector<std::string>& pinyinReadings(char32_t character)
{
    return processPinyinReader().readings(character);
}

void startPinyinWarmUp()
{
    processPinyinReader().startWarmUp();
}

} // namespace search
