#pragma once

// Window and control sizes are laid out in twips (1440 per inch); these turn them into
// pixels at the screen's logical DPI (15 twips per pixel at 96 DPI) and back.

#include <QRect>
#include <QSize>

namespace app {

int twipsToPixels(int twips);
int pixelsToTwips(int pixels);
QSize twipsToPixels(int widthTwips, int heightTwips);
QRect twipsRect(int leftTwips, int topTwips, int widthTwips, int heightTwips);

} // namespace app
