#pragma once

// The score trail of the program folder as lines a test can compare: "学生 old>new user" per
// trail row, newest first, "-" for no score. Header only: the store.

#include "store/ScoreHistory.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace trailtest {

inline QStringList trail()
{
    const auto score = [](const std::optional<std::string>& s) {
        return s ? QString::fromStdString(*s) : QStringLiteral("-");
    };
    QStringList lines;
    for (const store::HistoryEntry& entry : store::readScoreHistory())
        lines << QStringLiteral("%1 %2>%3 %4")
                     .arg(QString::fromStdString(entry.owner.student), score(entry.oldScore),
                          score(entry.newScore), QString::fromStdString(entry.user));
    return lines;
}

} // namespace trailtest
