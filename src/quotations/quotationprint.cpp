#include "quotations/quotationprint.h"

#include "core/formatting.h"
#include "core/schema.h"
#include "core/seams.h"
#include "core/startup.h"
#include "printing/pagemodel.h"
#include "printing/printpreviewform.h"
#include "quotations/itemtree.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

namespace {

constexpr double pageWidthMm = 210; // the layout is for a portrait A4 page
constexpr double bottomLimit = 275; // text stays above this
constexpr double linePitch = 6;     // one printed line of a description
constexpr double rightEdge = 194;   // amounts, dates and numbers end here
constexpr double itemTop = 58;      // first line below the column headings
constexpr double plainTop = 50;     // first line below the page header
constexpr double itemWrapPixels = 400;
constexpr double indexWrapPixels = 600;

// A picture of the start folder, ".bmp" or else ".png"; null when neither exists.
QImage folderPicture(const QString& folder, const QString& baseName) {
    const QDir dir(folder.isEmpty() ? QDir::currentPath() : folder);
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
    QString text = remark;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (text.isEmpty())
        return {};
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

} // namespace

QuotationLayout::QuotationLayout(PageModel& canvas, const QuotationPrintFields& fields, const ItemTree& tree)
    : canvas_(canvas), fields_(fields), tree_(tree) {}

void QuotationLayout::setFont(double size, bool bold, bool underline) {
    canvas_.font.size = size;
    canvas_.font.bold = bold;
    canvas_.font.underline = underline;
}

void QuotationLayout::textRight(double right, const QString& text) {
    canvas_.textOutLeft(right - canvas_.textWidth(text), y, text);
}

void QuotationLayout::textCentred(double top, const QString& text) {
    canvas_.textOutLeft((pageWidthMm - canvas_.textWidth(text)) / 2, top, text);
}

QStringList QuotationLayout::wrapped(const QString& text, double widthPixels) {
    return canvas_.wrapText(text, widthPixels, gmPixels);
}

bool QuotationLayout::fits(int lines) const {
    return y + linePitch * lines <= bottomLimit;
}

void QuotationLayout::itemPageBreak() {
    canvas_.newPage();
    printPageHeader();
    printColumnHeader();
    y = itemTop;
}

void QuotationLayout::plainPageBreak() {
    canvas_.newPage();
    printPageHeader();
    y = plainTop;
}

void QuotationLayout::printQuotation() {
    canvas_.beginUpdate();
    try {
        canvas_.font = CanvasFont{}; // the item tree's face, "細明體"
        printPageHeader();
        y = plainTop;
        lineNumber_ = 1;
        if (fields_.menu) {
            printIndex();
            printClosing();
            canvas_.newPage();
            printPageHeader();
        }
        printColumnHeader();
        y = itemTop;
        lineNumber_ = 1;
        for (int i = 0; i < tree_.topLevelCount(); ++i) {
            const ItemEntry& entry = *tree_.topLevel(i);
            switch (entry.kind()) {
            case EntryKind::BlankLine:
                y += linePitch;
                break;
            case EntryKind::NewPage:
                itemPageBreak();
                break;
            case EntryKind::Line:
                if (entry.isHeading()) {
                    setFont(14, true, true);
                    if (y + 5 > bottomLimit) {
                        itemPageBreak();
                        setFont(12, false);
                    }
                    printItemLine(entry, QString(), lineNumber_);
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
                ++lineNumber_;
                break;
            }
        }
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
    const double saved = y;
    y = 36;
    canvas_.textOutLeft(12, y, QStringLiteral("工程: ") + fields_.title);
    textRight(rightEdge, QStringLiteral("報價編號: ") + fields_.id);
    y = 42;
    canvas_.textOutLeft(12, y, QStringLiteral("客戶: ") + fields_.customer);
    textRight(rightEdge, QStringLiteral("日期: ") + shortDateText(fields_.transDate));
    y = saved;
}

void QuotationLayout::printColumnHeader() {
    const double saved = y;
    y = 48;
    setFont(14, true, true);
    canvas_.textOutLeft(12, y, QStringLiteral("項目"));
    canvas_.textOutLeft(25, y, QStringLiteral("摘要"));
    textRight(130, QStringLiteral("數量"));
    textRight(146, QStringLiteral("單位"));
    if (fields_.sub) {
        textRight(168, QStringLiteral("單價"));
        textRight(rightEdge, QStringLiteral("金額"));
    }
    y = saved;
}

void QuotationLayout::printItemLine(const ItemEntry& entry, const QString& prefix, int number) {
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

    if (entry.isHeading()) {
        setFont(size, true, topLevel);
        const QStringList lines = wrapped(line.description, itemWrapPixels);
        if (!fits(int(lines.size())))
            itemPageBreak();
        setFont(size, true);
        canvas_.textOutLeft(12, y, numberText);
        if (topLevel)
            setFont(size, true, true);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i == 1)
                setFont(size, false);
            canvas_.textOutLeft(25, y, lines[i]);
            y += linePitch;
        }
        y += 3;
        // Markers among the children take no number.
        int k = 0;
        for (int c = 0; c < entry.childCount(); ++c) {
            const ItemEntry& child = *entry.child(c);
            if (child.holdsLine())
                ++k;
            printItemLine(child, numberText + QLatin1Char('.'), k);
        }
        return;
    }

    setFont(size, topLevel, topLevel);
    const QStringList lines = wrapped(line.description, itemWrapPixels);
    if (!fits(int(lines.size())))
        itemPageBreak();
    setFont(size, topLevel);
    canvas_.textOutLeft(12, y, numberText);
    setFont(12, false);
    textRight(130, formatCompact(line.quantity));
    textRight(146, line.unit);
    if (fields_.sub) {
        textRight(168, formatAmount(line.price));
        textRight(rightEdge, formatAmount(lineAmount(entry)));
    }
    setFont(size, topLevel, topLevel);
    for (const QString& l : lines) {
        canvas_.textOutLeft(25, y, l);
        y += linePitch;
    }
    y += 2;
}

void QuotationLayout::printIndexHeading(double afterWords) {
    setFont(14, true);
    canvas_.textOutLeft(12, y, QStringLiteral("報價目錄"));
    canvas_.pen.width = 2;
    y += 7;
    canvas_.line(12, y, rightEdge, y);
    setFont(12, true, true);
    y += 6;
    canvas_.textOutLeft(12, y, QStringLiteral("項目"));
    canvas_.textOutLeft(25, y, QStringLiteral("工程"));
    if (fields_.main)
        textRight(rightEdge, QStringLiteral("金額"));
    y += afterWords;
    setFont(12, false);
}

void QuotationLayout::printIndex() {
    printIndexHeading(8);
    for (int i = 0; i < tree_.topLevelCount(); ++i) {
        const ItemEntry& entry = *tree_.topLevel(i);
        if (!entry.holdsLine())
            continue;
        setFont(12, false);
        const QStringList lines = wrapped(entry.line().description, indexWrapPixels);
        if (!fits(int(lines.size()))) {
            plainPageBreak();
            printIndexHeading(6);
        }
        canvas_.textOutLeft(12, y, QString::number(lineNumber_));
        if (fields_.main)
            textRight(rightEdge, formatAmount(lineAmount(entry)));
        for (const QString& l : lines) {
            canvas_.textOutLeft(25, y, l);
            y += linePitch;
        }
        y += 2;
        ++lineNumber_;
    }
}

void QuotationLayout::printClosing() {
    y += 6;
    if (y + 10 > bottomLimit)
        plainPageBreak();
    canvas_.line(12, y, rightEdge, y);
    setFont(14, true, true);
    y += 6;
    textRight(rightEdge, QStringLiteral("總額: ") + groupNumberText(fields_.totalAmount));
    if (!amountsEqual(parseNumberText(fields_.discount), 0)) {
        y += 2;
        y += 6;
        textRight(rightEdge, QStringLiteral("折實額: ") + groupNumberText(fields_.discount));
    }
    y += 10;

    const QStringList remark = remarkLines(fields_.remark);
    if (!remark.isEmpty()) {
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
            if (y + linePitch > bottomLimit) {
                plainPageBreak();
                remarkHeading();
            }
            canvas_.textOutLeft(15, y, l);
            y += linePitch;
        }
    }

