/*
 * Lays a quotation out in millimetres on a PageModel. The constructor measures every column text
 * once to place the columns, wrap the header's left block and set the tops; printQuotation then
 * walks the item tree from top to bottom, moving y down and breaking pages through itemPageBreak
 * or plainPageBreak, which redraw the header. With menu set, the index and closing come first and
 * the items start on a new page; otherwise the closing follows the items. layOutQuotation,
 * printQuotation and writeQuotationPdf lay it out on a cleared model, in a preview window or into
 * a PDF file.
 */
#include "quotations/quotationprint.h"

#include "core/db/schema.h"
#include "core/formatting.h"
#include "core/linebreaks.h"
#include "gui/seams.h"
#include "printing/pagemodel.h"
#include "printing/printpreviewform.h"
#include "quotations/itemtree.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <functional>

namespace {

constexpr double pageWidthMm = 210; // the layout is for a portrait A4 page
constexpr double bottomLimit = 275; // text stays above this
constexpr double linePitch = 6;     // one printed line of a description
constexpr double leftEdge = 12;     // numbers and the header's left block start here
constexpr double rightEdge = 194;   // amounts, dates and numbers end here
constexpr double columnGap = 3;     // the least room between two texts of a row
// The column headings' height with a two-line header; printColumnHeader moves it down by as much
// as the header moves itemTop_.
constexpr double columnHeadingTop = 48;
// Wrap widths for item and index descriptions, given in pixels and turned into millimetres by
// pixels().
constexpr double itemWrapPixels = 400;
constexpr double indexWrapPixels = 600;
// A title or customer name longer than this many printed lines is cut, with
// "…", so that the header leaves the page room for the quotation.
constexpr int maxTitleLines = 6;
constexpr int maxCustomerLines = 2;

double pixels(double value) {
    return toMillimetres(value, gmPixels);
}

// At most `most` lines; the last one kept ends with "…" when some are cut.
QStringList atMost(QStringList lines, int most) {
    // Example: eight wrapped title lines with most = 6 keep the first six, and the sixth ends in
    // "…".
    if (lines.size() <= most)
        return lines;
    lines = lines.mid(0, most);
    QString& last = lines.last();
    if (!last.isEmpty())
        last.chop(last.size() >= 2 && last.back().isLowSurrogate() ? 2 : 1);
    last += QChar(0x2026);
    return lines;
}

// A picture of the start folder, ".bmp" or else ".png"; null when neither exists.
QImage folderPicture(const QString& folder, const QString& baseName) {
    // An empty folder name means the process's current directory.
    const QDir dir(folder.isEmpty() ? QDir::currentPath() : folder);
    // ".bmp" is tried first; a file that exists but does not load falls through to ".png".
    for (const char* suffix : {".bmp", ".png"}) {
        const QString path = dir.filePath(baseName + QLatin1String(suffix));
        if (QFileInfo::exists(path)) {
            QImage picture(path);
            if (!picture.isNull())
                return picture;
        }
    }
    return QImage();
}

// The remark's lines as typed; a final line break adds no empty line.
QStringList remarkLines(const QString& remark) {
    // Splits on '\n' after lfLineBreaks: "A\nB\n" gives two lines, "A\n\nB" keeps its empty middle
    // line, and an empty remark gives none.
    QString text = lfLineBreaks(remark);
    if (text.isEmpty())
        return {};
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

} // namespace

// Measuring here means the columns, header lines and tops are ready before any print call; canvas,
// document and tree are held by reference and must outlive the layout.
QuotationLayout::QuotationLayout(PageModel& canvas, const QuotationDocument& fields, const ItemTree& tree)
    : canvas_(canvas), fields_(fields), tree_(tree) {
    measure();
}

// The widest text of each column over the whole quotation, in the font it is
// printed in, gives the columns their places; the header's left block is
// wrapped clear of the number and date.
void QuotationLayout::measure() {
    // textWidth depends on the canvas font, which measuring changes through setFont, so the
    // caller's font is put back at the end.
    const CanvasFont saved = canvas_.font;
    double number = 0, quantity = 0, unit = 0, price = 0, amount = 0;
    auto widen = [this](double& widest, const QString& text) { widest = std::max(widest, canvas_.textWidth(text)); };
    // Walks the entries as printItemLine numbers them.
    std::function<void(const ItemEntry&, const QString&, int)> walk = [&](const ItemEntry& entry, const QString& prefix,
                                                                          int n) {
        // Entries whose holdsLine is false are skipped and take no number, as in printItemLine.
        if (!entry.holdsLine())
            return;
        const bool topLevel = prefix.isEmpty();
        const QString numberText = prefix + QString::number(n);
        // Top-level numbers print 14-point bold and nested ones 12-point, bold only for headings,
        // so each number is measured in the font it is printed in.
        setFont(topLevel ? 14 : 12, topLevel || entry.isHeading());
        widen(number, numberText);
        if (entry.isHeading()) {
            // Children are numbered among those that hold a line: a heading numbered 2 gives its
            // children 2.1, 2.2 and so on.
            int k = 0;
            for (int c = 0; c < entry.childCount(); ++c) {
                const ItemEntry& child = *entry.child(c);
                if (child.holdsLine())
                    walk(child, numberText + QLatin1Char('.'), ++k);
            }
            return;
        }
        setFont(12, false);
        // Only non-heading lines fill the figure columns, measured in 12-point regular.
        widen(quantity, formatCompact(entry.line().quantity));
        widen(unit, entry.line().unit);
        widen(price, formatAmount(entry.line().price));
        widen(amount, formatAmount(lineAmount(entry)));
    };
    double indexAmount = 0;
    // Top-level numbering counts only entries that hold a line, as printIndex and printQuotation
    // count them.
    int top = 1;
    for (int i = 0; i < tree_.topLevelCount(); ++i) {
        const ItemEntry& entry = *tree_.topLevel(i);
        if (!entry.holdsLine())
            continue;
        walk(entry, QString(), top++);
        setFont(12, false);
        // The widest top-level amount, which the index prints when main is set.
        widen(indexAmount, formatAmount(lineAmount(entry)));
    }

    // From the right: each column as wide as its heading or its widest text.
    setFont(14, true, true);
    // Heading widths are measured in 14-point bold underlined, the font printColumnHeader uses.
    const auto column = [this](const char* heading, double widest) {
        return std::max(canvas_.textWidth(QString::fromUtf8(heading)), widest);
    };
    Columns& c = columns_;
    c.amountRight = rightEdge;
    double free = rightEdge; // the left edge of the columns placed so far
    if (fields_.sub) {
        // Example: if the 金額 column is 30 mm wide, 194 − 30 − 3 = 161 < 168, so prices end at 161
        // mm instead of 168.
        c.priceRight = std::min(168.0, c.amountRight - column("金額", amount) - columnGap);
        free = c.priceRight - column("單價", price);
        c.unitRight = std::min(146.0, free - columnGap);
    } else {
        // Without sub no price or amount is printed, so the unit column keeps 146 mm.
        c.unitRight = 146;
    }
    free = c.unitRight - column("單位", unit);
    // Each right edge stays at its usual place or moves left, by the width of the column to its
    // right plus the gap.
    c.quantityRight = std::min(130.0, free - columnGap);
    // A description ends before the widest quantity of its rows (the word
    // "數量" stands on the heading row only).
    c.descriptionLeft = std::max(25.0, leftEdge + number + columnGap);
    // Example: with numbers up to 15 mm wide, descriptions start at max(25, 12 + 15 + 3) = 30 mm;
    // with quantityRight 130 and a widest quantity of 10 mm, they wrap by 117 mm at most.
    c.descriptionRight = std::min(c.descriptionLeft + pixels(itemWrapPixels), c.quantityRight - quantity - columnGap);
    // Headings print no figures on their row, so only the wrap width and the right edge limit
    // them.
    c.headingRight = std::min(c.descriptionLeft + pixels(itemWrapPixels), rightEdge);
    // Index lines start at 25 mm and stop short of the widest top-level amount only when amounts
    // are printed there.
    c.indexRight = 25 + pixels(indexWrapPixels);
    if (fields_.main)
        c.indexRight = std::min(c.indexRight, rightEdge - indexAmount - columnGap);

    // The header: the number and the date end at the right edge; the title
    // and customer lines stop short of the wider of them.
    setFont(14, true);
    dateText_ = QStringLiteral("日期: ") + shortDateText(fields_.transDate.date());
    const double right =
        std::max(canvas_.textWidth(QStringLiteral("報價編號: ") + fields_.id), canvas_.textWidth(dateText_));
    // Example: if the number or date is 60 mm wide, the left block gets 194 − 60 − 3 − 12 = 119
    // mm; it never gets less than 20 mm.
    const double width = std::max(rightEdge - right - columnGap - leftEdge, 20.0);
    headerLeft_ = atMost(canvas_.wrapText(QStringLiteral("工程: ") + fields_.title, width), maxTitleLines);
    headerLeft_ += atMost(canvas_.wrapText(QStringLiteral("客戶: ") + fields_.customerName, width), maxCustomerLines);
    // Each header line beyond two moves both tops down 6 mm: four lines give plainTop 62 and
    // itemTop 70.
    const double extra = linePitch * double(std::max<qsizetype>(headerLeft_.size() - 2, 0));
    plainTop_ = 50 + extra;
    itemTop_ = 58 + extra;
    canvas_.font = saved;
}

void QuotationLayout::setFont(double size, bool bold, bool underline) {
    canvas_.font.size = size;
    canvas_.font.bold = bold;
    canvas_.font.underline = underline;
}

// Draws at the current y in the current font, ending at `right`.
void QuotationLayout::textRight(double right, const QString& text) {
    canvas_.textOutLeft(right - canvas_.textWidth(text), y, text);
}

// Centres across the full 210 mm page width, not between the margins.
void QuotationLayout::textCentred(double top, const QString& text) {
    canvas_.textOutLeft((pageWidthMm - canvas_.textWidth(text)) / 2, top, text);
}

// Example: at y = 260 two lines reach 272 ≤ 275 and fit; three reach 278 and do not.
bool QuotationLayout::fits(int lines) const {
    return y + linePitch * lines <= bottomLimit;
}

void QuotationLayout::startBlock(int lines, double freshTop, void (QuotationLayout::*pageBreak)()) {
    if (fits(lines))
        return;
    // Example: at y = 265 a 3-line block does not fit (283) but fits a page starting at 58 (76),
    // so the page breaks; a 40-line block fits no page and starts here, since one line still fits
    // (271).
    const bool fitsAPage = freshTop + linePitch * lines <= bottomLimit;
    if (fitsAPage || !fits(1))
        (this->*pageBreak)();
}

void QuotationLayout::itemPageBreak() {
    canvas_.newPage();
    printPageHeader();
    printColumnHeader();
    y = itemTop_;
}

void QuotationLayout::plainPageBreak() {
    canvas_.newPage();
    printPageHeader();
    y = plainTop_;
}

void QuotationLayout::printQuotation() {
    canvas_.beginUpdate();
    // The catch still ends the model's update when drawing throws, then passes the exception on.
    try {
        canvas_.font = CanvasFont{}; // the item tree's face, "細明體"
        printPageHeader();
        y = plainTop_;
        lineNumber_ = 1;
        // With menu set, the index and closing fill the first pages and the items start on a new
        // page; lineNumber_ goes back to 1, so the items take the same numbers as their index
        // lines.
        if (fields_.menu) {
            printIndex();
            printClosing();
            canvas_.newPage();
            printPageHeader();
        }
        printColumnHeader();
        y = itemTop_;
        lineNumber_ = 1;
        for (int i = 0; i < tree_.topLevelCount(); ++i) {
            const ItemEntry& entry = *tree_.topLevel(i);
            switch (entry.kind()) {
            // Top-level blank lines and page breaks take no number.
            case EntryKind::BlankLine:
                y += linePitch;
                break;
            case EntryKind::NewPage:
                itemPageBreak();
                break;
            case EntryKind::Line:
                if (entry.isHeading()) {
                    setFont(14, true, true);
                    // A heading needs 5 mm below y or it starts a new item page.
                    if (y + 5 > bottomLimit) {
                        itemPageBreak();
                        setFont(12, false);
                    }
                    printItemLine(entry, QString(), lineNumber_);
                    // After the heading and its children: 5 mm, then its total on a line of its
                    // own when main is set, then 15 mm before the next entry.
                    y += 5;
                    if (y > bottomLimit)
                        itemPageBreak();
                    setFont(14, true, true);
                    if (fields_.main)
                        textRight(rightEdge, QStringLiteral("金額: ") + formatAmount(lineAmount(entry)));
                    y += 15;
                } else {
                    setFont(12, false);
                    printItemLine(entry, QString(), lineNumber_);
                }
                // Only Line entries, headings and plain lines alike, take a number.
                ++lineNumber_;
                break;
            }
        }
        // Without menu the total, remark and terms follow the items.
        if (!fields_.menu)
            printClosing();
    } catch (...) {
        canvas_.endUpdate();
        throw;
    }
    canvas_.endUpdate();
}

void QuotationLayout::printPageHeader() {
    setFont(20, true);
    textCentred(10, fields_.companyName);
    setFont(12, true);
    textCentred(18, fields_.company);
    setFont(18, true, true);
    textCentred(26, QStringLiteral("報價單"));
    setFont(14, true);
    // textRight draws at y, so y is set to the header's fixed heights and then restored; the
    // header leaves the caller's position unchanged on every page.
    const double saved = y;
    y = 36;
    textRight(rightEdge, QStringLiteral("報價編號: ") + fields_.id);
    y = 42;
    textRight(rightEdge, dateText_);
    // The title's lines, then the customer's, from 36 mm down.
    for (qsizetype i = 0; i < headerLeft_.size(); ++i)
        canvas_.textOutLeft(leftEdge, 36 + linePitch * double(i), headerLeft_[i]);
    y = saved;
}

void QuotationLayout::printColumnHeader() {
    const double saved = y;
    // The headings move down as far as the header moved itemTop_: with itemTop 70 they stand at 60
    // mm.
    y = columnHeadingTop + (itemTop_ - 58);
    setFont(14, true, true);
    canvas_.textOutLeft(leftEdge, y, QStringLiteral("項目"));
    canvas_.textOutLeft(columns_.descriptionLeft, y, QStringLiteral("摘要"));
    textRight(columns_.quantityRight, QStringLiteral("數量"));
    textRight(columns_.unitRight, QStringLiteral("單位"));
    // Price and amount headings appear only with sub, as do the figures in printItemLine.
    if (fields_.sub) {
        textRight(columns_.priceRight, QStringLiteral("單價"));
        textRight(columns_.amountRight, QStringLiteral("金額"));
    }
    y = saved;
}

void QuotationLayout::printItemLine(const ItemEntry& entry, const QString& prefix, int number) {
    // A heading's children can be markers: a blank line moves down one line pitch and a page break
    // starts a new item page; the number is ignored for both.
    if (entry.kind() == EntryKind::BlankLine) {
        y += linePitch;
        return;
    }
    if (entry.kind() == EntryKind::NewPage) {
        itemPageBreak();
        return;
    }
    const bool topLevel = prefix.isEmpty();
    const double size = topLevel ? 14 : 12;
    const QString numberText = prefix + QString::number(number);
    const QuotationItem& line = entry.line();
    const double left = columns_.descriptionLeft;
    // The description's lines from y down, in `font` (the first line in
    // `first`), continuing on the next page where the page is full.
    auto printLines = [this, left](const QStringList& lines, const CanvasFont& first, const CanvasFont& font) {
        // The first line never breaks the page, because startBlock has placed it; each later line
        // breaks only when not even one line fits.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0 && !fits(1))
                itemPageBreak();
            canvas_.font = i == 0 ? first : font;
            canvas_.textOutLeft(left, y, lines[i]);
            y += linePitch;
        }
    };

