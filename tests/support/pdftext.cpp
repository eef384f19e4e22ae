/*
 * Runs poppler's command-line tools and parses their text output. run gives an empty string
 * whenever a tool cannot start, runs past a minute or exits with an error, so callers see an empty
 * or missing result instead of a failure. pdfWords walks the bbox output with one regular
 * expression that matches either a page start or a word.
 */
#include "support/pdftext.h"

#include <QProcess>
#include <QRegularExpression>

namespace {

QString run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A PDF point is 1/72 inch: 72 points come to 25.4 mm, and 1 point to about 0.353 mm.
constexpr double mmPerPoint = 25.4 / 72;

} // namespace

QString pdfText(const QString& file) {
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
}

QList<PdfWord> pdfWords(const QString& file) {
    const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    static const QRegularExpression token(
        QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">"
                       "([^<]*)</word>"));
    QList<PdfWord> words;
    int page = 0;
    for (auto it = token.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // Each page start counts up, so words on the first page get page 1.
        if (m.captured(0) == QLatin1String("<page ")) {
            ++page;
            continue;
        }
        QString text = m.captured(5);
        // &amp; is replaced last so that an escaped "&amp;lt;" becomes "&lt;" and not "<".
        text.replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        const QPointF topLeft(m.captured(1).toDouble() * mmPerPoint, m.captured(2).toDouble() * mmPerPoint);
        const QPointF bottomRight(m.captured(3).toDouble() * mmPerPoint, m.captured(4).toDouble() * mmPerPoint);
        words.append(PdfWord{page, QRectF(topLeft, bottomRight), text});
    }
    return words;
}

PdfWord pdfWord(const QList<PdfWord>& words, const QString& text, int page) {
    for (const PdfWord& w : words)
        if (w.page == page && w.text == text)
            return w;
    return PdfWord{0, QRectF(), QString()};
}

int pdfPageCount(const QString& file) {
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    const auto m = pages.match(run(QStringLiteral("pdfinfo"), {file}));
    // Also -1 when pdfinfo failed and run returned nothing.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QStringList pdfFonts(const QString& file) {
    QStringList lines = run(QStringLiteral("pdffonts"), {file}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.mid(2); // below the two heading lines
}
