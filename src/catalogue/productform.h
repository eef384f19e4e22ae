// The product editor: enters or changes one product (description, category,
// unit, price) and keeps the category and unit tables (add, rename, delete,
// reorder). It validates and holds the values; the product list writes them.
#pragma once

#include "core/db/database.h"
#include "core/db/schema.h"

#include <QDialog>

class CloseQuestion;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TProductForm : public QDialog {
    Q_OBJECT
public:
    // Fills both lists in position order and selects their first entries.
    explicit TProductForm(QWidget* owner = nullptr);

    // Shows an existing product: its category, unit, description and price.
    void loadProduct(const Product& product);
    // After OK: copies the entered category, description, unit and price into
    // the record (position is the caller's). False only when the window holds
    // no valid entry, which a closed-with-OK window never does.
    bool storeProduct(Product& product) const;

    // True once the category table was changed here (add, rename, delete,
    // reorder); the caller then refreshes its own category filter.
    bool categoriesChanged = false;

    QComboBox* category; // entries in position order, each carrying its record's oid
    QComboBox* unit;
    QLineEdit* price;
    QPlainTextEdit* name; // line breaks stored as CR LF
    QLabel* categoryLabel;
    QLabel* unitLabel;
    QLabel* priceLabel;
    QLabel* nameLabel;
    QPushButton* saveButton;
    QPushButton* uCancel;
    QPushButton* helpButton;
    QPushButton* addCat;
    QPushButton* deleteCat;
    QPushButton* editCat;
    QPushButton* catPos;
    QPushButton* addUnit;
    QPushButton* deleteUnit;
    QPushButton* editUnit;
    QPushButton* unitPos;
    QAction* saveAction;   // F9: validate, then close with OK
    QAction* cancelAction; // F12: close with Cancel
    QAction* helpAction;   // F1: the help page item.htm

    void addCatClick();
    void deleteCatClick();
    void editCatClick();
    void catPosClick();
    void addUnitClick();
    void deleteUnitClick();
    void editUnitClick();
    void unitPosClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void saveActionExecute();
    void cancelActionExecute();
    void helpActionExecute();

    CloseQuestion* closeQuestion_ = nullptr;
    // The price loadProduct showed, and its text.
    double loadedPrice_ = 0;
    QString loadedPriceText_;
    // After a roll back: the tables may have lost inserts, renames and
    // deletions, so both lists are listed again from them.
    void reloadLists();
};
