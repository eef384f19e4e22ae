// "項目列表": the catalogue as a grid, one row per product, filtered by
// category and by part of the description. Adds, changes, deletes and
// reorders products through the product editor; with its action bar hidden
// it lets a caller choose one product (double-click), whose identifier the
// caller reads from column 0 of the selected row.
#pragma once

#include "core/db/database.h"
#include "core/db/schema.h"
#include "gui/listform.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QShowEvent;

class TProductListForm : public TListForm {
    Q_OBJECT
public:
    // Builds the heading row, fills the category filter with "所有" and the
    // categories, selects "所有" and runs the search.
    explicit TProductListForm(QWidget* owner = nullptr);

    // Rebuilds the grid from the filter and selects its first data row;
    // commits when it found products. Callers in selection mode call it after
    // choosing a filter entry.
    void searchProducts();
    void search() override { searchProducts(); }

    // The product of the top selected data row (null when none is selected).
    dbReference<Product> selectedProduct() const { return dbReference<Product>(selectedOid()); }

    QPushButton* BitBtn1; // the action bar's close button
    QPushButton* importButton;
    QAction* importAction; // "匯入 F6": a price list from a spreadsheet

    QLabel* categoryLabel;
    QComboBox* category; // "所有", then the categories in position order
    QLabel* nameLabel;
    QLineEdit* name; // part of the description; Enter searches
    QPushButton* searchButton;
    QPushButton* moveUp;
    QPushButton* moveDown;
    QPushButton* closeButton; // shown only in selection mode

    // Columns: ID (hidden), 類別, 項目, 單位, 價格.

    void insertActionExecute() override;
    void updateActionExecute() override;
    void deleteActionExecute() override;
    void exportActionExecute() override;
    void printActionExecute() override;
    // Asks for a .xlsx or .csv file and imports it through the import
    // window; afterwards the list shows every product, the new ones with them.
    void importActionExecute();
    void moveUpClick();
    void moveDownClick();

protected:
    void showEvent(QShowEvent* event) override;
    NamedRecords storedCategories() const override;

private:
    void updateMoveButtons();
    // Exchanges the positions of the products in rows r and r + step, and the
    // two rows of the grid with them.
    void moveRow(int step);
};
