// "報價單列表": the quotations of a date range, newest first, narrowed by
// number, customer name or project title, each with its amount. Adds,
// changes and deletes quotations through the quotation editor and writes
// them; with its action bar hidden it lets the editor choose a former
// quotation, whose identifier the caller reads from column 0.
#pragma once

#include "core/db/schema.h"
#include "gui/listform.h"

class QComboBox;
class QDateEdit;
class QLineEdit;

class TQuotationListForm : public TListForm {
    Q_OBJECT
public:
    // Builds the heading row, sets the range to the last 30 days up to today
    // and runs the search.
    explicit TQuotationListForm(QWidget* owner = nullptr);

    // Rebuilds the grid from the range and the first search text that is
    // not blank, selects the first data row, and commits.
    void searchQuotations();
    void search() override { searchQuotations(); }

    // The quotation of the top selected data row (null when none is selected).
    dbReference<Quotation> selectedQuotation() const { return dbReference<Quotation>(selectedOid()); }

    QPushButton* closeButton; // the action bar's last button
    QPushButton* mailButton;  // F10, after the print button

    QDateEdit* fromDate;
    QDateEdit* toDate;
    QLineEdit* id;       // upper case; Enter searches
    QLineEdit* customer; // upper case; Enter searches
    QLineEdit* title;    // upper case; Enter searches
    QComboBox* status;   // "所有", then the four statuses; choosing one searches
    QPushButton* searchButton;

    // Columns of grid: ID (hidden), 日期, 編號, 客戶名稱, 工程主題, 狀態, 總金額.

    void insertActionExecute() override;
    void updateActionExecute() override;
    void deleteActionExecute() override;
    void exportActionExecute() override;
    void printActionExecute() override;

    QAction* mailAction; // F10: the selected quotation as a PDF in an e-mail; once sent it is 已發出
    void mailActionExecute();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The e-mail action needs a selected quotation, outside selection mode.
    void updateMailAction();
};
