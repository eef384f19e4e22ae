#include "printing/gridprint.h"

namespace {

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
    placed.reserve(rowHeights.size() + rowHeights.size() / 16);
    int page = 0;
    double y = limits.firstTop;
    bool pageEmpty = true; // nothing of the grid on this page yet
    for (int row = 0; row < int(rowHeights.size()); ++row) {
        const double height = rowHeights[std::size_t(row)];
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
