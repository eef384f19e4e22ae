#include "printing/printpreviewform.h"

#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/filenames.h"
#include "core/formatting.h"
#include "core/startfolder.h"
#include "core/stores/printsettingsstore.h"
#include "gui/appstyle.h"
#include "gui/dialogs.h"
#include "gui/errorreport.h"
#include "gui/flowlayout.h"
#include "gui/formactions.h"
#include "gui/seams.h"
#include "printing/pageview.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

bool isEnter(const QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Millimetres as the shortest decimal text: 297, 148.5, 249.936, and
// 100000 rather than "1e+05".
QString millimetreText(double value) {
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

// A page number typed by the user.
int pageNumber(const QLineEdit* edit) {
    bool ok = false;
    const int n = edit->text().trimmed().toInt(&ok);
    if (!ok)
        throw NumberConversionError(NumberConversionError::Kind::Integer, edit->text());
    return n;
}

void setPanelText(QLabel* panel, const QString& text) {
    panel->setText(text);
}

} // namespace

TPrintPreviewForm::TPrintPreviewForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("列印報表"));
    QFont windowFont(chineseFontFamily);
    windowFont.setPixelSize(20);
    setFont(windowFont);

    NoAction = addFormAction(this, QStringLiteral("關閉 Esc"), Qt::Key_Escape);
    connect(NoAction, &QAction::triggered, this, &TPrintPreviewForm::NoActionExecute);
    helpAction = addFormAction(this, QStringLiteral("說明 F1"), Qt::Key_F1);
    connect(helpAction, &QAction::triggered, this, &TPrintPreviewForm::helpActionExecute);

    auto* top = new QWidget(this);
    // The controls wrap onto a second row where the window is narrower than
    // they are in the window's large font.
    auto* bar = new FlowLayout(top);
    bar->setContentsMargins(4, 4, 4, 4);
    auto button = [&](const char* caption, const char* hint = nullptr) {
        auto* b = new QPushButton(QString::fromUtf8(caption), top);
        if (hint)
            b->setToolTip(QString::fromUtf8(hint));
        bar->addWidget(b);
        return b;
    };
    // A caption, its field and the field's unit move to another row
    // together: a caption never ends a row whose field starts the next.
    auto group = [&](const char* caption, QWidget* field, const char* unit = nullptr) {
        auto* box = new QWidget(top);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        auto* label = new QLabel(QString::fromUtf8(caption), box);
        label->setBuddy(field);
        row->addWidget(label);
        field->setParent(box);
        row->addWidget(field);
        if (unit)
            row->addWidget(new QLabel(QString::fromUtf8(unit), box));
        bar->addWidget(box);
    };
    auto edit = [&](const char* text, int width) {
        auto* e = new QLineEdit(QString::fromUtf8(text), top);
        e->setFixedWidth(width);
        return e;
    };
    zoomOut = button("縮小");
    zoomIn = button("放大T");
    uFirst = button("最前", "最前一頁");
    uPrevious = button("前頁", "前一頁");
    uNext = button("後頁", "後一頁");
    uLast = button("最後", "最後一頁");
    printer = new QComboBox(top);
    printer->setMinimumWidth(160);
    group("列印機:", printer);
    fromPage = edit("1", 50);
    group("頁數由:", fromPage);
    toPage = edit("1", 50);
    group("至", toPage);
    pageSize = new QComboBox(top);
    for (int i = 0; i < paperCount; ++i)
        pageSize->addItem(paperName(PaperSize(i)));
    group("紙張:", pageSize);
    pageHeight = edit("297", 80);
    group("高度:", pageHeight, "(mm)");
    pageWidth = edit("210", 80);
    group("寬度:", pageWidth, "(mm)");
    printCurrentButton = button("列印此頁");
    printButton = button("列印");
    exportButton = button("輸出");
    helpButton = actionButton(helpAction, top);
    helpButton->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(helpButton);
    Button1 = button("關閉 Esc");
    for (QPushButton* b : top->findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    for (QPushButton* b : {uFirst, uPrevious, uNext, uLast})
        b->setEnabled(false);

    GmPreview1 = new PageView(this);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    pageCountPanel = new QLabel(StatusBar1);
    currentPagePanel = new QLabel(StatusBar1);
    StatusBar1->addWidget(pageCountPanel, 1);
    StatusBar1->addWidget(currentPagePanel, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(GmPreview1, 1);
    layout->addWidget(StatusBar1);

    connect(zoomOut, &QPushButton::clicked, this, &TPrintPreviewForm::zoomOutClick);
    connect(zoomIn, &QPushButton::clicked, this, &TPrintPreviewForm::zoomInClick);
    connect(uFirst, &QPushButton::clicked, this, &TPrintPreviewForm::uFirstClick);
    connect(uPrevious, &QPushButton::clicked, this, &TPrintPreviewForm::uPreviousClick);
    connect(uNext, &QPushButton::clicked, this, &TPrintPreviewForm::uNextClick);
    connect(uLast, &QPushButton::clicked, this, &TPrintPreviewForm::uLastClick);
    connect(printCurrentButton, &QPushButton::clicked, this, &TPrintPreviewForm::printCurrentButtonClick);
    connect(printButton, &QPushButton::clicked, this, &TPrintPreviewForm::printButtonClick);
    connect(exportButton, &QPushButton::clicked, this, &TPrintPreviewForm::exportButtonClick);
    connect(Button1, &QPushButton::clicked, NoAction, &QAction::trigger);
    for (QLineEdit* e : {fromPage, pageHeight, pageWidth})
        e->installEventFilter(this);

    resize(1024, 768);
    if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The page view.
    PageModel& model = pageModel();
    model.clear();
    model.margins = PageMargins{5, 5, 5, 5};
    model.setZoom(80);

    // The printers: the system's, the default one chosen, then the PDF file.
    const QStringList names = printers().names();
    printer->addItems(names);
    printer->addItem(pdfPrinterName());
    const int preferred = names.indexOf(printers().defaultName());
    printer->setCurrentIndex(preferred >= 0 ? preferred : 0);

    setSizeFields(297, 210, false);
    pageSize->setCurrentIndex(paperA4);
    if (mainDatabase.isOpen()) {
        const auto setup = PrintSettingsStore().previewSetup();
        if (setup && setup->pageSize >= 0 && setup->pageSize < paperCount) {
            const QSignalBlocker quiet(pageSize);
            pageSize->setCurrentIndex(setup->pageSize);
            pageHeight->setText(millimetreText(setup->pageHeight));
            pageWidth->setText(millimetreText(setup->pageWidth));
            pageSizeChange();
        }
    }
    connect(pageSize, &QComboBox::currentIndexChanged, this, &TPrintPreviewForm::pageSizeChange);
}

PageModel& TPrintPreviewForm::pageModel() {
    return GmPreview1->model();
}

QString TPrintPreviewForm::pdfPrinterName() {
    return QStringLiteral("PDF 檔案");
}

void TPrintPreviewForm::printHeadings(const QString& title, const QString& subtitle, const QString& note) {
    setWindowState(windowState() | Qt::WindowMaximized);
    this->title = title;
    this->subtitle = subtitle;
    this->note = note;

    PageModel& model = pageModel();
    model.beginUpdate();
    model.font = CanvasFont{};
    model.font.color = palette().color(QPalette::WindowText);
    const double width = model.pageWidth(gmPixels);
    auto centred = [&](const QString& text, double size, double y) {
        model.font.size = size;
        model.textOutLeft((width - model.textWidth(text, gmPixels)) / 2, y, text, gmPixels);
    };
    const bool hasSubtitle = !subtitle.trimmed().isEmpty();
    const bool hasNote = !note.trimmed().isEmpty();
    centred(title, 18, 50);
    if (hasSubtitle)
        centred(subtitle, 14, 75);
    if (hasNote)
        centred(note, 12, 100);
    // A note under a blank subtitle is drawn, but the rules stay high.
    const double rule = hasSubtitle && hasNote ? 120 : hasSubtitle ? 100 : 80;
    model.pen = CanvasPen{};
    model.line(50, rule, width - 50, rule, gmPixels);
    model.line(50, rule + 5, width - 50, rule + 5, gmPixels);
    model.endUpdate();
}

void TPrintPreviewForm::showEvent(QShowEvent* event) {
    setPanelText(pageCountPanel, QStringLiteral("總 %1 頁").arg(pageModel().numPages()));
    toPage->setText(QString::number(pageModel().numPages()));
    uFirstClick();
    exportButton->setVisible(printedGrid != nullptr);
    QDialog::showEvent(event);
}

void TPrintPreviewForm::updateNavigation() {
    const PageModel& model = pageModel();
    const bool notFirst = model.currentPageNum() != 1;
    const bool notLast = model.currentPageNum() != model.numPages();
    uFirst->setEnabled(notFirst);
    uPrevious->setEnabled(notFirst);
    uNext->setEnabled(notLast);
    uLast->setEnabled(notLast);
    setPanelText(currentPagePanel, QStringLiteral("第 %1 頁").arg(model.currentPageNum()));
}

void TPrintPreviewForm::uFirstClick() {
    pageModel().firstPage();
    updateNavigation();
}

void TPrintPreviewForm::uPreviousClick() {
    pageModel().prevPage();
    updateNavigation();
}

void TPrintPreviewForm::uNextClick() {
    pageModel().nextPage();
    updateNavigation();
}

void TPrintPreviewForm::uLastClick() {
    pageModel().lastPage();
    updateNavigation();
}

void TPrintPreviewForm::zoomInClick() {
    pageModel().setZoom(pageModel().zoom() + PageModel::zoomIncrement);
}

void TPrintPreviewForm::zoomOutClick() {
    if (pageModel().zoom() > PageModel::zoomIncrement)
        pageModel().setZoom(pageModel().zoom() - PageModel::zoomIncrement);
}

void TPrintPreviewForm::goToPage() {
    bool ok = false;
    const int n = fromPage->text().trimmed().toInt(&ok);
    if (!ok)
        return;
    if (n <= 0) {
        showInfo(QStringLiteral("頁數不能少過零."), this);
    } else if (n > pageModel().numPages()) {
        showInfo(QStringLiteral("頁數不能太過總頁數."), this);
    } else {
        pageModel().setCurrentPageNum(n);
        setPanelText(currentPagePanel, QStringLiteral("第 %1 頁").arg(n));
    }
}

void TPrintPreviewForm::setSizeFields(double height, double width, bool editable) {
    pageHeight->setText(millimetreText(height));
    pageWidth->setText(millimetreText(width));
    for (QLineEdit* e : {pageHeight, pageWidth}) {
        e->setReadOnly(!editable);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, editable ? QColor(Qt::white) : QColor(0xC0, 0xC0, 0xC0));
        e->setPalette(p);
    }
}

