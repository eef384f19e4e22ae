// "客戶表格": enters or changes one customer and keeps the customer
// categories (add, rename, delete, reorder). The customer list writes the
// customer; this window validates, holds the values and fills the record.
#pragma once

#include "core/db/database.h"
#include "core/db/schema.h"

#include <QDialog>

class CloseQuestion;
class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QEvent;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TCustomerForm : public QDialog {
    Q_OBJECT
public:
    // Fills `category` in position order with nothing selected, and shows
    // today's date in `lastUpdate`.
    explicit TCustomerForm(QWidget* owner = nullptr);

    // Shows a stored customer: its category, texts, mark and last change.
    void loadCustomer(const Customer& customer);
    // Copies the entered values into the record and stamps lastUpdate with
    // the current time. Meant for after a successful save; returns false and
    // leaves the record alone if no category is selected.
    bool storeCustomer(Customer& customer) const;
    // The e-mail address as the record will hold it.
    QString emailAddress() const;

    // Selects the entry of the category record; false when it is not listed.
    bool selectCategory(dbReference<CustomerCategory> ref);
    // The category record behind the selected entry (null when none).
    dbReference<CustomerCategory> selectedCategory() const;

    // Set once the customer category table was changed here; the caller
    // rebuilds its category filter.
    bool categoriesChanged = false;

    QComboBox* category; // each entry's data: its record's identifier (qlonglong)
    QLineEdit* name;
    QPlainTextEdit* address;
    QLineEdit* telephone;
    QLineEdit* fax;
    QLineEdit* email;
    QPushButton* mailButton;
    QCheckBox* removed;
    QLineEdit* website;
    QPushButton* websiteButton;
    QPlainTextEdit* remark;
    QDateEdit* lastUpdate; // display only: saving stamps the current time
    QPushButton* addCat;
    QPushButton* editCat;
    QPushButton* deleteCat;
    QPushButton* catPos;
    QPushButton* uSave;
    QPushButton* uCancel;
    QPushButton* helpButton;

    QAction* saveAction;   // F9: validate, then close with OK
    QAction* cancelAction; // F12: close with Cancel
    QAction* helpAction;   // F1: the help page

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void saveActionExecute();
    void cancelActionExecute();
    void helpActionExecute();
    void addCatClick();
    void editCatClick();
    void deleteCatClick();
    void catPosClick();
    void mailButtonClick();
    void websiteButtonClick();

    CloseQuestion* closeQuestion_ = nullptr;
};
