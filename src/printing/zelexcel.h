// TZelExcel: how a list window writes its grid into a workbook file, one
// cell at a time, then saves it. It keeps the steps of a spreadsheet
// application's automation (start the application, open or add a workbook,
// activate a sheet, set cells, save, close, quit) over our own workbook
// writer; the cells stay in memory until the workbook is saved.
#pragma once

#include "printing/fileexport.h"

#include <QString>

#include <memory>
#include <vector>

class QWidget;
class StringGrid;

// One workbook as it is being filled: its sheets and the active one.
struct Workbook {
    std::vector<WorksheetData> sheets;
    int activeSheet = 0;
};

// The workbooks open in this program, as a spreadsheet application keeps
// them; it runs while some TZelExcel holds it.
class WorkbookApplication {
public:
    // The running application, started when none runs.
    static std::shared_ptr<WorkbookApplication> running();

    // This writer reads no workbook files: opening one always fails.
    std::shared_ptr<Workbook> open(const QString& fileName);
    // A new workbook with one empty sheet.
    std::shared_ptr<Workbook> add();
    void close(const std::shared_ptr<Workbook>& workbook);
    int count() const { return int(workbooks_.size()); }
    bool visible = false;

private:
    std::vector<std::shared_ptr<Workbook>> workbooks_;
};

class TZelExcel {
public:
    // Keeps the name, starts the application, opens the workbook of that
    // name or adds a new one, and activates its first sheet.
    explicit TZelExcel(const QString& fileName);
    // Quits (when that has not happened yet).
    ~TZelExcel();
    TZelExcel(const TZelExcel&) = delete;
    TZelExcel& operator=(const TZelExcel&) = delete;

    void setVisible(bool visible);
    // Sets the active sheet's cell (1-based) to the text, as a string.
    void setCell(int column, int row, const QString& value);
    // Writes the workbook to the file, replacing it only once complete.
    // False when it could not be written; saveError then says why.
    bool saveWorkbook(const QString& name);
    // Closes the workbook without saving; the application quits when no
    // other workbook is open in it.
    void quitApplication();

    void startApplication();
    void openWorkbook();
    void newWorkbook();
    void closeWorkbook();
    void selectSheet(int n);

    bool applicationStarted = false;
    bool workbookOpen = false;
    std::shared_ptr<WorkbookApplication> application;
    std::shared_ptr<Workbook> workbook;
    QString fileName; // "" for a workbook that was added new
    QString saveError;
};

// Whether a list's export starts with its heading row.
enum class HeadingRow { exported, skipped };

// A list window's export (F5): asks for a file, refuses a name of no format
// the program writes, asks before replacing a file, writes the grid's columns
// after the identifier column as texts from the first row (the heading row
// first, unless skipped) in the format the file name's ending names (a
// workbook through TZelExcel, or CSV, HTML or a Word document), and offers to
// open the file. An empty list has nothing to export.
void exportListToFile(QWidget* owner, const StringGrid& grid, HeadingRow heading);
