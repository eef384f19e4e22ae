// Reading a list grid's data rows in tests: a column top to bottom, a whole
// row, the row holding a text.
#pragma once

#include <QString>
#include <QStringList>

class StringGrid;

// The texts of `column` in the data rows, top to bottom, joined by ",".
QString columnTexts(const StringGrid& grid, int column);
// The first `columns` cells of a row.
QStringList rowTexts(const StringGrid& grid, int row, int columns);
// The first data row whose `column` shows `text`; -1 when none does.
int rowWithText(const StringGrid& grid, int column, const QString& text);
