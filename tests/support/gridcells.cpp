/*
 * Walks a StringGrid's cells from row 1 down, passing over row 0, and reads nothing but
 * cells(column, row).
 */
#include "support/gridcells.h"

#include "gui/stringgrid.h"

QString columnTexts(const StringGrid& grid, int column) {
    QStringList texts;
    for (int row = 1; row < grid.rowCount(); ++row)
        texts << grid.cells(column, row);
    return texts.join(QLatin1Char(','));
}

QStringList rowTexts(const StringGrid& grid, int row, int columns) {
    QStringList cells;
    for (int column = 0; column < columns; ++column)
        cells << grid.cells(column, row);
    return cells;
}

int rowWithText(const StringGrid& grid, int column, const QString& text) {
    for (int row = 1; row < grid.rowCount(); ++row)
        if (grid.cells(column, row) == text)
            return row;
    // Also -1 when the grid has no row after row 0.
    return -1;
}
