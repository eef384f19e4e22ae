/*
 * Implements the workbook steps that TZelExcel declares over an in-memory workbook, and the list
 * export that fills one. The workbooks live in a WorkbookApplication that every live TZelExcel
 * shares through running(). The constructor runs start, open and select sheet 1 in that order;
 * open never finds a file, so each TZelExcel works on a new workbook. exportListToFile checks the
 * name and format and asks before replacing a file. It then builds an ExportTable from the grid
 * and writes it, through TZelExcel for xlsx and through writeExport otherwise, and shows any
 * failure in one report.
 */
#include "printing/zelexcel.h"

#include "gui/dialogs.h"
#include "gui/errorreport.h"
#include "gui/seams.h"
#include "gui/stringgrid.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// The largest sheet a workbook holds.
constexpr int maxRows = 1048576;
constexpr int maxColumns = 16384;

} // namespace

// Only a weak_ptr is kept, so the application lasts while some caller holds it; after the last
// holder resets it, the next call makes a new one with no workbooks and visible false.
std::shared_ptr<WorkbookApplication> WorkbookApplication::running() {
    static std::weak_ptr<WorkbookApplication> current;
    std::shared_ptr<WorkbookApplication> application = current.lock();
    if (!application) {
        application = std::make_shared<WorkbookApplication>();
        current = application;
    }
    return application;
}

std::shared_ptr<Workbook> WorkbookApplication::open(const QString&) {
    return nullptr;
}

std::shared_ptr<Workbook> WorkbookApplication::add() {
    auto workbook = std::make_shared<Workbook>();
    workbook->sheets.resize(1);
    workbook->sheets[0].name = QStringLiteral("Sheet1");
    workbooks_.push_back(workbook);
    return workbook;
}

// Removes every entry equal to this pointer; a workbook that is not listed leaves the list as it
// was.
void WorkbookApplication::close(const std::shared_ptr<Workbook>& workbook) {
    std::erase(workbooks_, workbook);
}

TZelExcel::TZelExcel(const QString& name) : fileName(name) {
    startApplication();
    openWorkbook();
    selectSheet(1);
}

TZelExcel::~TZelExcel() {
    quitApplication();
}

void TZelExcel::startApplication() {
    application = WorkbookApplication::running();
    applicationStarted = true;
}

// Does nothing before startApplication. Because open() returns null, this always ends in
// newWorkbook, which clears fileName, so a save must be given its file name.
void TZelExcel::openWorkbook() {
    if (!applicationStarted)
        return;
    closeWorkbook();
    if (application)
        workbook = application->open(fileName);
    if (workbook)
        workbookOpen = true;
    else
        newWorkbook();
}

// The ExportError leaves the constructor too, so a TZelExcel without an application is never
// built.
void TZelExcel::newWorkbook() {
    if (!application) {
        workbookOpen = false;
        throw ExportError(QStringLiteral("無法開始新的活頁簿."));
    }
    workbook = application->add();
    workbookOpen = true;
    fileName.clear();
}

void TZelExcel::closeWorkbook() {
    if (workbookOpen && application)
        application->close(workbook);
    workbook.reset();
    workbookOpen = false;
}

// n is 1-based; a value out of range keeps the current sheet, e.g. selectSheet(2) on the single
// new sheet leaves sheet 0 active.
void TZelExcel::selectSheet(int n) {
    if (!workbookOpen)
        return;
    if (n >= 1 && n <= int(workbook->sheets.size()))
        workbook->activeSheet = n - 1;
}

void TZelExcel::setVisible(bool visible) {
    if (applicationStarted && application)
        application->visible = visible;
}

// Rows and cells grow on demand, so rows can differ in length: setting (3, 2) on an empty sheet
// gives two rows, the first with no cells and the second with three. Cells past maxColumns or
// maxRows are dropped without notice.
void TZelExcel::setCell(int column, int row, const QString& value) {
    if (!workbookOpen || column < 1 || row < 1 || column > maxColumns || row > maxRows)
        return;
    auto& rows = workbook->sheets[std::size_t(workbook->activeSheet)].rows;
    if (rows.size() < std::size_t(row))
        rows.resize(std::size_t(row));
    auto& cells = rows[std::size_t(row - 1)];
    if (cells.size() < std::size_t(column))
        cells.resize(std::size_t(column));
    WorkbookCell& cell = cells[std::size_t(column - 1)];
    cell.kind = value.isEmpty() ? WorkbookCell::empty : WorkbookCell::text;
    cell.value = value;
}