    if (entry.isHeading()) {
        setFont(size, true, topLevel);
        // The first line prints bold, underlined at top level, later lines regular; the number is
        // bold without underline.
        const CanvasFont first = canvas_.font;
        // Headings wrap at headingRight, which is wider than descriptionRight because no figures
        // share their row.
        const QStringList lines = canvas_.wrapText(line.description, columns_.headingRight - left);
        // The block is placed before the number is drawn, so the number and the first line land on
        // the same page.
        startBlock(int(lines.size()), itemTop_, &QuotationLayout::itemPageBreak);
        setFont(size, true);
        canvas_.textOutLeft(leftEdge, y, numberText);
        setFont(size, false);
        printLines(lines, first, canvas_.font);
        y += 3;
        // Markers among the children take no number.
        int k = 0;
        // A marker passes the count reached so far, which printItemLine ignores for markers.
        for (int c = 0; c < entry.childCount(); ++c) {
            const ItemEntry& child = *entry.child(c);
            if (child.holdsLine())
                ++k;
            printItemLine(child, numberText + QLatin1Char('.'), k);
        }
        return;
    }

    // Top-level descriptions print bold and underlined in 14 point, nested ones 12-point regular.
    setFont(size, topLevel, topLevel);
    const CanvasFont font = canvas_.font;
    const QStringList lines = canvas_.wrapText(line.description, columns_.descriptionRight - left);
    startBlock(int(lines.size()), itemTop_, &QuotationLayout::itemPageBreak);
    setFont(size, topLevel);
    canvas_.textOutLeft(leftEdge, y, numberText);
    setFont(12, false);
    // The figures stand on the first line's row, since y has not moved yet; price and line amount
    // follow only with sub.
    textRight(columns_.quantityRight, formatCompact(line.quantity));
    textRight(columns_.unitRight, line.unit);
    if (fields_.sub) {
        textRight(columns_.priceRight, formatAmount(line.price));
        textRight(columns_.amountRight, formatAmount(lineAmount(entry)));
    }
    printLines(lines, font, font);
    // Items are 2 mm apart; a heading leaves 3 mm below its own text before its children.
    y += 2;
}

