// A grid or tree cell drawn on one line, the text kept as stored.
#pragma once

#include "core/linebreaks.h"

#include <QStyledItemDelegate>

// Draws each cell's text on the row's one line, its lines joined; the cell
// keeps the text as stored, line breaks and all.
class JoinedLinesDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale&) const override { return joinedLines(value.toString()); }
};
