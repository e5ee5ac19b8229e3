#pragma once

// The printed student lists: the roster of one class or of the whole school, with the student
// entry window's columns, and the blank marking sheet of one class for one subject. Both list
// the students in 学号 order.

#include "reports/Report.h"
#include "reports/StudentRegister.h"

#include <memory>
#include <optional>
#include <vector>

namespace store {
class Recordset;
}

namespace reports {

// Every column of tblStudent but id, ClassID printed as the class's name (班级); landscape.
// Without a class, every student of the school.
class RosterReport : public Report {
public:
    RosterReport(std::unique_ptr<store::Recordset> students, const store::Recordset& classes,
                 const std::optional<QString>& classId);
    ~RosterReport() override;

    int lineCount() const override { return int(m_order.size()); }
    ReportLine line(int index) const override;

private:
    std::unique_ptr<store::Recordset> m_students;
    StudentRegister m_register;
    std::vector<int> m_columns; // of tblStudent, in RosterColumns' order
    int m_classColumn = -1;     // the position of ClassID among them
    std::vector<int> m_order;
};

// 序号, 学号, 姓名 and an empty 分数 and 备注 for each student of the class, in lines tall
// enough to write in; the subject is in the title.
class BlankSheetReport : public Report {
public:
    BlankSheetReport(const store::Recordset& students, const store::Recordset& classes,
                     const QString& classId, const QString& subject);

    int lineCount() const override { return int(m_students.size()); }
    ReportLine line(int index) const override;

private:
    struct Entry {
        QString number;
        QString name;
    };
    std::vector<Entry> m_students;
};

} // namespace reports