    if (fields_.signature) {
        if ((fields_.menu && y >= 235) || (!fields_.menu && y + 50 > bottomLimit))
            plainPageBreak();
        printTermsBlock();
    }
}

void QuotationLayout::printTermsBlock() {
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

void layOutQuotation(PageModel& pages, const QuotationPrintFields& fields, const ItemTree& tree) {
    pages.clear();
    QuotationLayout(pages, fields, tree).printQuotation();
}

void printQuotation(QWidget* owner, const QuotationPrintFields& fields, const ItemTree& tree) {
    TPrintPreviewForm preview(owner);
    preview.documentName = fields.id;
    QuotationLayout(preview.pageModel(), fields, tree).printQuotation();
    execModal(preview);
}

bool writeQuotationPdf(const QuotationPrintFields& fields, const ItemTree& tree, const QString& fileName,
                       QString* error) {
    PageModel pages;
    try {
        layOutQuotation(pages, fields, tree);
    } catch (const NumberConversionError& e) {
        if (error)
            *error = e.message();
        return false;
    }
    return pages.writePdf(fileName, {}, error, fields.id);
}

QuotationPrintFields quotationPrintFields(const Quotation& record, const ItemTree& tree) {
    QuotationPrintFields f;
    f.companyName = companyName;
    f.id = record.id;
    zelvoCursor<Customer> customer;
    if (customer.at(record.customer))
        f.customer = customer->name;
    if (record.transDate.isValid())
        f.transDate = record.transDate.toDateTime().date();
    f.title = record.title;
    f.remark = record.remark;
    f.totalAmount = formatAmount(tree.total());
    f.discount = formatAmount(record.discount);
    dbCursor<QuotationConfig> config;
    if (config.select() > 0) {
        f.company = config->company;
        f.menu = config->menu;
        f.signature = config->signature;
        f.main = config->main;
        f.sub = config->sub;
    }
    f.pictureFolder = mainDatabase.startFolder;
    return f;
}
