#pragma once

// A written PDF read back with poppler-utils as a person checking a print would: the text of
// each page as pdftotext -layout lays it out, the page count and size from pdfinfo, the fonts
// and whether they are embedded from pdffonts. Header only; Qt Core.

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace testsupport {

// Empty when pdftotext, pdfinfo and pdffonts are all on PATH; else the reason to skip.
inline QString popplerMissing()
{
    for (const char* tool : {"pdftotext", "pdfinfo", "pdffonts"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("%1 is not installed (Debian poppler-utils, scripts/setup.sh): the PDF "
                                  "cannot be read back")
                .arg(QString::fromLatin1(tool));
    }
    return QString();
}

#define SKIP_WITHOUT_POPPLER()                                                                               \
    do {                                                                                                     \
        if (const QString missing = testsupport::popplerMissing(); !missing.isEmpty())                       \
            QSKIP(qPrintable(missing));                                                                      \
    } while (false)

inline QString runPoppler(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of every page, in order (pdftotext ends each page with a form feed).
inline QStringList pdfPages(const QString& path)
{
    QStringList pages =
        runPoppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")})
            .split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// A page's lines with runs of spaces as one space, the blank ones left out: a person reads the
// words and their order, not how many spaces the layout put between columns.
inline QStringList pageLines(const QString& page)
{
    QStringList lines;
    for (const QString& line : page.split(QLatin1Char('\n'))) {
        const QString simple = line.simplified();
        if (!simple.isEmpty())
            lines << simple;
    }
    return lines;
}

// The same without any space, for texts whose spaces between CJK characters the extraction
// may drop ("第 1 页 共 3 页" reads back as "第1页共3页").
inline QString withoutSpaces(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

// A field of pdfinfo ("Pages", "Page size"); empty when it is not there.
inline QString pdfInfo(const QString& path, const QString& field)
{
    const QString info = runPoppler(QStringLiteral("pdfinfo"), {path});
    for (const QString& line : info.split(QLatin1Char('\n'))) {
        if (line.startsWith(field + QLatin1Char(':')))
            return line.mid(field.size() + 1).trimmed();
    }
    return QString();
}

inline int pdfPageCount(const QString& path)
{
    bool ok = false;
    const int pages = pdfInfo(path, QStringLiteral("Pages")).toInt(&ok);
    return ok ? pages : -1;
}

struct PdfFont {
    QString name;
    QString type;
    bool embedded = false;
};

// Each font of the file as pdffonts lists it (the columns after the name, from the right:
// object ID, generation, uni, sub, emb; the type and encoding between).
inline QList<PdfFont> pdfFonts(const QString& path)
{
    QList<PdfFont> fonts;
    const QStringList lines = runPoppler(QStringLiteral("pdffonts"), {path}).split(QLatin1Char('\n'));
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList words = lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() < 7)
            continue;
        const qsizetype emb = words.size() - 5;
        fonts.append({words.first(), words.mid(1, emb - 2).join(QLatin1Char(' ')),
                      words[emb] == QLatin1String("yes")});
    }
    return fonts;
}

} // namespace testsupport
