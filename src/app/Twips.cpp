/*
 * Converts between twips and whole pixels, asking for the primary screen's logical DPI at each
 * conversion, so results follow a changed DPI.
 */
#include "app/Twips.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

namespace app {

namespace {

constexpr double TwipsPerInch = 1440.0;
constexpr double DefaultDpi = 96.0;

double logicalDpi()
{
    // Without a GUI application or a screen, 96 DPI is used.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const double dpi = screen->logicalDotsPerInch();
            if (dpi > 0)
                return dpi;
        }
    }
    return DefaultDpi;
}

} // namespace

int twipsToPixels(int twips) { return qRound(twips * logicalDpi() / TwipsPerInch); }

int pixelsToTwips(int pixels) { return qRound(pixels * TwipsPerInch / logicalDpi()); }

QSize twipsToPixels(int widthTwips, int heightTwips)
{
    return QSize(twipsToPixels(widthTwips), twipsToPixels(heightTwips));
}

QRect twipsRect(int leftTwips, int topTwips, int widthTwips, int heightTwips)
{
    // Each figure is rounded alone: at 96 DPI, left 100 and width 100 give 7 + 7 = 14, while 200
    // twips give 13.
    return QRect(twipsToPixels(leftTwips), twipsToPixels(topTwips), twipsToPixels(widthTwips),
                 twipsToPixels(heightTwips));
}

} // namespace app