void QuotationLayout::printIndexHeading(double afterWords) {
    setFont(14, true);
    canvas_.textOutLeft(12, y, QStringLiteral("報價目錄"));
    // The rule under the index title is drawn with a 2-wide pen.
    canvas_.pen.width = 2;
    y += 7;
    canvas_.line(12, y, rightEdge, y);
    setFont(12, true, true);
    y += 6;
    canvas_.textOutLeft(12, y, QStringLiteral("項目"));
    canvas_.textOutLeft(25, y, QStringLiteral("工程"));
    if (fields_.main)
        textRight(rightEdge, QStringLiteral("金額"));
    // The first heading leaves 8 mm before its first index line; repeats on later pages leave 6.
    y += afterWords;
    setFont(12, false);
}

void QuotationLayout::printIndex() {
    printIndexHeading(8);
    // The first index line of a new page stands below the heading repeated there.
    const double freshTop = plainTop_ + 7 + 6 + 6;
    // Example: with plainTop 50, the first index line of a later page stands at 50 + 19 = 69 mm.
    for (int i = 0; i < tree_.topLevelCount(); ++i) {
        const ItemEntry& entry = *tree_.topLevel(i);
        if (!entry.holdsLine())
            continue;
        setFont(12, false);
        const QStringList lines = canvas_.wrapText(entry.line().description, columns_.indexRight - 25);
        // The same rule as startBlock, written out because a page break here must also repeat the
        // index heading.
        if (!fits(int(lines.size())) && (freshTop + linePitch * double(lines.size()) <= bottomLimit || !fits(1))) {
            plainPageBreak();
            printIndexHeading(6);
        }
        // The number and, with main, the amount stand on the row of the description's first line.
        canvas_.textOutLeft(leftEdge, y, QString::number(lineNumber_));
        if (fields_.main)
            textRight(rightEdge, formatAmount(lineAmount(entry)));
        // A description that runs past the page continues on a new one, below a repeated heading.
        for (qsizetype l = 0; l < lines.size(); ++l) {
            if (l > 0 && !fits(1)) {
                plainPageBreak();
                printIndexHeading(6);
            }
            canvas_.textOutLeft(25, y, lines[l]);
            y += linePitch;
        }
        y += 2;
        // Index lines are numbered 1, 2, … in tree order, as printQuotation numbers the item
        // lines.
        ++lineNumber_;
    }
}

