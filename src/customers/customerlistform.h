// "客戶列表": the customers, newest change first, filtered by category and by
// parts of the name, remark and e-mail address, each row with its number of
// quotations. Adds, changes and deletes customers through the customer
// editor; with its action bar hidden it lets a caller choose one customer.
#pragma once

#include "core/db/database.h"
#include "core/db/schema.h"
#include "gui/listform.h"

class QComboBox;
class QLineEdit;

class TCustomerListForm : public TListForm {
    Q_OBJECT
public:
    // Builds the heading row, fills the category filter, selects "所有" and
    // runs the search.
    explicit TCustomerListForm(QWidget* owner = nullptr);

    // Rebuilds the grid from the filter controls; selects the first data row
    // and makes the heading a fixed row when a customer was found. Neither
    // commits nor rolls back.
    void searchCustomers();
    void search() override { searchCustomers(); }

    // The customer of the top selected data row (null when none is selected).
    dbReference<Customer> selectedCustomer() const { return dbReference<Customer>(selectedOid()); }

    QPushButton* closeButton; // the action bar's close button

    QComboBox* category; // "所有", then the customer categories in position order
    QLineEdit* name;
    QLineEdit* email;
    QLineEdit* remark;
    QPushButton* searchButton;
    QPushButton* clearButton;

    // Columns: ID (hidden), 類別, 名稱, 電話, 電郵, 報價.

    void insertActionExecute() override;
    void updateActionExecute() override;
    void deleteActionExecute() override;
    void exportActionExecute() override;
    void printActionExecute() override;
    void clearButtonClick();

protected:
    NamedRecords storedCategories() const override;
};
