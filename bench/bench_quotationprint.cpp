// A quotation of about 2,000 lines (some 100 pages): laying it out on the page
// model and writing the pages to PDF, beside drawing the same texts and lines
// at the same positions straight onto a QPdfWriter with QPainter. The layout
// alone is measured too. Counters: pages and the PDF's size in bytes.
#include "core/formatting.h"
#include "gui/appstyle.h"
#include "printing/pagemodel.h"
#include "quotations/itemtree.h"
#include "quotations/quotationprint.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// 100 headings of 19 lines each (2,000 lines); every third line's description
// is long enough to wrap onto a second printed line.
constexpr int headingCount = 100;
// Each heading is itself a line, so 100 headings with 19 lines under each give 100 + 1,900 = 2,000
// lines.
constexpr int linesPerHeading = 19;

// Built on the first call and kept in a static for the run; the isEmpty test stops later calls
// from appending again, and each benchmark reaches it through fields() or drawnPages() before its
// timed loop.
const ItemTree& quotationTree() {
    static ItemTree tree;
    if (tree.isEmpty()) {
        int n = 0;
        for (int h = 0; h < headingCount; ++h) {
            QuotationItem heading;
            heading.description = QStringLiteral("第%1區 水電及裝修工程").arg(h + 1);
            ItemEntry* top = tree.appendLine(heading);
            for (int i = 0; i < linesPerHeading; ++i, ++n) {
                QuotationItem l;
                // n runs on across headings, so no two lines share a number; i of 0, 3, 6, 9, 12,
                // 15 and 18 take the long text, 7 lines of each 19, while the short text's size
                // cycles through 0 to 96 by n % 97.
                l.description = i % 3 == 0 ? QStringLiteral("供應及安裝不銹鋼洗手盆連龍頭及去水配件，包括拆除舊有設備及"
                                                            "運走廢料 型號 %1")
                                                 .arg(n)
                                           : QStringLiteral("更換電線及插座 規格 %1mm").arg(n % 97);
                l.unit = QStringLiteral("套");
                // Worked example: n = 10 gives quantity 1 + 3 = 4 and price 10 × 1.25 = 12.5;
                // prices stay between 0 and 1,248.75.
                l.quantity = 1 + n % 7;
                l.price = (n % 1000) * 1.25;
                tree.appendLine(l, top);
            }
        }
        // The marker goes in after all 100 headings; since the tree is no longer empty, later
        // calls never add it again.
        tree.insertMarker(EntryKind::BlankLine, nullptr);
    }
    return tree;
}

QuotationDocument fields() {
    QuotationDocument f;
    f.companyName = QStringLiteral("利達工程有限公司");
    f.company = QStringLiteral("九龍觀塘道1號 電話 2345 6789");
    f.id = QStringLiteral("Q2024-001");
    f.customerName = QStringLiteral("陳記工程");
    f.transDate = QDateTime(QDate(2024, 3, 15), QTime(9, 0));
    f.title = QStringLiteral("觀塘寫字樓裝修");
    // The total is taken from the same tree that is laid out, so the printed total agrees with the
    // printed lines.
    f.total = quotationTree().total();
    f.main = true;
    f.sub = true;
    f.signature = true;
    f.remark = QStringLiteral("價格有效期三十天\n以上報價不包括拆除費用");
    return f;
}

// One temporary directory for the whole run; every iteration overwrites the same PDF file in it,
// and the last file written is the one whose size is reported.
QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

void BM_LayoutOnly(benchmark::State& state) {
    const QuotationDocument f = fields();
    int pages = 0;
    for (auto _ : state) {
        // A fresh page model each turn, so every iteration lays out all pages from empty and the
        // timing includes building the model.
        PageModel model;
        layOutQuotation(model, f, quotationTree());
        pages = model.numPages();
    }
    state.counters["pages"] = pages;
}

