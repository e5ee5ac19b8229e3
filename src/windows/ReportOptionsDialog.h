#pragma once

// The small dialog that asks what a report of the 报表 menu is to show: a class (or every
// class, where the report allows it), a subject, and how many report cards go on a page. It
// shows only the choices its report needs; each has its label as buddy and an accessible name.

#include "reports/StudentRegister.h"

#include <QDialog>
#include <QStringList>

#include <optional>
#include <vector>

class QComboBox;

namespace app {

class ReportOptionsDialog : public QDialog {
    Q_OBJECT

public:
    struct Choices {
        bool chooseClass = false;
        bool allClassesToo = false; // "全部班级" first among the classes
        bool chooseSubject = false;
        bool chooseCardsPerPage = false;
    };

    ReportOptionsDialog(const QString& title, const Choices& choices,
                        const std::vector<reports::SchoolClass>& classes, const QStringList& subjects,
                        QWidget* parent = nullptr);

    // The chosen class's id, or none for every class.
    std::optional<QString> classId() const;
    QString subject() const;
    // 0: as many as fit on a page.
    int cardsPerPage() const;

private:
    QComboBox* m_class = nullptr;
    QComboBox* m_subject = nullptr;
    QComboBox* m_cardsPerPage = nullptr;
};

} // namespace app