bool TZelExcel::saveWorkbook(const QString& name) {
    // Cleared first, so saveError only ever describes this call.
    saveError.clear();
    if (!workbookOpen) {
        saveError = QStringLiteral("沒有開啟的活頁簿.");
        return false;
    }
    // Saving in place and saving under another name write the same file;
    // the workbook keeps the name it was opened with.
    if (name.isEmpty()) {
        saveError = QStringLiteral("沒有檔案名稱.");
        return false;
    }
    try {
        writeWorkbook(name, workbook->sheets);
    } catch (const ExportError& error) {
        saveError = QString::fromStdString(error.what());
        return false;
    }
    return true;
}

// After the first call the flag is false, so a later call and the destructor return at once.
void TZelExcel::quitApplication() {
    if (!applicationStarted)
        return;
    closeWorkbook();
    // Another workbook still open keeps the application running.
    application.reset();
    applicationStarted = false;
}

namespace {

// The list's cells as written: every column after the identifier column, all
// of them texts.
ExportTable listTable(const StringGrid& grid, HeadingRow heading) {
    ExportTable table;
    const int columns = grid.gridModel()->columnCount();
    table.columns = std::max(columns - 1, 0);
    for (int c = 1; c < columns; ++c)
        table.columnWidths << grid.columnWidth(c);
    const int firstRow = heading == HeadingRow::exported ? 0 : 1;
    table.rows.reserve(std::size_t(std::max(grid.rowCount() - firstRow, 0)));
    for (int r = firstRow; r < grid.rowCount(); ++r) {
        QStringList row;
        row.reserve(table.columns);
        for (int c = 1; c < columns; ++c)
            row << grid.cells(c, r);
        table.rows.push_back(std::move(row));
    }
    return table;
}

// A workbook is written through the spreadsheet automation, one text cell
// at a time. The reason when it could not be saved, else empty.
QString writeListWorkbook(const QString& name, const ExportTable& table) {
    // Table row r, column c goes to cell (c + 1, r + 1). The error is copied before quitting, and
    // the destructor then finds nothing left to do.
    TZelExcel xls(name);
    xls.setVisible(false);
    for (std::size_t r = 0; r < table.rows.size(); ++r)
        for (int c = 0; c < table.rows[r].size(); ++c)
            xls.setCell(c + 1, int(r) + 1, table.rows[r][c]);
    const bool saved = xls.saveWorkbook(name);
    const QString error = xls.saveError;
    xls.quitApplication();
    return saved ? QString() : error;
}

} // namespace

void exportListToFile(QWidget* owner, const StringGrid& grid, HeadingRow heading) {
    // One row or fewer means at most the heading row, so nothing is exported.
    if (grid.rowCount() <= 1) {
        showInfo(QStringLiteral("沒有資料."), owner);
        return;
    }
    QString name = fileChooser().saveFileName(owner, QStringLiteral("輸出資料"), QString(), exportFileFilter());
    if (name.isEmpty())
        return;
    // A bare "report" becomes "report.xlsx" before the format check and takes the workbook path.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".xlsx");
    // Refused before anything else, so that no existing file is touched.
    const ExportFormat format = exportFormatOf(name);
    if (format == ExportFormat::none) {
        showInfo(unsupportedExportMessage(), owner);
        return;
    }
    // The old file stays until the new one is complete: a failed export
    // leaves it as it was.
    if (QFileInfo::exists(name) && !askYesNo(QStringLiteral("檔案存在, 取代它嗎?"), owner))
        return;
    QString error;
    {
        // The busy cursor ends with this block, before any message or question appears.
        BusyCursor busy;
        const ExportTable table = listTable(grid, heading);
        if (format == ExportFormat::xlsx) {
            error = writeListWorkbook(name, table);
        } else {
            try {
                writeExport(name, format, table);
            } catch (const ExportError& e) {
                error = QString::fromStdString(e.what());
            }
        }
    }
    if (!error.isEmpty()) {
        reportException(ExportError(error), owner);
        return;
    }
    // The count is rowCount() - 1 in both heading modes.
    if (askYesNo(QString::number(grid.rowCount() - 1) + QStringLiteral("資料已成功輸出到") + name +
                     QStringLiteral(", 開啟嗎?"),
                 owner))
        shell().open(name);
}