void TPrintPreviewForm::pageSizeChange() {
    const auto paper = PaperSize(pageSize->currentIndex());
    PageModel& model = pageModel();
    if (paper != paperCustom) {
        model.setPaperSize(paper);
        setSizeFields(paperHeightMm(paper), paperWidthMm(paper), false);
        return;
    }
    model.setPaperSize(paperCustom);
    for (QLineEdit* e : {pageHeight, pageWidth}) {
        e->setReadOnly(false);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, Qt::white);
        e->setPalette(p);
    }
    try {
        const double width = parseNumberText(pageWidth->text());
        const double height = parseNumberText(pageHeight->text());
        if (width > 0 && height > 0)
            model.setCustomPageSize(width, height);
    } catch (const NumberConversionError&) {
        // The fields stay editable for a correct entry; nothing is reported here.
    }
}

void TPrintPreviewForm::customSizeEnter() {
    try {
        const double width = parseNumberText(pageWidth->text());
        const double height = parseNumberText(pageHeight->text());
        // A paper needs an area; a zero or negative entry leaves the paper as it was.
        if (width > 0 && height > 0)
            pageModel().setCustomPageSize(width, height);
    } catch (const NumberConversionError& error) {
        reportException(error, this);
    }
}

bool TPrintPreviewForm::eventFilter(QObject* watched, QEvent* event) {
    if (isEnter(event)) {
        if (watched == fromPage) {
            goToPage();
            return true;
        }
        if (watched == pageHeight || watched == pageWidth) {
            if (!static_cast<QLineEdit*>(watched)->isReadOnly())
                customSizeEnter();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TPrintPreviewForm::printButtonClick() {
    int first = 0;
    int last = 0;
    try {
        last = pageNumber(toPage);
        first = pageNumber(fromPage);
    } catch (const NumberConversionError& error) {
        reportException(error, this);
        return;
    }
    const int count = pageModel().numPages();
    if (last > count)
        last = count;
    // A start after the end prints backwards, from the start down to the end.
    std::vector<int> pages;
    const int step = first <= last ? 1 : -1;
    for (int p = first;; p += step) {
        if (p >= 1 && p <= count)
            pages.push_back(p);
        if (p == last)
            break;
    }
    printPages(pages);
}

void TPrintPreviewForm::printCurrentButtonClick() {
    printPages({pageModel().currentPageNum()});
}

void TPrintPreviewForm::printPages(const std::vector<int>& pages) {
    if (pages.empty())
        return;
    const PageModel& model = pageModel();
    if (printer->currentText() == pdfPrinterName()) {
        // The whole document name, "Q/2026/001" included, as one file name
        // of the start folder: two quotations never propose the same file.
        const QString proposed =
            startFolder() + QLatin1Char('/') +
            documentFileName(documentName.isEmpty() ? QStringLiteral("列印報表") : documentName, QStringLiteral("pdf"));
        QString file = fileChooser().saveFileName(this, pdfPrinterName(), proposed, QStringLiteral("PDF (*.pdf)"));
        if (file.isEmpty())
            return;
        if (!file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
            file += QStringLiteral(".pdf");
        // The file dialog leaves the question to the program (and ".pdf" may
        // have been added after it): an existing file is replaced only on Yes.
        if (QFileInfo::exists(file) && !askYesNo(QStringLiteral("檔案存在, 取代它嗎?"), this))
            return;
        QString error;
        if (!model.writePdf(file, pages, &error, documentName))
            showInfo(QStringLiteral("無法寫入 %1: %2").arg(file, error), this);
        return;
    }
    QPrinter device(QPrinter::HighResolution);
    device.setPrinterName(printer->currentText());
    device.setColorMode(QPrinter::Color);
    device.setDuplex(QPrinter::DuplexNone);
    device.setCollateCopies(false);
    device.setDocName(QStringLiteral("<document>"));
    device.setFullPage(true);
    device.setPageLayout(QPageLayout(model.qPageSize(), QPageLayout::Portrait, QMarginsF()));
    if (!device.isValid() || !model.render(device, pages))
        showInfo(QStringLiteral("無法列印到 %1.").arg(printer->currentText()), this);
}

void TPrintPreviewForm::exportButtonClick() {
    if (exportHandler)
        exportHandler();
    else
        showInfo(QStringLiteral("無法使用這功能."), this);
}

void TPrintPreviewForm::NoActionExecute() {
    close();
}

void TPrintPreviewForm::helpActionExecute() {
    openHelpPage(QStringLiteral("preview.htm"));
}

void TPrintPreviewForm::done(int result) {
    savePaper();
    QDialog::done(result);
}

void TPrintPreviewForm::savePaper() {
    if (!mainDatabase.isOpen())
        return;
    // A field that does not hold a number keeps the paper the view has, so
    // that the window can always be closed.
    auto field = [](const QLineEdit* e, double fallback) {
        try {
            return parseNumberText(e->text());
        } catch (const NumberConversionError&) {
            return fallback;
        }
    };
    PrintPreviewSetup setup;
    setup.pageSize = std::int8_t(pageSize->currentIndex());
    setup.pageHeight = field(pageHeight, pageModel().pageHeight());
    setup.pageWidth = field(pageWidth, pageModel().pageWidth());
    PrintSettingsStore().save(setup);
}
