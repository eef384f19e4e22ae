// "列印報表": the program's only way to print. A caller creates the window,
// puts pages into it, shows it modally and destroys it. The user pages
// through the pages, zooms, chooses the paper (kept in PrintPreviewSetup for
// the next preview) and the printer, and prints a page range or the current
// page; the printer list always ends with "PDF 檔案", which writes the pages
// into a PDF file, so a machine without printers can still print.
//
// Two kinds of callers:
//  - a quotation draws its own pages: between pageModel().beginUpdate() and
//    endUpdate() it draws on pageModel() (the canvas) and calls newPage() for
//    each further page;
//  - a list window calls printHeadings(title, subtitle, note) and then the
//    grid printing, which draws the grid on pageModel() below the headings
//    and sets `printedGrid`, `lastTextColumn` and `exportHandler`. The export
//    button "輸出" is shown exactly when `printedGrid` is set when the window
//    is shown; pressing it runs `exportHandler`.
#pragma once

#include "printing/pagemodel.h"

#include <QDialog>

#include <functional>

class PageView;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class StringGrid;

class TPrintPreviewForm : public QDialog {
    Q_OBJECT
public:
    // Prepares an empty first page with 5 mm margins, the printer list and
    // the paper stored by the last preview (A4 when none was stored).
    explicit TPrintPreviewForm(QWidget* owner = nullptr);

    // The canvas and pages the callers draw on.
    PageModel& pageModel();

    // Maximises the window, keeps the three texts and draws them centred at
    // the top of the current page, with two rules under them.
    void printHeadings(const QString& title, const QString& subtitle, const QString& note);

    // The heading texts; empty until printHeadings.
    QString title;
    QString subtitle;
    QString note;
    // Set by the grid printing: the grid printed, the highest column index
    // holding text (the columns after it hold numbers; -1: none set), and what
    // "輸出" does.
    StringGrid* printedGrid = nullptr;
    int lastTextColumn = -1;
    std::function<void()> exportHandler;
    // Proposed as the PDF file's name (without ".pdf"); "列印報表" when empty.
    QString documentName;

    // Moves the page view, then sets the navigation buttons and the current
    // page panel.
    void uFirstClick();
    void uPreviousClick();
    void uNextClick();
    void uLastClick();
    void zoomInClick();
    void zoomOutClick();
    // Enter in fromPage: shows page n after checking it.
    void goToPage();
    // The paper list changed: the page view takes the paper, the height and
    // width fields show it.
    void pageSizeChange();
    // Enter in pageHeight or pageWidth: sets the custom size.
    void customSizeEnter();
    void printButtonClick();
    void printCurrentButtonClick();
    void exportButtonClick();
    void NoActionExecute();
    void helpActionExecute();

    // The entry of the printer list that writes a PDF file.
    static QString pdfPrinterName();

    QPushButton* zoomOut;
    QPushButton* zoomIn;
    QPushButton* uFirst;
    QPushButton* uPrevious;
    QPushButton* uNext;
    QPushButton* uLast;
    QComboBox* printer;
    QLineEdit* fromPage;
    QLineEdit* toPage;
    QComboBox* pageSize;
    QLineEdit* pageHeight;
    QLineEdit* pageWidth;
    QPushButton* printCurrentButton;
    QPushButton* printButton;
    QPushButton* exportButton;
    QPushButton* Button1;
    QPushButton* helpButton;
    QAction* NoAction;   // Esc: close
    QAction* helpAction; // F1: the preview's help page
    QStatusBar* StatusBar1;
    QLabel* pageCountPanel;   // "總 N 頁"
    QLabel* currentPagePanel; // "第 N 頁"
    PageView* GmPreview1;

    void done(int result) override; // every way of closing saves the paper

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateNavigation();
    void setSizeFields(double height, double width, bool editable);
    // Sends the pages, in this order, to the printer chosen in `printer`.
    void printPages(const std::vector<int>& pages);
    void savePaper();
};
