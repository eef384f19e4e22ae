// "客戶列表": the customers, newest change first, filtered by category and by
// parts of the name, remark and e-mail address, each row with its number of
// quotations. Adds, changes and deletes customers through the customer
// editor; with its action bar hidden it lets a caller choose one customer.
#pragma once

#include "core/db/database.h"
#include "core/schema.h"

#include <QDialog>

class QAction;
class QComboBox;
class QEvent;
class QLineEdit;
class QPushButton;
class QWidget;
class StringGrid;

class TCustomerListForm : public QDialog {
    Q_OBJECT
public:
    // Builds the heading row, fills the category filter, selects "所有" and
    // runs the search.
    explicit TCustomerListForm(QWidget* owner = nullptr);

    // Rebuilds the grid from the filter controls; selects the first data row
    // and makes the heading a fixed row when a customer was found. Neither
    // commits nor rolls back.
    void searchCustomers();

    // Selection mode: the caller hides actionPanel before showing the window.
    bool selectionMode() const;
    // The customer of the top selected data row (null when none is selected).
    dbReference<Customer> selectedCustomer() const;

    QWidget* actionPanel;
    QPushButton* insertButton;
    QPushButton* updateButton;
    QPushButton* deleteButton;
    QPushButton* exportButton;
    QPushButton* printButton;
    QPushButton* helpButton;
    QPushButton* closeButton;

    QWidget* Panel2;
    QComboBox* category; // "所有", then the customer categories in position order
    QLineEdit* name;
    QLineEdit* email;
    QLineEdit* remark;
    QPushButton* searchButton;
    QPushButton* clearButton;

    // Columns: ID (hidden), 類別, 名稱, 電話, 電郵, 報價.
    StringGrid* grid;

    QAction* insertAction; // F2
    QAction* updateAction; // F3
    QAction* deleteAction; // F4
    QAction* exportAction; // F5
    QAction* printAction;  // F11
    QAction* helpAction;   // F1
    QAction* closeAction;  // F12

    void insertActionExecute();
    void updateActionExecute();
    void deleteActionExecute();
    void exportActionExecute();
    void printActionExecute();
    void helpActionExecute();
    void closeActionExecute();
    void clearButtonClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Refills the category filter after the editor changed the categories,
    // keeping the selected entry's index when it still exists, else "所有".
    // Does not search.
    void fillCategories();
    // After a cancelled editor changed the categories: refills the filter,
    // keeping the category it showed, and searches again only if that is gone.
    void refreshCategoriesAfterCancel();
    // Selects the grid row of the customer, else the first data row.
    void selectCustomerRow(dbReference<Customer> customer);
    // Double-click or Enter on a data row: change it, or choose it.
    void gridRowChosen();
};
