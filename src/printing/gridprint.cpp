/*
 * Prints a list grid into a print preview's page model and splits its rows over pages. printGrid
 * takes column widths and row heights from the grid on screen and drops the narrow identifier
 * column. layOutGridRows then gives each row a page and a top within the limits from
 * gridPageLimits. Each cell is drawn as a text box, switching to or appending pages as the
 * placements require. Finally the preview gets an export handler that reads the grid again when it
 * is invoked.
 */
#include "printing/gridprint.h"

#include "core/linebreaks.h"
#include "core/startup.h"
#include "gui/seams.h"
#include "gui/stringgrid.h"
#include "printing/fileexport.h"
#include "printing/printpreviewform.h"

#include <QHeaderView>

#include <algorithm>

namespace {

// 96 pixels per inch over 25.4 mm converts the millimetre margins into the 1/96-inch units of the
// layout; 15 mm is about 56.7 pixels.
constexpr double pixelsPerMm = 96 / 25.4;
constexpr double pageTopMm = 15;
constexpr double bottomMarginMm = 5;
// The page-footer band keeps the height of its largest caption font, Arial
// at 16 pixels: ascent and descent together are 1.117 of its size.
constexpr double footerBandPixels = 16 * 1.117;

} // namespace

std::vector<GridRowPlacement> layOutGridRows(const std::vector<double>& rowHeights, bool headingOnEveryPage,
                                             const GridPageLimits& limits) {
    std::vector<GridRowPlacement> placed;
    // The extra room allows for repeated heading rows at about one per 16 rows; needing more only
    // costs a reallocation.
    placed.reserve(rowHeights.size() + rowHeights.size() / 16);
    int page = 0;
    double y = limits.firstTop;
    bool pageEmpty = true; // nothing of the grid on this page yet
    for (int row = 0; row < int(rowHeights.size()); ++row) {
        const double height = rowHeights[std::size_t(row)];
        // A row that does not fit goes to a new page unless nothing is on the current page yet, so
        // a row taller than a page is placed alone instead of moving on again.
        if (!pageEmpty && y + height > limits.bottomLimit) {
            ++page;
            y = limits.pageTop;
            pageEmpty = true;
            if (headingOnEveryPage && row > 0) {
                placed.push_back({0, page, y});
                y += rowHeights[0];
                // A heading alone does not make a page: the row follows it
                // even when the two do not fit.
            }
        }
        placed.push_back({row, page, y});
        y += height;
        pageEmpty = false;
    }
    return placed;
}

GridPageLimits gridPageLimits(double paperHeight, double firstTop) {
    return GridPageLimits{firstTop, pageTopMm * pixelsPerMm,
                          paperHeight - footerBandPixels - bottomMarginMm * pixelsPerMm};
}

namespace {

// Column 0 narrower than this is the hidden identifier column: not printed.
constexpr int hiddenColumnWidth = 5;

CanvasFont printFont(const QFont& font) {
    CanvasFont f;
    f.name = font.family();
    // A font set in pixels reports no point size, so its pixel size is converted at 96 per inch:
    // 16 pixels becomes 12 points.
    f.size = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
    f.bold = font.bold();
    return f;
}

} // namespace

void printGrid(TPrintPreviewForm& preview, double left, double top, StringGrid& grid, int lastTextColumn) {
    BusyCursor busy;
    const StringGridModel& cells = *grid.gridModel();
    const int columns = cells.columnCount();
    preview.printedGrid = &grid;
    // -1 becomes the last column's index, so the test c > lastTextColumn marks no column as
    // numbers; the export handler passes on this stored value.
    preview.lastTextColumn = lastTextColumn == -1 ? columns - 1 : lastTextColumn;

    PageModel& model = preview.pageModel();
    // The whole grid is added between beginUpdate and endUpdate, so the change is announced once
    // at the end.
    model.beginUpdate();
    model.font = printFont(grid.font());
    model.pen = CanvasPen{};
    model.pen.color = Qt::white; // no cell borders
    model.brush = CanvasBrush{};

    std::vector<int> widths(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c)
        widths[std::size_t(c)] = grid.isColumnHidden(c) ? 0 : grid.columnWidth(c);
    // Only column 0 is tested against the narrow width; every zero-width column is skipped when
    // counting lines and when drawing.
    if (columns > 0 && widths[0] < hiddenColumnWidth)
        widths[0] = 0;

    // Heights as on screen; a cell of several lines makes its row taller.
    const double lineHeight = model.textHeight(gmPixels);
    // The heading row takes the larger of the header's preferred height and the default row
    // height; row r after it takes the grid's row r - 1.
    const int headingHeight =
        std::max(grid.horizontalHeader()->sizeHint().height(), grid.verticalHeader()->defaultSectionSize());
    std::vector<double> heights(static_cast<std::size_t>(grid.rowCount()));
    for (int r = 0; r < grid.rowCount(); ++r) {
        int lines = 1;
        for (int c = 0; c < columns; ++c)
            if (widths[std::size_t(c)] > 0)
                lines = std::max(lines, int(lfLineBreaks(cells.cell(c, r)).count(QLatin1Char('\n'))) + 1);
        const double screen = r == 0 ? headingHeight : grid.rowHeight(r - 1);
        // A cell with two line breaks needs 3 lines; with an 18-pixel line that gives 56, used
        // when taller than the height on screen.
        heights[std::size_t(r)] = std::max(screen, lines * lineHeight + 2);
    }

    const GridPageLimits limits = gridPageLimits(model.pageHeight(gmPixels), top);
    const int firstPage = model.currentPageNum();
    // Placement pages are relative, so firstPage shifts them to continue from the current page:
    // existing pages are reused and only pages past the last are appended.
    for (const GridRowPlacement& p : layOutGridRows(heights, grid.headingFixed(), limits)) {
        const int page = firstPage + p.page;
        if (page != model.currentPageNum()) {
            if (page > model.numPages())
                model.newPage();
            else
                model.setCurrentPageNum(page);
        }
        const double bottom = p.top + heights[std::size_t(p.row)];
        double x = left;
        for (int c = 0; c < columns; ++c) {
            const int w = widths[std::size_t(c)];
            if (w == 0)
                continue;
            const bool number = c > preview.lastTextColumn;
            const Qt::Alignment alignment = (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
            // The text one pixel inside its cell, as on screen.
            // Each stored line break starts a printed line.
            model.textBox(x + 1, p.top, x + w - 1, bottom, lfLineBreaks(cells.cell(c, p.row)), alignment, gmPixels);
            x += w;
        }
    }
    model.endUpdate();

    // The handler captures the form, not the contents, so the grid and heading texts are read when
    // export is chosen.
    TPrintPreviewForm* form = &preview;
    preview.exportHandler = [form] {
        exportGridToFile(form, gridContents(*form->printedGrid), form->lastTextColumn,
                         {form->title, form->subtitle, form->note});
    };
}

void printList(QWidget* owner, StringGrid& grid, const QString& caption, const QString& note, double top,
               int lastTextColumn) {
    TPrintPreviewForm preview(owner);
    preview.documentName = caption;
    preview.printHeadings(companyName, caption, note);
    printGrid(preview, 50, top, grid, lastTextColumn);
    execModal(preview);
}
