// Texts of several lines. Stored texts break their lines with CR LF (older
// data may have a lone CR or LF); printing, export and mail each want their
// own breaks, and a grid cell, a tree row and the delete questions show the
// text on one line.
#pragma once

#include <QString>

// Every line break (CR LF, CR or LF) as one LF.
QString lfLineBreaks(QString text);

// Multi-line texts keep their line breaks as CR LF pairs in the data file
// (a lone CR or LF given is stored as a pair too); edits show plain line
// breaks.
QString storedLines(const QString& shown);
QString shownLines(const QString& stored);

// The text on one line: its line breaks taken out, without a separator.
QString joinedLines(QString text);

// A description as a delete question names it: one line, cut at 60 Big5
// bytes and then marked "......".
QString questionName(const QString& description);
