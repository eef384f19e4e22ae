#include "printing/zelexcel.h"

#include "core/dialogs.h"
#include "core/errorreport.h"
#include "core/seams.h"
#include "core/stringgrid.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// The largest sheet a workbook holds.
constexpr int maxRows = 1048576;
constexpr int maxColumns = 16384;

} // namespace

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

void TZelExcel::quitApplication() {
    if (!applicationStarted)
        return;
    closeWorkbook();
    // Another workbook still open keeps the application running.
    application.reset();
    applicationStarted = false;
}

void exportListToWorkbook(QWidget* owner, const StringGrid& grid, HeadingRow heading) {
    if (grid.rowCount() <= 1) {
        showInfo(QStringLiteral("沒有資料."), owner);
        return;
    }
    QString name =
        fileChooser().saveFileName(owner, QStringLiteral("輸出資料"), QString(), QStringLiteral("Excel File (*.xlsx)"));
    if (name.isEmpty())
        return;
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".xlsx");
    // The old file stays until the new one is complete: a failed export
    // leaves it as it was.
    if (QFileInfo::exists(name) && !askYesNo(QStringLiteral("檔案存在, 取代它嗎?"), owner))
        return;
    bool saved = false;
    QString error;
    {
        BusyCursor busy;
        TZelExcel xls(name);
        xls.setVisible(false);
        const int columns = grid.gridModel()->columnCount();
        const int firstRow = heading == HeadingRow::exported ? 0 : 1;
        for (int r = firstRow; r < grid.rowCount(); ++r)
            for (int c = 1; c < columns; ++c)
                xls.setCell(c, r - firstRow + 1, grid.cells(c, r));
        saved = xls.saveWorkbook(name);
        error = xls.saveError;
        xls.quitApplication();
    }
    if (!saved) {
        reportException(ExportError(error), owner);
        return;
    }
    if (askYesNo(QString::number(grid.rowCount() - 1) + QStringLiteral("資料已成功輸出到") + name +
                     QStringLiteral(", 開啟嗎?"),
                 owner))
        shell().open(name);
}
