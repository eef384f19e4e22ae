/*
 * A dialog that reads one price list file, shows its first rows, and lets the user say which
 * column holds each import field, whether there is a heading row, and what to do with products the
 * catalogue already has. Each change rereads the file or refills the column lists, then reruns
 * checkImportRows and countDuplicates into check_ and the status line. The import action stores
 * check_ through storeImport, always remembering the current choices. The filling_ flag is set
 * while the constructor and applyMapping set up widgets; while it is set, recheck does nothing and
 * readFile leaves the column lists alone. The constructor's order (readFile, applyMapping, then
 * recheck) depends on this.
 */
#include "catalogue/catalogueimportform.h"

#include "core/linebreaks.h"
#include "core/stores/importstore.h"
#include "gui/dialogs.h"
#include "gui/formactions.h"
#include "gui/seams.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace {

// The rows of the sheet the preview shows: enough to see the heading and
// the first products.
constexpr int previewRows = 30;
// Errors listed at most; the count says how many there are.
constexpr int listedErrors = 1000;

// The first item of every field's list; its item data is -1, which is what ImportMapping uses for
// a field that is not imported.
const QString notImported = QStringLiteral("(不匯入)");

} // namespace

TCatalogueImportForm::TCatalogueImportForm(const QString& fileName, QWidget* owner)
    : QDialog(owner), fileName_(fileName) {
    setWindowTitle(QStringLiteral("匯入項目"));

    fileLabel = new QLabel(QStringLiteral("檔案: ") + QFileInfo(fileName).fileName(), this);
    fileLabel->setToolTip(fileName);
    sheet = new QComboBox(this);
    encoding = new QComboBox(this);
    encoding->addItems({QStringLiteral("自動 (UTF-8 或 Big5)"), QStringLiteral("UTF-8"), QStringLiteral("Big5")});
    headingCheck = new QCheckBox(QStringLiteral("有標題列, 在第"), this);
    headingRow = new QSpinBox(this);
    headingRow->setRange(1, 1048576);
    auto* headingTail = new QLabel(QStringLiteral("列"), this);
    for (int f = 0; f < importFieldCount; ++f)
        fieldColumn[f] = new QComboBox(this);
    duplicates = new QComboBox(this);
    duplicates->addItems({QStringLiteral("略過"), QStringLiteral("更新價格及單位"), QStringLiteral("照樣加入")});
    preview = new QTableWidget(this);
    preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    preview->setSelectionMode(QAbstractItemView::NoSelection);
    preview->setWordWrap(false);
    errorList = new QListWidget(this);
    status = new QLabel(this);

    importAction = addFormAction(this, QStringLiteral("匯入 F9"), Qt::Key_F9, QStringLiteral("匯入沒有問題的項目"));
    cancelAction = addFormAction(this, QStringLiteral("取消 F12"), Qt::Key_F12);
    helpAction = addFormAction(this, QStringLiteral("說明 F1"), Qt::Key_F1);
    bindEscape(this, cancelAction);
    importButton = actionButton(importAction, this);
    cancelButton = actionButton(cancelAction, this);
    helpButton = actionButton(helpAction, this);
    helpButton->setFocusPolicy(Qt::NoFocus);
    connect(importAction, &QAction::triggered, this, &TCatalogueImportForm::importActionExecute);
    connect(cancelAction, &QAction::triggered, this, &QDialog::reject);
    connect(helpAction, &QAction::triggered, this, [] { openHelpPage(QStringLiteral("import.htm")); });

    auto* source = new QHBoxLayout;
    source->addWidget(fileLabel, 1);
    auto* sheetLabel = new QLabel(QStringLiteral("工作表:"), this);
    sheetLabel->setBuddy(sheet);
    auto* encodingLabel = new QLabel(QStringLiteral("編碼:"), this);
    encodingLabel->setBuddy(encoding);
    for (QWidget* w : std::initializer_list<QWidget*>{sheetLabel, sheet, encodingLabel, encoding})
        source->addWidget(w);

    auto* fields = new QGridLayout;
    for (int f = 0; f < importFieldCount; ++f) {
        auto* label = new QLabel(importFieldName(ImportField(f)) + QLatin1Char(':'), this);
        label->setBuddy(fieldColumn[f]);
        fields->addWidget(label, 0, 2 * f);
        fields->addWidget(fieldColumn[f], 0, 2 * f + 1);
    }
    auto* heading = new QHBoxLayout;
    heading->addWidget(headingCheck);
    heading->addWidget(headingRow);
    heading->addWidget(headingTail);
    heading->addSpacing(24);
    auto* duplicatesLabel = new QLabel(QStringLiteral("已有的項目 (描述及類別相同):"), this);
    duplicatesLabel->setBuddy(duplicates);
    heading->addWidget(duplicatesLabel);
    heading->addWidget(duplicates);
    heading->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(helpButton);
    buttons->addWidget(status, 1);
    buttons->addWidget(importButton);
    buttons->addWidget(cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(source);
    layout->addWidget(preview, 3);
    layout->addLayout(fields);
    layout->addLayout(heading);
    layout->addWidget(new QLabel(QStringLiteral("有問題的列 (不會匯入):"), this));
    layout->addWidget(errorList, 1);
    layout->addLayout(buttons);
    resize(860, 620);

    // The remembered choices; a first import takes what the heading names.
    const std::optional<ImportSetup> setup = ImportStore().setup();
    // Kept on until the mapping is applied, so the toggled and valueChanged handlers fired by
    // applyMapping do not recheck a half-built form.
    filling_ = true;
    if (setup) {
        // Stored values are clamped to the three items each list has.
        encoding->setCurrentIndex(std::clamp(int(setup->encoding), 0, 2));
        duplicates->setCurrentIndex(std::clamp(int(setup->duplicates), 0, 2));
    }
    readFile(); // the first read's refusal is thrown on to the opener
    std::optional<ImportMapping> chosen;
    // The remembered columns are used only while their 1-based description column exists in this
    // sheet: a remembered column 3 on a two-column sheet falls back to the heading.
    if (setup && setup->descriptionColumn > 0 && setup->descriptionColumn <= sheet_.columnCount)
        chosen = mappingOf(*setup);
    else
        chosen = mappingFromHeading(sheet_);
    // With no remembered mapping and no heading that names a description, column A becomes the
    // description and nothing else is imported.
    if (!chosen) {
        chosen = ImportMapping();
        chosen->column(ImportField::Description) = 0;
    }
    applyMapping(*chosen);
    filling_ = false;
    // Runs only now that filling_ is off, so the whole form is checked once with the chosen
    // mapping.
    recheck();

    // Another sheet has its own heading, when it names the columns.
    connect(sheet, &QComboBox::activated, this, [this] {
        // On a failed read the previous sheet stays shown and checked.
        if (!readFile())
            return;
        // A sheet without a naming heading keeps the current choices, which fillColumns has
        // already carried over inside readFile; a column the new sheet lacks becomes "(不匯入)".
        if (const std::optional<ImportMapping> named = mappingFromHeading(sheet_))
            applyMapping(*named);
        recheck();
    });
    connect(encoding, &QComboBox::activated, this, [this] {
        if (readFile())
            recheck();
    });
    connect(headingCheck, &QCheckBox::toggled, this, [this](bool on) {
        headingRow->setEnabled(on);
        fillColumns();
        recheck();
    });
    // The lists show the headings of the chosen row, so they must be refilled when the row number
    // changes.
    connect(headingRow, &QSpinBox::valueChanged, this, [this] {
        fillColumns();
        recheck();
    });
    for (QComboBox* column : fieldColumn)
        connect(column, &QComboBox::activated, this, [this] { recheck(); });
}

bool TCatalogueImportForm::readFile() {
    PriceListOptions options;
    // The list is empty before the first read, where currentIndex is -1, so sheet 0 is read.
    options.sheet = std::max(0, sheet->currentIndex());
    options.encoding = chosenEncoding();
    try {
        // Read into a local copy first, so sheet_ is replaced only when the read succeeds.
        PriceListSheet read = readPriceList(fileName_, options);
        sheet_ = std::move(read);
    } catch (const PriceListError& e) {
        // The first read throws on to the opener; a later one keeps what
        // was shown.
        if (filling_)
            throw;
        showInfo(e.message(), this);
        return false;
    }
    const bool workbook = sheet_.format == PriceListFormat::Workbook;
    // The list of sheets is rebuilt only when its count differs from the workbook's names.
    if (workbook && sheet->count() != sheet_.sheetNames.size()) {
        sheet->clear();
        sheet->addItems(sheet_.sheetNames);
        sheet->setCurrentIndex(sheet_.sheet);
    }
    sheet->setEnabled(workbook);
    // Encoding is offered only for text files, and the choice of sheet only for workbooks.
    encoding->setEnabled(!workbook);

    // The first rows as read, under the columns' letters, numbered as the
    // spreadsheet numbers them.
    const int rows = std::min(int(sheet_.rows.size()), previewRows);
    preview->clear();
    preview->setColumnCount(sheet_.columnCount);
    preview->setRowCount(rows);
    QStringList letters;
    for (int c = 0; c < sheet_.columnCount; ++c)
        letters << columnLetters(c);
    preview->setHorizontalHeaderLabels(letters);
    QStringList numbers;
    for (int r = 0; r < rows; ++r) {
        const SheetRow& row = sheet_.rows[std::size_t(r)];
        numbers << QString::number(row.number);
        for (int c = 0; c < row.cellCount; ++c)
            if (const QString text = sheet_.cell(row, c); !text.isEmpty()) {
                // Line breaks are joined for the single-line cell; the tooltip keeps the text as
                // read.
                auto* item = new QTableWidgetItem(joinedLines(text));
                item->setToolTip(text);
                preview->setItem(r, c, item);
            }
    }
    preview->setVerticalHeaderLabels(numbers);
    // During filling, applyMapping fills the lists itself, right after this read.
    if (!filling_)
        fillColumns();
    return true;
}

// Each field's list: "(不匯入)", then every column by its letter and, below
// a heading row, its heading.
void TCatalogueImportForm::fillColumns() {
    // The current choices are taken before the lists are cleared, so that each field can find its
    // column again by item data.
    const ImportMapping kept = mapping();
    const SheetRow* headings = nullptr;
    // The heading row is found by its sheet number; if no read row has that number, the lists show
    // letters only.
    if (headingCheck->isChecked())
        for (const SheetRow& row : sheet_.rows)
            if (row.number == headingRow->value())
                headings = &row;
    for (QComboBox* column : fieldColumn) {
        column->clear();
        column->addItem(notImported, -1);
        for (int c = 0; c < sheet_.columnCount; ++c) {
            const QString heading = headings ? joinedLines(sheet_.cell(*headings, c)) : QString();
            column->addItem(heading.isEmpty() ? columnLetters(c) : columnLetters(c) + QStringLiteral(": ") + heading,
                            c);
        }
    }
    for (int f = 0; f < importFieldCount; ++f)
        fieldColumn[f]->setCurrentIndex(std::max(0, fieldColumn[f]->findData(kept.columns[f])));
}

void TCatalogueImportForm::applyMapping(const ImportMapping& mapping) {
    // The previous value is restored at the end, so a call made during the constructor's filling
    // leaves filling_ on.
    const bool wasFilling = filling_;
    filling_ = true;
    headingCheck->setChecked(mapping.headingRow > 0);
    headingRow->setEnabled(mapping.headingRow > 0);
    // The spin box cannot show 0, so "no heading" is shown as row 1 with the box unchecked.
    headingRow->setValue(std::max(1, mapping.headingRow));
    fillColumns();
    for (int f = 0; f < importFieldCount; ++f)
        fieldColumn[f]->setCurrentIndex(std::max(0, fieldColumn[f]->findData(mapping.columns[f])));
    filling_ = wasFilling;
}

ImportMapping TCatalogueImportForm::mapping() const {
    ImportMapping m;
    for (int f = 0; f < importFieldCount; ++f)
        m.columns[f] = fieldColumn[f]->currentIndex() < 0 ? -1 : fieldColumn[f]->currentData().toInt();
    m.headingRow = headingCheck->isChecked() ? headingRow->value() : 0;
    return m;
}

TextEncoding TCatalogueImportForm::chosenEncoding() const {
    // The combo's items are taken in the enum's order: index 0 is automatic, 1 is UTF-8 and 2 is
    // Big5.
    return TextEncoding(std::max(0, encoding->currentIndex()));
}

void TCatalogueImportForm::recheck() {
    if (filling_)
        return;
    const ImportMapping m = mapping();
    // The old check is emptied, so that import finds no rows while no description column is
    // chosen.
    if (m.column(ImportField::Description) < 0) {
        check_ = ImportCheck();
        errorList->clear();
        status->setText(QStringLiteral("請選擇描述的欄."));
        return;
    }
    check_ = checkImportRows(sheet_, m);
    errorList->clear();
    // At most listedErrors errors are listed, but the status line gives the full count.
    const int shown = std::min(int(check_.errors.size()), listedErrors);
    for (int i = 0; i < shown; ++i)
        errorList->addItem(QStringLiteral("第 %1 列: %2")
                               .arg(check_.errors[std::size_t(i)].row)
                               .arg(check_.errors[std::size_t(i)].reason));
    // This reads the catalogue's products on every recheck, so that the count reflects the
    // database as it is now.
    const int found = countDuplicates(check_);
    QString text = QStringLiteral("可匯入 %1 項, 有問題 %2 列.").arg(check_.rows.size()).arg(check_.errors.size());
    if (found > 0)
        text += QStringLiteral(" 其中 %1 項已在項目表中.").arg(found);
    status->setText(text);
}

void TCatalogueImportForm::importActionExecute() {
    // F9 can trigger the action at any time, so the missing description is checked again here.
    if (mapping().column(ImportField::Description) < 0) {
        showInfo(QStringLiteral("請選擇描述的欄."), this);
        fieldColumn[int(ImportField::Description)]->setFocus();
        return;
    }
    if (check_.rows.empty()) {
        showInfo(QStringLiteral("沒有可匯入的項目."), this);
        return;
    }
    // Rows with errors are never stored; the user must agree to import the rest without them.
    if (!check_.errors.empty() && !askYesNo(QStringLiteral("有 %1 列有問題, 不會匯入. 匯入其餘 %2 項嗎?")
                                                .arg(check_.errors.size())
                                                .arg(check_.rows.size()),
                                            this))
        return;
    // The list items are in the same order as DuplicateChoice's values 0, 1 and 2.
    const DuplicateChoice choice = DuplicateChoice(duplicates->currentIndex());
    // One transaction: a failure rolls everything back and ends the action
    // in the error box.
    summary_ = storeImport(check_, choice, setupOf(mapping(), chosenEncoding(), choice));
    showInfo(summary_.text(), this);
    accept();
}
