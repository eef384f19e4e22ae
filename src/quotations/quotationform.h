// "報價單表格": one quotation composed in full: number, customer, date,
// remark, project title, net amount and the tree of item lines, with the
// company line and print options of the printed quotation. The quotation
// list creates it, loads or numbers it, and writes the record after OK; the
// editor itself never commits or rolls back.
#pragma once

#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/quotationstatus.h"
#include "quotations/itemtreeview.h"
#include "quotations/quotationdocument.h"

#include <QDialog>

#include <optional>

enum class EntryKind;
class ItemEntry;
class ItemTreeModel;
class CloseQuestion;
class QAction;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QEvent;
class QLabel;
class QLayout;
class QLineEdit;
class QModelIndex;
class QPlainTextEdit;
class QPushButton;

class TQuotationForm : public QDialog {
    Q_OBJECT
public:
    // Builds the window for a new quotation dated now, reads the column
    // widths and print options or inserts their first records (left to the
    // caller's transaction).
    explicit TQuotationForm(QWidget* owner = nullptr);
    ~TQuotationForm() override;

    // Shows a stored quotation; taking over a former one is then not offered.
    void loadQuotation(const Quotation& record);
    // Copies the window's contents into the record and writes its lines anew
    // (the old line records deleted). The caller inserts or updates the
    // record and commits.
    void storeQuotation(Quotation& record) const;
    // The quotation number as typed, and a proposed one for a new quotation.
    QString number() const;
    void setNumber(const QString& number);
    // Replaces the lines, remark and title by those of a former quotation;
    // number, customer, date and net amount stay.
    void takeOver(const Quotation& record);

    // The quotation as it stands on screen, saved or not; a net amount that
    // is no number is 0 here and refused by checkedDocument.
    QuotationDocument document() const;
    // The one check before saving (F9), sending (F10) and printing (F11): a
    // number, a line at least, a net amount that is a number
    // (checkQuotation). Reports the first that fails and puts the focus
    // there; none then.
    std::optional<QuotationDocument> checkedDocument();
    bool passesSaveChecks() { return checkedDocument().has_value(); }

    dbReference<Customer> chosenCustomer() const { return customer_; }
    QuotationStatus chosenStatus() const;
    dbDateTime statusDate() const { return statusDate_; }

    // Header area.
    QLineEdit* id;       // letters forced to upper case
    QLineEdit* customer; // read-only: the chosen customer's name
    QPushButton* selectButton;
    QDateTimeEdit* transDate;
    QPlainTextEdit* remark;
    QLineEdit* company;
    QComboBox* status;     // 未發出, 已發出, 已接納, 不成功; a change dates it today
    QLabel* statusChanged; // the day the status last changed
    // Item area.
    QLineEdit* title;
    QPushButton* addRootButton;
    QPushButton* insertItemButton;
    QPushButton* BitBtn1; // adds a blank line
    QPushButton* deleteItemButton;
    QPushButton* updateButton;
    QPushButton* expandButton;
    QPushButton* collapseButton;
    QPushButton* newPageButton;
    QLineEdit* totalAmount;
    QLineEdit* discount;
    ItemTreeView* itemTree;
    ItemTreeModel* items;
    // Bottom area.
    QPushButton* poPrint;
    QPushButton* mailButton;
    QPushButton* helpButton;
    QPushButton* loadPackage;
    QCheckBox* menu;
    QCheckBox* signature;
    QCheckBox* main;
    QCheckBox* sub;
    QPushButton* saveButton;
    QPushButton* cancelButton;
    // Not shown: the print layout wraps descriptions in it.
    QPlainTextEdit* description;

    QAction* helpAction;     // F1
    QAction* addRootAction;  // F2
    QAction* addChildAction; // F3
    QAction* addBlankAction; // F4
    QAction* deleteAction;   // F5
    QAction* updateAction;   // F6
    QAction* expandAction;   // F7
    QAction* collapseAction; // F8
    QAction* saveAction;     // F9
    QAction* mailAction;     // F10: the quotation as it stands, as a PDF in an e-mail
    QAction* printAction;    // F11
    QAction* cancelAction;   // F12

    void helpActionExecute();
    void addRootActionExecute();
    void addChildActionExecute();
    void addBlankActionExecute();
    void deleteActionExecute();
    void updateActionExecute();
    void expandActionExecute();
    void collapseActionExecute();
    void saveActionExecute();
    void printActionExecute();
    void mailActionExecute();
    void cancelActionExecute();
    void newPageButtonClick();
    void selectButtonClick();
    void loadPackageClick();
    void itemTreeDoubleClick();

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createActions();
    QLayout* createHeaderArea();
    QLayout* createItemArea();
    QWidget* createItemTree();
    QLayout* createBottomArea();
    void setUpKeyboard();
    QLabel* label(const char* text, QWidget* buddy);

    QModelIndex selectedIndex() const;
    void selectIndex(const QModelIndex& index);
    void insertMarker(EntryKind kind);
    void showTotal();
    void readSettings();
    void writeSettings();
    QuotationConfig printOptions() const;
    // Enter in the net amount: rewritten with two decimals, on to the title.
    void discountEntered();
    bool readDiscount(double& value, bool report);

    // Shows the status and the day it changed.
    void showStatus(QuotationStatus status, dbDateTime changed);
    void statusChosen();

    dbReference<Customer> customer_;
    dbDateTime statusDate_;
    QuotationStatus shownStatus_ = QuotationStatus::New;
    CloseQuestion* closeQuestion_ = nullptr;
};
