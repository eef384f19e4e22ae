/*
 * The statistics dialog: the user picks a period, the dates of a range and a customer category,
 * and each change recomputes quotationStatistics and redraws the stacked month chart, the customer
 * bar chart and the figure labels. The constructor builds the widgets and ends by calling
 * periodChanged, so figures are shown before the dialog appears. statistics_ keeps the last
 * results, which printing and export reuse without reading the database again, while chartPicture
 * grabs both chart views as currently drawn. layOutStatistics writes the same results onto print
 * pages.
 */
#include "quotations/statisticsform.h"

#include "core/clock.h"
#include "core/formatting.h"
#include "core/startup.h"
#include "core/stores/lookupstore.h"
#include "gui/dialogs.h"
#include "gui/errorreport.h"
#include "gui/formactions.h"
#include "gui/seams.h"
#include "printing/fileexport.h"
#include "printing/pagemodel.h"
#include "printing/printpreviewform.h"

#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QStackedBarSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace {

// The first category item carries 0 as its data, which quotationStatistics takes as no category
// filter.
const QString allCategories = QStringLiteral("所有");

// The three parts of a month's bar, in stacking order, with their colours.
struct MonthPart {
    const char* name;
    QColor color;
    // A pointer to member, so one loop in showMonths can read each part's amount from every month.
    double MonthTotals::*amount;
};
// The array order is the order in which the sets are appended to the stacked series.
const MonthPart monthParts[] = {{"已接納", QColor(0x2e, 0x7d, 0x32), &MonthTotals::accepted},
                                {"不成功", QColor(0xc6, 0x28, 0x28), &MonthTotals::lost},
                                {"待定", QColor(0x90, 0xa4, 0xae), &MonthTotals::waiting}};

// A chart with Chinese texts in the program's font, drawn without animation
// (a printout or picture taken at once shows it whole).
QChart* newChart(const QString& title) {
    auto* chart = new QChart;
    chart->setTitle(title);
    QFont font(chineseFontFamily);
    chart->setTitleFont(font);
    chart->legend()->setFont(font);
    chart->setAnimationOptions(QChart::NoAnimation);
    return chart;
}

// Removes the chart's series and axes, which it owns.
void clearChart(QChart& chart) {
    // removeAllSeries deletes the series, but removeAxis only detaches an axis, so each one is
    // deleted here; otherwise every refresh would leave the previous axes behind.
    chart.removeAllSeries();
    for (QAbstractAxis* axis : chart.axes()) {
        chart.removeAxis(axis);
        delete axis;
    }
}

// The value axis of amounts, from 0 up to a round number above the highest.
QValueAxis* amountAxis(double highest) {
    auto* axis = new QValueAxis;
    axis->setLabelFormat(QStringLiteral("%.0f"));
    // With no quotations the highest amount is 0; using 1 keeps the axis from having equal ends,
    // and applyNiceNumbers then rounds the range outward.
    axis->setRange(0, highest > 0 ? highest : 1);
    axis->applyNiceNumbers();
    return axis;
}

} // namespace