void QuotationLayout::printClosing() {
    y += 6;
    // The rule and the total need 10 mm below y or they go to a new page.
    if (y + 10 > bottomLimit)
        plainPageBreak();
    canvas_.line(12, y, rightEdge, y);
    setFont(14, true, true);
    y += 6;
    textRight(rightEdge, QStringLiteral("總額: ") + formatGrouped(fields_.total));
    // The net amount shows only when amountsEqual finds it not zero, 8 mm below the total.
    if (!amountsEqual(fields_.netAmount, 0)) {
        y += 2;
        y += 6;
        textRight(rightEdge, QStringLiteral("折實額: ") + formatGrouped(fields_.netAmount));
    }
    y += 10;

    const QStringList remark = remarkLines(fields_.remark);
    if (!remark.isEmpty()) {
        // Without menu the remark starts on a new page when 15 mm plus all its lines do not fit
        // below; with menu it starts where the closing left y.
        if (!fields_.menu && y + 15 + linePitch * double(remark.size()) > bottomLimit)
            plainPageBreak();
        auto remarkHeading = [this] {
            setFont(14, true, true);
            canvas_.textOutLeft(12, y, QStringLiteral("備註"));
            y += 8;
            setFont(12, false);
        };
        remarkHeading();
        for (const QString& l : remark) {
            // A page break inside the remark repeats its 備註 heading.
            if (y + linePitch > bottomLimit) {
                plainPageBreak();
                remarkHeading();
            }
            canvas_.textOutLeft(15, y, l);
            y += linePitch;
        }
    }

    if (fields_.signature) {
        // With menu the terms go to a new page only once y has reached 235 mm, where the block
        // starts; without menu they need 50 mm below y.
        if ((fields_.menu && y >= 235) || (!fields_.menu && y + 50 > bottomLimit))
            plainPageBreak();
        printTermsBlock();
    }
}

