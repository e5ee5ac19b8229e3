#include "windows/ChildWindows.h"

#include "windows/ReferenceListForm.h"
#include "windows/frmFind.h"
#include "windows/frmImport.h"
#include "windows/frmStudent.h"
#include "windows/frmUser.h"
#include "windows/frmExam.h"
#include "windows/frmViewExam.h"

namespace app {

ChildWindowRegistry childWindows()
{
    ChildWindowRegistry registry;
    // Under the names the main window's commands and the student entry window open.
    registry.add(QStringLiteral("frmStudent"), [] { return new frmStudent; });
    registry.add(QStringLiteral("frmFind"), [] { return new frmFind; });
    registry.add(QStringLiteral("frmClass"), [] { return new ReferenceListForm(ReferenceListConfig::classList()); });
    registry.add(QStringLiteral("frmSubject"),
                 [] { return new ReferenceListForm(ReferenceListConfig::subjectList()); });
    registry.add(QStringLiteral("frmExam"), [] { return new frmExam; });
    registry.add(QStringLiteral("frmViewExam"), [] { return new frmViewExam; });
    registry.add(QStringLiteral("frmUser"), [] { return new frmUser; });
    registry.add(QStringLiteral("frmImport"), [] { return new frmImport; });
    return registry;
}

} // namespace app
