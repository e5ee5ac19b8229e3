#include "reports/ReportFont.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

namespace reports {

QString reportFontFamily()
{
    // Those the package depends on come first (fonts-wqy-microhei | fonts-noto-cjk), then the
    // faces that Windows and macOS ship.
    static const QStringList known = {
        QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
        QStringLiteral("Source Han Sans SC"),  QStringLiteral("WenQuanYi Zen Hei"),
        QStringLiteral("Microsoft YaHei"),     QStringLiteral("SimHei"),
        QStringLiteral("PingFang SC"),         QStringLiteral("Droid Sans Fallback"),
    };
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    for (const QString& family : known) {
        if (chinese.contains(family))
            return family;
    }
    if (!chinese.isEmpty())
        return chinese.first();
    return QGuiApplication::font().family();
}

QFont reportFont(double points, bool bold)
{
    static const QString family = reportFontFamily();
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    // Glyph outlines, not hinted for a screen: the page is printed or scaled.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

} // namespace reports