void QuotationLayout::printTermsBlock() {
    // The block is drawn at fixed heights from 235 to 270 mm, not from y, so it sits at the page
    // foot and y does not move.
    canvas_.textOutLeft(20, 235, QStringLiteral("同意及接受以上條款"));
    canvas_.textOutLeft(120, 235, fields_.companyName);
    canvas_.pen.width = 2;
    canvas_.line(20, 267, 87, 267);
    canvas_.line(120, 267, 187, 267);
    setFont(12, false);
    canvas_.textOutLeft(20, 270, QStringLiteral("客戶簽署及蓋章"));
    canvas_.textOutLeft(120, 270, QStringLiteral("簽署及蓋章"));
    // Each picture lives for this drawing only (the page keeps its copy).
    canvas_.draw(120, 245, folderPicture(fields_.pictureFolder, QStringLiteral("signature")), 1);
    canvas_.draw(165, 240, folderPicture(fields_.pictureFolder, QStringLiteral("chop")), 1);
}

void layOutQuotation(PageModel& pages, const QuotationDocument& fields, const ItemTree& tree) {
    // The model is cleared first so that the layout starts on fresh pages.
    pages.clear();
    QuotationLayout(pages, fields, tree).printQuotation();
}

void printQuotation(QWidget* owner, const QuotationDocument& fields, const ItemTree& tree) {
    // The preview is a local object: its page model receives the layout, and execModal shows it
    // before it is destroyed.
    TPrintPreviewForm preview(owner);
    preview.documentName = fields.id;
    QuotationLayout(preview.pageModel(), fields, tree).printQuotation();
    execModal(preview);
}

bool writeQuotationPdf(const QuotationDocument& fields, const ItemTree& tree, const QString& fileName, QString* error) {
    PageModel pages;
    // The pages are laid out in a local model that lives only for this call, then written out as
    // the PDF.
    layOutQuotation(pages, fields, tree);
    return pages.writePdf(fileName, {}, error, fields.id);
}