TStatisticsForm::TStatisticsForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("報價統計"));

    period = new QComboBox(this);
    period->addItems(
        {QStringLiteral("本月"), QStringLiteral("本年"), QStringLiteral("過去十二個月"), QStringLiteral("日期範圍")});
    // chosenSpan casts the combo box index back to StatisticsPeriod, so the four items must stay
    // in the enumerators' order.
    period->setCurrentIndex(int(StatisticsPeriod::Last12Months));
    const QDate today = currentClock().now().date();
    // The dates only count once DateRange is chosen; until then they show the last month up to
    // today.
    fromDate = new QDateEdit(today.addMonths(-1), this);
    toDate = new QDateEdit(today, this);
    for (QDateEdit* d : {fromDate, toDate}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(shortDateFormat());
    }
    category = new QComboBox(this);
    // Each category's record identifier is stored as the item's data, which showStatistics reads
    // back with toLongLong.
    category->addItem(allCategories, QVariant::fromValue<qint64>(0));
    for (const auto& [id, name] : LookupStore<CustomerCategory>().records())
        category->addItem(name, QVariant::fromValue<qint64>(id));

    auto* choices = new QHBoxLayout;
    const std::pair<const char*, QWidget*> fields[] = {
        {"期間:", period}, {"日期由:", fromDate}, {"至", toDate}, {"客戶類別:", category}};
    for (const auto& [text, field] : fields) {
        auto* label = new QLabel(QString::fromUtf8(text), this);
        label->setBuddy(field);
        choices->addWidget(label);
        choices->addWidget(field);
    }
    choices->addStretch();

    monthChart = newChart(QStringLiteral("每月報價總額"));
    customerChart = newChart(QStringLiteral("報價總額最高的十個客戶"));
    customerChart->legend()->hide();
    monthChartView = new QChartView(monthChart, this);
    customerChartView = new QChartView(customerChart, this);
    for (QChartView* v : {monthChartView, customerChartView}) {
        v->setRenderHint(QPainter::Antialiasing);
        v->setMinimumHeight(220);
    }

    auto* figures = new QGridLayout;
    // Figures of all zeros are used here only for their captions; the value labels are created in
    // the same order, so showFigures can fill them by index.
    const std::vector<FigureText> texts = figureTexts({});
    for (std::size_t i = 0; i < texts.size(); ++i) {
        auto* value = new QLabel(this);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        figureLabels.push_back(value);
        // Six figures fill three rows of two caption and value pairs: item 4 lands on row 4%3 = 1,
        // with its caption in column 4/3*2 = 2 and its value in column 3.
        const int row = int(i) % 3;
        const int column = int(i) / 3 * 2;
        figures->addWidget(new QLabel(texts[i].caption + QLatin1Char(':'), this), row, column);
        figures->addWidget(value, row, column + 1);
    }
    // Only the value columns stretch, so the captions keep their natural width.
    figures->setColumnStretch(1, 1);
    figures->setColumnStretch(3, 1);

    exportAction = addFormAction(this, QStringLiteral("輸出 F5"), Qt::Key_F5, QStringLiteral("輸出圖表及數字"));
    printAction = addFormAction(this, QStringLiteral("列印 F11"), Qt::Key_F11, QStringLiteral("列印資料"));
    helpAction = addFormAction(this, QStringLiteral("說明 F1"), Qt::Key_F1);
    closeAction = addFormAction(this, QStringLiteral("關閉 F12"), Qt::Key_F12);
    connect(exportAction, &QAction::triggered, this, &TStatisticsForm::exportActionExecute);
    connect(printAction, &QAction::triggered, this, &TStatisticsForm::printActionExecute);
    connect(helpAction, &QAction::triggered, this, &TStatisticsForm::helpActionExecute);
    connect(closeAction, &QAction::triggered, this, &QDialog::reject);
    exportButton = actionButton(exportAction, this);
    printButton = actionButton(printAction, this);
    helpButton = actionButton(helpAction, this);
    closeButton = actionButton(closeAction, this);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {exportButton, printButton, helpButton})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    // No button is a default, so pressing Enter in a date or combo box does not trigger one of the
    // actions.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addWidget(monthChartView, 3);
    layout->addWidget(customerChartView, 2);
    layout->addLayout(figures);
    layout->addLayout(buttons);
    resize(1000, 760);

    connect(period, &QComboBox::currentIndexChanged, this, &TStatisticsForm::periodChanged);
    // A category change redraws at once, while a period change first goes through periodChanged to
    // enable or disable the dates.
    connect(category, &QComboBox::currentIndexChanged, this, &TStatisticsForm::showStatistics);
    // The dates count only for a date range.
    const auto rangeChanged = [this] {
        if (period->currentIndex() == int(StatisticsPeriod::DateRange))
            showStatistics();
    };
    connect(fromDate, &QDateEdit::dateChanged, this, rangeChanged);
    connect(toDate, &QDateEdit::dateChanged, this, rangeChanged);
    // Computes and shows the first statistics for the default period before the dialog is shown.
    periodChanged();
}

void TStatisticsForm::periodChanged() {
    const bool range = period->currentIndex() == int(StatisticsPeriod::DateRange);
    fromDate->setEnabled(range);
    toDate->setEnabled(range);
    showStatistics();
}

