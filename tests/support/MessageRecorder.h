#pragma once

// Stands in for the message box while it lives: records every box the program asks for and
// answers each with the next scripted code (1, OK, when none is left).

#include "app/FormServices.h"

#include <QList>
#include <QQueue>
#include <QString>

#include <initializer_list>

namespace testsupport {

class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    // Queues the answer to the next box not yet answered.
    void answer(int code);
    void answer(std::initializer_list<int> codes);

    int count() const { return int(m_requests.size()); }
    QString prompt(int index) const { return m_requests.value(index).prompt; }
    QString title(int index) const { return m_requests.value(index).title; }
    int style(int index) const { return m_requests.value(index).style; }
    const QList<app::MessageRequest>& requests() const { return m_requests; }
    // Forgets the boxes recorded so far (not the queued answers).
    void clear() { m_requests.clear(); }

private:
    int record(const app::MessageRequest& request);

    app::MessagePresenter m_previous;
    QList<app::MessageRequest> m_requests;
    QQueue<int> m_answers;
};

} // namespace testsupport
