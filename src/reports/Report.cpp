#include "reports/Report.h"

#include "app/Credit.h"
#include "app/modIni.h"

#include <QMarginsF>
#include <QPageSize>

namespace reports {

PageHeading currentPageHeading(const QString& otherFile)
{
    QString school =
        app::ReadIni(QStringLiteral("Name"), QString(), otherFile, QStringLiteral("School")).trimmed();
    if (school.isEmpty()) {
        // The credit starts with the dash that joins it to a caption; a page heading needs none.
        school = app::CreditText();
        while (school.startsWith(QLatin1Char('-')))
            school.remove(0, 1);
    }
    return {school, QDate::currentDate()};
}

QPageLayout defaultPageLayout(const ReportSpec& spec)
{
    return QPageLayout(QPageSize(QPageSize::A4), spec.orientation, QMarginsF(15, 15, 15, 15),
                       QPageLayout::Millimeter);
}

} // namespace reports
