// Reads a PDF back as poppler's tools see it: its text in reading order, its
// words with their boxes in millimetres, its page count and embedded fonts.
#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

struct PdfWord {
    int page;   // 1-based
    QRectF box; // millimetres from the page's top-left corner
    QString text;
};

// pdftotext -layout of the whole file (pages separated by form feeds); empty
// when the tool fails.
QString pdfText(const QString& file);
// pdftotext -bbox: every word with its box.
QList<PdfWord> pdfWords(const QString& file);
// The first word of the page equal to text, or one with page 0.
PdfWord pdfWord(const QList<PdfWord>& words, const QString& text, int page = 1);
// pdfinfo's "Pages:".
int pdfPageCount(const QString& file);
// pdffonts: one line per font, "name type emb sub uni".
QStringList pdfFonts(const QString& file);