DateSpan TStatisticsForm::chosenSpan() const {
    // The clock is read on each call, so a dialog left open past midnight uses the new day.
    return statisticsSpan(static_cast<StatisticsPeriod>(period->currentIndex()), currentClock().now().date(),
                          {fromDate->date(), toDate->date()});
}

void TStatisticsForm::showStatistics() {
    // The category's stored identifier, 0 for all categories, is passed through as the filter.
    statistics_ = quotationStatistics(chosenSpan(), category->currentData().toLongLong());
    // Only reading: nothing stays pending.
    mainDatabase.commit();
    // The three drawing steps only read statistics_, so they need no particular order.
    showMonths();
    showCustomers();
    showFigures();
}

QString TStatisticsForm::choiceText() const {
    // Uses the span actually computed, so a range entered backwards appears in its corrected
    // order.
    return shortDateText(statistics_.span.from) + QStringLiteral(" 至 ") + shortDateText(statistics_.span.to) +
           QStringLiteral("  客戶類別: ") + category->currentText();
}

void TStatisticsForm::showMonths() {
    clearChart(*monthChart);
    auto* series = new QStackedBarSeries;
    QStringList months;
    double highest = 0;
    for (const MonthTotals& m : statistics_.months) {
        months << monthText(m.month);
        // The highest stacked total, not the highest single part, sets the value axis, so the
        // tallest bar fits whole.
        highest = std::max(highest, m.quoted());
    }
    for (const MonthPart& part : monthParts) {
        auto* set = new QBarSet(QString::fromUtf8(part.name));
        set->setColor(part.color);
        for (const MonthTotals& m : statistics_.months)
            *set << m.*part.amount;
        series->append(set);
    }
    monthChart->addSeries(series);
    auto* axisX = new QBarCategoryAxis;
    axisX->append(months);
    // Many months: their names slant so that each stays readable.
    if (months.size() > 6)
        axisX->setLabelsAngle(-45);
    monthChart->addAxis(axisX, Qt::AlignBottom);
    // An axis is attached only after it has been added to the chart, which is the order Qt Charts
    // needs.
    series->attachAxis(axisX);
    QValueAxis* axisY = amountAxis(highest);
    monthChart->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisY);
}

void TStatisticsForm::showCustomers() {
    clearChart(*customerChart);
    auto* series = new QHorizontalBarSeries;
    auto* set = new QBarSet(QStringLiteral("報價總額"));
    set->setColor(QColor(0x15, 0x65, 0xc0));
    QStringList names;
    double highest = 0;
    // A horizontal bar chart stacks its categories from the bottom up: the
    // highest total goes last, to stand on top.
    for (auto c = statistics_.topCustomers.rbegin(); c != statistics_.topCustomers.rend(); ++c) {
        // The axis keeps each name once: a second customer of the same name
        // and rate gets an invisible zero-width space more, so that every
        // bar keeps its label.
        QString name = customerText(*c);
        while (names.contains(name))
            name += QChar(0x200B);
        names << name;
        *set << c->quoted;
        // The highest quoted total sets the length of the value axis.
        highest = std::max(highest, c->quoted);
    }
    series->append(set);
    customerChart->addSeries(series);
    auto* axisY = new QBarCategoryAxis;
    axisY->append(names);
    customerChart->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisY);
    QValueAxis* axisX = amountAxis(highest);
    customerChart->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisX);
}

void TStatisticsForm::showFigures() {
    const std::vector<FigureText> texts = figureTexts(statistics_.figures);
    for (std::size_t i = 0; i < texts.size(); ++i)
        figureLabels[i]->setText(texts[i].text);
}

