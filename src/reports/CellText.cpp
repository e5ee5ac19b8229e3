/*
 * Draws one line of text per cell, either as glyphs gathered for a single run or through the
 * painter's text layout. The constructor decides once whether glyph runs can be used; draw then
 * tries drawAsGlyphs and falls back on drawText when it declines. Fallback texts are painted at
 * once, gathered glyphs only at flush.
 */
#include "reports/CellText.h"

#include <QGlyphRun>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

namespace reports {

namespace {

const QString Ellipsis = QStringLiteral("…");

// Characters that a glyph-for-character run shows as the full layout would.
bool plainText(const QString& text)
{
    for (const QChar c : text) {
        if (c.isSurrogate() || c.isMark() || c.category() == QChar::Other_Format)
            return false;
        const QChar::Direction direction = c.direction();
        if (direction == QChar::DirR || direction == QChar::DirAL || direction == QChar::DirAN)
            return false;
    }
    return true;
}

// A cell holds one line: breaks and tabs a value may carry are shown as spaces.
QString oneLine(const QString& text)
{
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) &&
        !text.contains(QLatin1Char('\t')))
        return text;
    QString line = text;
    for (QChar& c : line) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    return line;
}

// The left edge of the text: in a cell from 100 to 200 with padding 4, a width of 30 starts at 166
// when right-aligned, 135 when centred and 104 otherwise.
double horizontalStart(const QRectF& cell, double padding, double width, Qt::Alignment alignment)
{
    if (alignment & Qt::AlignRight)
        return cell.right() - padding - width;
    if (alignment & Qt::AlignHCenter)
        return cell.left() + (cell.width() - width) / 2;
    return cell.left() + padding;
}

} // namespace

CellText::CellText(QPainter& painter, const QFont& font, double padding)
    : m_painter(painter), m_font(font), m_metrics(font, painter.device()), m_padding(padding)
{
    // Each early return leaves m_glyphRuns false, so draw uses the full layout for all texts.
    if (painter.paintEngine()->type() != QPaintEngine::Pdf)
        return;
    m_raw = QRawFont::fromFont(font);
    // A bold the face does not have is drawn emboldened by the full layout; the raw glyphs
    // would print it regular.
    if (!m_raw.isValid() || (font.bold() && m_raw.weight() < QFont::DemiBold))
        return;
    // Points become device pixels: 9 pt at 1200 dpi is 150.
    m_raw.setPixelSize(font.pointSizeF() * painter.device()->logicalDpiY() / 72.0);
    const QList<quint32> ellipsis = m_raw.glyphIndexesForString(Ellipsis);
    // Index 0 stands for a missing glyph. Without an ellipsis in this font, a cut text could not
    // be finished within the run.
    if (ellipsis.size() != 1 || ellipsis.first() == 0)
        return;
    m_ellipsis = ellipsis.first();
    m_ellipsisWidth = m_raw.advancesForGlyphIndexes(ellipsis).first().x();
    m_glyphRuns = true;
}

void CellText::draw(const QRectF& cell, const QString& text, Qt::Alignment alignment)
{
    if (text.isEmpty())
        return;
    const QString line = oneLine(text);
    if (m_glyphRuns && drawAsGlyphs(cell, line, alignment))
        return;
    const QString shown = m_metrics.elidedText(line, Qt::ElideRight, cell.width() - 2 * m_padding);
    m_painter.setFont(m_font);
    m_painter.drawText(cell.adjusted(m_padding, 0, -m_padding, 0),
                       int(alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine,
                       shown);
}

bool CellText::drawAsGlyphs(const QRectF& cell, const QString& text, Qt::Alignment alignment)
{
    // Both refusals come before anything is added to m_glyphs, so the full layout can draw the
    // text without part of it appearing twice.
    if (!plainText(text))
        return false;
    m_textGlyphs = m_raw.glyphIndexesForString(text);
    for (const quint32 glyph : m_textGlyphs) {
        if (glyph == 0)
            return false; // another font has it: the full layout finds that font
    }
    m_advances = m_raw.advancesForGlyphIndexes(m_textGlyphs);
    const double room = cell.width() - 2 * m_padding;
    double width = 0;
    for (const QPointF& advance : m_advances)
        width += advance.x();
    qsizetype shown = m_textGlyphs.size();
    if (width > room) {
        // As many glyphs as leave room for the ellipsis.
        width = 0;
        shown = 0;
        // With room 50, an ellipsis of 10 and three glyphs of 20, the text needs 60 and is cut:
        // two glyphs and the ellipsis fill exactly 50, a third would need 70. Where not even one
        // glyph fits, the ellipsis stands alone.
        while (shown < m_textGlyphs.size() && width + m_advances[shown].x() + m_ellipsisWidth <= room)
            width += m_advances[shown++].x();
        m_textGlyphs.resize(shown);
        m_textGlyphs.append(m_ellipsis);
        m_advances.resize(shown);
        m_advances.append(QPointF(m_ellipsisWidth, 0));
        width += m_ellipsisWidth;
    }
    double x = horizontalStart(cell, m_padding, width, alignment);
    // Centres the span from ascent to descent: around y 100, with ascent 12 and descent 4, the
    // baseline is 104 and the text reaches from 92 to 108.
    const double baseline = cell.center().y() + (m_raw.ascent() - m_raw.descent()) / 2;
    for (qsizetype i = 0; i < m_textGlyphs.size(); ++i) {
        m_glyphs.append(m_textGlyphs[i]);
        m_positions.append(QPointF(x, baseline));
        x += m_advances[i].x();
    }
    return true;
}

void CellText::flush()
{
    if (m_glyphs.isEmpty())
        return;
    QGlyphRun run;
    run.setRawFont(m_raw);
    run.setGlyphIndexes(m_glyphs);
    run.setPositions(m_positions);
    // The positions are already in the painter's coordinates, hence the zero origin.
    m_painter.drawGlyphRun(QPointF(0, 0), run);
    // Emptied so that the next page does not repeat these glyphs.
    m_glyphs.clear();
    m_positions.clear();
}

} // namespace reports
