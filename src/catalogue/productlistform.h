// "項目列表": the catalogue as a grid, one row per product, filtered by
// category and by part of the description. Adds, changes, deletes and
// reorders products through the product editor; with its action bar hidden
// it lets a caller choose one product (double-click), whose identifier the
// caller reads from column 0 of the selected row.
#pragma once

#include "core/db/database.h"
#include "core/schema.h"

#include <QDialog>

class QAction;
class QComboBox;
class QEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class StringGrid;

class TProductListForm : public QDialog {
    Q_OBJECT
public:
    // Builds the heading row, fills the category filter with "所有" and the
    // categories, selects "所有" and runs the search.
    explicit TProductListForm(QWidget* owner = nullptr);

    // Rebuilds the grid from the filter and selects its first data row;
    // commits when it found products. Callers in selection mode call it after
    // choosing a filter entry.
    void searchProducts();

    // Lists "所有" and the categories again, keeping the selected index when
    // it still exists, else "所有". Does not search.
    void rebuildCategoryFilter();

    // Selection mode: the opener hid actionPanel before showing the window.
    bool selectionMode() const;
    // The product of the top selected data row (null when none is selected).
    dbReference<Product> selectedProduct() const;

    QWidget* actionPanel;
    QPushButton* insertButton;
    QPushButton* updateButton;
    QPushButton* deleteButton;
    QPushButton* exportButton;
    QPushButton* printButton;
    QPushButton* helpButton;
    QPushButton* BitBtn1; // closes, as closeAction

    QWidget* Panel2;
    QLabel* categoryLabel;
    QComboBox* category; // "所有", then the categories in position order
    QLabel* nameLabel;
    QLineEdit* name; // part of the description; Enter searches
    QPushButton* searchButton;
    QPushButton* moveUp;
    QPushButton* moveDown;
    QPushButton* closeButton; // shown only in selection mode

    // Columns: ID (hidden), 類別, 項目, 單位, 價格.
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
    void moveUpClick();
    void moveDownClick();
    // A double-click on a data cell: change (maintenance) or choose (selection).
    void gridDoubleClick(int column, int row);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateMoveButtons();
    // After Cancel in the product editor: roll back, and list the categories
    // again when the editor changed them.
    void editorCancelled(bool categoriesChanged);
    // Exchanges the positions of the products in rows r and r + step, and the
    // two rows of the grid with them.
    void moveRow(int step);
    // Selects the row of the product, when it is listed.
    void selectProductRow(oid_t product);
};
