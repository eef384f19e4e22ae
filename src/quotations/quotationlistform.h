// "報價單列表": the quotations of a date range, newest first, narrowed by
// number, customer name or project title, each with its amount. Adds,
// changes and deletes quotations through the quotation editor and writes
// them; with its action bar hidden it lets the editor choose a former
// quotation, whose identifier the caller reads from column 0.
#pragma once

#include "core/db/database.h"
#include "core/schema.h"

#include <QDialog>

class QAction;
class QDateEdit;
class QEvent;
class QLineEdit;
class QPushButton;
class QShowEvent;
class StringGrid;

class TQuotationListForm : public QDialog {
    Q_OBJECT
public:
    // Builds the heading row, sets the range to the last 30 days up to today
    // and runs the search.
    explicit TQuotationListForm(QWidget* owner = nullptr);

    // Rebuilds the grid from the range and the first search text that is
    // not blank, selects the first data row, and commits.
    void searchQuotations();

    // Selection mode: the opener hid actionPanel before showing the window.
    bool selectionMode() const;
    // The quotation of the top selected data row (null when none is selected).
    dbReference<Quotation> selectedQuotation() const;

    QWidget* actionPanel;
    QPushButton* insertButton;
    QPushButton* updateButton;
    QPushButton* deleteButton;
    QPushButton* exportButton;
    QPushButton* printButton;
    QPushButton* helpButton;
    QPushButton* closeButton;

    QWidget* Panel2;
    QDateEdit* fromDate;
    QDateEdit* toDate;
    QLineEdit* id;       // upper case; Enter searches
    QLineEdit* customer; // upper case; Enter searches
    QLineEdit* title;    // upper case; Enter searches
    QPushButton* searchButton;

    // Columns: ID (hidden), 日期, 編號, 客戶名稱, 工程主題, 總金額.
    StringGrid* grid;

    QAction* insertAction; // F2
    QAction* updateAction; // F3
    QAction* deleteAction; // F4
    QAction* exportAction; // F5
    QAction* printAction;  // F11
    QAction* closeAction;  // F12
    QAction* helpAction;   // F1

    void insertActionExecute();
    void updateActionExecute();
    void deleteActionExecute();
    void exportActionExecute();
    void printActionExecute();
    void closeActionExecute();
    void helpActionExecute();
    // A double-click on a data cell: change (maintenance) or choose (selection).
    void gridDoubleClick(int column, int row);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectQuotationRow(dbReference<Quotation> quotation);
    void gridRowChosen();
};
