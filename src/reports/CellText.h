#pragma once

// Short texts drawn into table cells, one font, cut with "…" where a cell is too narrow.
//
// On a PDF device the texts of a page are gathered as glyphs of the font's own file and drawn
// as one glyph run when the page is done: a ranked list of 10,000 rows is 40,000 cells, and
// laying each out as a paragraph would cost more than writing the file. A text that needs
// what a glyph run cannot do (a character the font lacks and another font must supply,
// combining marks, right-to-left script) takes the painter's full text layout instead, and so
// does every text on other devices (the preview records pictures, where a glyph run would be
// drawn as outlines).

#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace reports {

class CellText {
public:
    // `font` is taken as it is for the painter's device; `padding` keeps texts off the rules.
    CellText(QPainter& painter, const QFont& font, double padding);

    // The text centred vertically in `cell`, placed by `alignment`'s horizontal part.
    void draw(const QRectF& cell, const QString& text, Qt::Alignment alignment);
    // Draws the glyphs gathered so far; call before the page ends.
    void flush();

private:
    bool drawAsGlyphs(const QRectF& cell, const QString& text, Qt::Alignment alignment);

    QPainter& m_painter;
    QFont m_font;
    QFontMetricsF m_metrics;
    double m_padding;
    bool m_glyphRuns = false;
    QRawFont m_raw;
    quint32 m_ellipsis = 0;
    double m_ellipsisWidth = 0;
    QList<quint32> m_glyphs;
    QList<QPointF> m_positions;
    // Scratch for one text, kept to spare an allocation per cell.
    QList<quint32> m_textGlyphs;
    QList<QPointF> m_advances;
};

} // namespace reports
