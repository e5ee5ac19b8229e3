/*
 * Swaps in a message presenter that logs each request and answers from a queue, first in first
 * out; the previous presenter returns on destruction.
 */
#include "support/MessageRecorder.h"

namespace testsupport {

MessageRecorder::MessageRecorder()
{
    m_previous = app::setMessagePresenter([this](const app::MessageRequest& request) { return record(request); });
}

MessageRecorder::~MessageRecorder() { app::setMessagePresenter(m_previous); }

void MessageRecorder::answer(int code) { m_answers.enqueue(code); }

void MessageRecorder::answer(std::initializer_list<int> codes)
{
    for (int code : codes)
        m_answers.enqueue(code);
}

int MessageRecorder::record(const app::MessageRequest& request)
{
    // Stored even when no scripted answer is left.
    m_requests.append(request);
    return m_answers.isEmpty() ? app::MsgOk : m_answers.dequeue();
}

} // namespace testsupport