// The charts as the window shows them, one above the other.
QImage TStatisticsForm::chartPicture() const {
    // grab renders each view at its current size on screen, so the picture's size follows the
    // window's size, and the printout scales it to fit.
    const QImage months = monthChartView->grab().toImage();
    const QImage customers = customerChartView->grab().toImage();
    // The narrower chart leaves a strip at its right, which the white fill keeps blank.
    QImage picture(std::max(months.width(), customers.width()), months.height() + customers.height(),
                   QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawImage(0, 0, months);
    painter.drawImage(0, months.height(), customers);
    painter.end();
    return picture;
}

void TStatisticsForm::printActionExecute() {
    TPrintPreviewForm preview(this);
    preview.documentName = windowTitle();
    // Uses the stored results and the charts as currently drawn, so the printout matches the
    // window.
    layOutStatistics(preview.pageModel(), statistics_, choiceText(), chartPicture());
    execModal(preview);
}

// One name for both files: the workbook as chosen (".xlsx" added when it has
// no ending) and the picture beside it with ".png".
void TStatisticsForm::exportActionExecute() {
    QString workbook = fileChooser().saveFileName(this, QStringLiteral("輸出"), windowTitle() + QStringLiteral(".xlsx"),
                                                  QStringLiteral("Excel 活頁簿 (*.xlsx)"));
    if (workbook.isEmpty())
        return;
    // A name with no ending gets ".xlsx"; a name with any other ending is refused below unless
    // exportFormatOf reports it as xlsx.
    if (QFileInfo(workbook).suffix().isEmpty())
        workbook += QStringLiteral(".xlsx");
    if (exportFormatOf(workbook) != ExportFormat::xlsx) {
        showInfo(QStringLiteral("統計只可以輸出為 .xlsx 檔案."), this);
        return;
    }
    // Replaces the last five characters with ".png": "統計.xlsx" gives "統計.png".
    const QString picture = workbook.chopped(5) + QStringLiteral(".png");
    // One question covers both files, asked when either of them exists.
    if ((QFileInfo::exists(workbook) || QFileInfo::exists(picture)) &&
        !askYesNo(QStringLiteral("檔案存在, 取代它嗎?"), this))
        return;

    // Each sheet is a name, its rows (filled below) and a list with one entry per column: two
    // here, six for the months and five for the customers.
    WorksheetData figures{QStringLiteral("統計"), {}, {24, 20}};
    // Text cells carry 0 as their number, while amount cells carry the value as a number in bold.
    const auto text = [](const QString& t) { return WorkbookCell{t, 0, WorkbookCell::text, WorkbookCell::plain}; };
    const auto amount = [](double a) {
        return WorkbookCell{QString(), a, WorkbookCell::number, WorkbookCell::boldNumber};
    };
    figures.rows.push_back({text(QStringLiteral("報價統計")), text(choiceText())});
    figures.rows.push_back({});
    for (const FigureText& f : figureTexts(statistics_.figures))
        figures.rows.push_back({text(f.caption), text(f.text)});
    WorksheetData months{QStringLiteral("每月"), {}, {14, 16, 16, 16, 16, 10}};
    months.rows.push_back({text(QStringLiteral("月份")), text(QStringLiteral("已接納")), text(QStringLiteral("不成功")),
                           text(QStringLiteral("待定")), text(QStringLiteral("報價總額")),
                           text(QStringLiteral("報價數目"))});
    // Counts go in as text cells, and the amounts as numbers.
    for (const MonthTotals& m : statistics_.months)
        months.rows.push_back({text(monthText(m.month)), amount(m.accepted), amount(m.lost), amount(m.waiting),
                               amount(m.quoted()), text(QString::number(m.count))});
    WorksheetData customers{QStringLiteral("客戶"), {}, {30, 10, 16, 16, 12}};
    customers.rows.push_back({text(QStringLiteral("客戶名稱")), text(QStringLiteral("報價數目")),
                              text(QStringLiteral("報價總額")), text(QStringLiteral("接納總額")),
                              text(QStringLiteral("接納率"))});
    for (const CustomerTotals& c : statistics_.topCustomers)
        customers.rows.push_back({text(c.removed ? c.name + QStringLiteral(" (已被刪除)") : c.name),
                                  text(QString::number(c.count)), amount(c.quoted), amount(c.accepted),
                                  text(percentText(c.acceptanceRate()))});
    // BusyCursor lasts only for the workbook's writing; on an ExportError the picture is not
    // written.
    try {
        BusyCursor busy;
        writeWorkbook(workbook, {figures, months, customers});
    } catch (const ExportError& error) {
        reportException(error, this);
        return;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves any earlier picture untouched; the workbook has already been written by this
    // point.
    QSaveFile png(picture);
    if (!png.open(QIODevice::WriteOnly) || !chartPicture().save(&png, "PNG") || !png.commit()) {
        showInfo(QStringLiteral("無法寫入檔案 ") + picture + QStringLiteral(": ") + png.errorString(), this);
        return;
    }
    // Opening is offered only after both files have been written.
    if (askYesNo(QStringLiteral("統計已成功輸出到") + workbook + QStringLiteral(" 及 ") + picture +
                     QStringLiteral(", 開啟嗎?"),
                 this))
        shell().open(workbook);
}

void TStatisticsForm::helpActionExecute() {
    openHelpPage(QStringLiteral("statistics.htm"));
}

// Positions are in millimetres, the unit the chart picture's pixel size is converted into, within
// a 180 wide column that starts 15 from the left.
void layOutStatistics(PageModel& pages, const QuotationStatistics& statistics, const QString& choice,
                      const QImage& charts) {
    constexpr double left = 15;
    constexpr double width = 180;
    constexpr double top = 12;
    // The pages are cleared first, so repeated calls do not add onto an earlier layout.
    pages.beginUpdate();
    pages.clear();
    const auto centred = [&pages](double y, const QString& text) {
        // Centres the text within the 180 wide column, using its width in the current font.
        pages.textOutLeft(left + (width - pages.textWidth(text)) / 2, y, text);
    };
    const auto rightAligned = [&pages](double right, double y, const QString& text) {
        pages.textOutLeft(right - pages.textWidth(text), y, text);
    };
    double y = top;
    pages.font = CanvasFont{};
    pages.font.size = 16;
    pages.font.bold = true;
    centred(y, companyName);
    // Each line advances by the height of the font it was written in, so the font is set before
    // textHeight is read.
    y += pages.textHeight() + 1;
    pages.font.size = 13;
    centred(y, QStringLiteral("報價統計"));
    y += pages.textHeight() + 1;
    pages.font.size = 10;
    pages.font.bold = false;
    centred(y, choice);
    y += pages.textHeight() + 2;
    pages.line(left, y, left + width, y);
    y += 3;

    // The charts at the printed width, their height following.
    if (!charts.isNull()) {
        // Scales the picture so that its width becomes exactly 180, and its printed height grows
        // by the same factor.
        const double scale = width / toMillimetres(charts.width(), gmPixels);
        pages.draw(left, y, charts, scale);
        y += toMillimetres(charts.height(), gmPixels) * scale + 4;
    }

    // The figures in two columns of three.
    const std::vector<FigureText> texts = figureTexts(statistics.figures);
    // Measured in the regular 10-point font that was set for the choice line.
    const double lineHeight = pages.textHeight() + 1.5;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The first three figures go in the left half and the rest in the right half; each value
        // ends 5 before its half's end, at 100 for the left half and at 195 (the column's right
        // edge) for the right half.
        const double x = left + (i < 3 ? 0 : width / 2 + 5);
        const double rowY = y + double(i % 3) * lineHeight;
        pages.textOutLeft(x, rowY, texts[i].caption + QLatin1Char(':'));
        rightAligned(x + width / 2 - 5, rowY, texts[i].text);
    }
    y += 3 * lineHeight + 4;

    // The ranked customers as text too, so that their figures read exactly.
    if (!statistics.topCustomers.empty()) {
        // The heading plus one line per customer, eleven lines for ten customers, must fit above a
        // bottom margin as wide as the top one; otherwise the list starts on a new page.
        if (y + lineHeight * double(statistics.topCustomers.size() + 1) > pages.pageHeight() - top) {
            pages.newPage();
            y = top;
        }
        const double amountRight = left + 140;
        pages.font.bold = true;
        pages.textOutLeft(left, y, QStringLiteral("客戶名稱"));
        rightAligned(amountRight, y, QStringLiteral("報價總額"));
        rightAligned(left + width, y, QStringLiteral("接納率"));
        pages.font.bold = false;
        y += lineHeight;
        for (const CustomerTotals& c : statistics.topCustomers) {
            pages.textOutLeft(left, y, c.removed ? c.name + QStringLiteral(" (已被刪除)") : c.name);
            rightAligned(amountRight, y, formatAmount(c.quoted));
            rightAligned(left + width, y, percentText(c.acceptanceRate()));
            y += lineHeight;
        }
    }
    pages.firstPage();
    pages.endUpdate();
}