void BM_LayoutAndPdf(benchmark::State& state) {
    const QuotationDocument f = fields();
    const QString file = folder().filePath(QStringLiteral("layout.pdf"));
    int pages = 0;
    for (auto _ : state) {
        PageModel model;
        layOutQuotation(model, f, quotationTree());
        // After SkipWithError the loop ends at its next turn and the run reports the error instead
        // of a time.
        if (!model.writePdf(file))
            state.SkipWithError("writing the PDF failed");
        pages = model.numPages();
    }
    state.counters["pages"] = pages;
    state.counters["pdf_bytes"] = double(QFileInfo(file).size());
}

// What the direct drawing draws: the laid-out texts and lines, taken once.
struct Drawn {
    bool text;
    QPointF from, to; // millimetres
    QString string;
    CanvasFont font;
    double penWidth;
};

// Lays the quotation out once, untimed, and keeps only texts and lines; the model numbers its
// pages from 1, the returned vector from 0.
std::vector<std::vector<Drawn>> drawnPages() {
    PageModel model;
    layOutQuotation(model, fields(), quotationTree());
    std::vector<std::vector<Drawn>> pages(std::size_t(model.numPages()));
    for (int p = 1; p <= model.numPages(); ++p)
        for (const PageObject& o : model.objects(p))
            if (o.kind == PageObject::Text || o.kind == PageObject::Line)
                pages[std::size_t(p - 1)].push_back(
                    Drawn{o.kind == PageObject::Text, o.from, o.to, o.text, o.font, o.pen.width});
    return pages;
}

void BM_DirectPdf(benchmark::State& state) {
    const auto pages = drawnPages();
    const QString file = folder().filePath(QStringLiteral("direct.pdf"));
    for (auto _ : state) {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            state.SkipWithError("cannot write");
        QPdfWriter writer(&out);
        // At 1,200 dots per inch and with no margins, device coordinates start at the paper's
        // corner, as the model's millimetre positions do.
        writer.setResolution(1200);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        // Device units per millimetre, about 47.24: a position 10 mm from the left is drawn at
        // 472.4.
        const double dpm = 1200 / 25.4;
        for (std::size_t p = 0; p < pages.size(); ++p) {
            if (p > 0)
                writer.newPage();
            CanvasFont current;
            // Reset for each page with a size of -1, so the first text of a page finds it
            // different and sets the painter's font before drawing.
            current.size = -1;
            double ascent = 0;
            for (const Drawn& d : pages[p]) {
                if (d.text) {
                    if (!(d.font == current)) {
                        QFont f(d.font.name);
                        f.setPointSizeF(d.font.size);
                        f.setBold(d.font.bold);
                        f.setUnderline(d.font.underline);
                        painter.setFont(f);
                        // drawText puts the baseline at the given point, so the ascent is added to
                        // the laid-out y to place the text's top there.
                        ascent = painter.fontMetrics().ascent();
                        current = d.font;
                    }
                    painter.setPen(Qt::black);
                    painter.drawText(QPointF(d.from.x() * dpm, d.from.y() * dpm + ascent), d.string);
                } else {
                    // Pen widths are scaled by 1200 / 96, from units of 96 per inch to the
                    // writer's resolution: a width of 1 becomes 12.5 device units.
                    painter.setPen(QPen(Qt::black, d.penWidth * 1200 / 96));
                    painter.drawLine(d.from * dpm, d.to * dpm);
                }
            }
        }
        // Ends the PDF inside the turn, before the writer and file go out of scope, so each turn
        // leaves a complete file whose size is read after the loop.
        painter.end();
    }
    state.counters["pages"] = double(pages.size());
    state.counters["pdf_bytes"] = double(QFileInfo(file).size());
}

} // namespace

BENCHMARK(BM_LayoutOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutAndPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectPdf)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Without a display the offscreen platform is used, unless the environment already names a
    // platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Called before any benchmark, so the Chinese texts are measured and drawn with the installed
    // fonts.
    installChineseFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
