// "報價單表格": one quotation composed in full: number, customer, date,
// remark, project title, net amount and the tree of item lines, with the
// company line and print options of the printed quotation. The quotation
// list creates it, loads or numbers it, and writes the record after OK; the
// editor itself never commits or rolls back.
#pragma once

#include "core/db/database.h"
#include "core/db/schema.h"
#include "quotations/quotationdocument.h"

#include <QDateTime>
#include <QDialog>

#include <optional>

enum class EntryKind;
class ItemEntry;
class ItemTreeModel;
class CloseQuestion;
class QAction;
class QCheckBox;
class QDateTimeEdit;
class QEvent;
class QLabel;
class QLineEdit;
class QMimeData;
class QModelIndex;
class QPlainTextEdit;
class QPushButton;
class QTreeView;

// What the printed quotation takes from the editor besides its item tree:
// the texts as they stand and the print options.
struct QuotationSheet {
    QString id;
    QString customerName;
    dbReference<Customer> customer;
    QDateTime transDate;
    QString remark; // line breaks as shown (plain "\n")
    QString title;
    QString company;
    double total = 0;    // the sum of the top-level amounts
    double discount = 0; // the net amount; 0 when none or not a number
    bool menu = true;
    bool signature = true;
    bool main = true;
    bool sub = true;
};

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

    // For the print layout.
    QuotationSheet sheet() const;
    // The quotation as it stands on screen, saved or not; its net amount
    // only once checkedDocument has read it.
    QuotationDocument document() const;
    // The one check before saving (F9), sending (F10) and printing (F11): a
    // number, a line at least, a net amount that is a number
    // (checkQuotation). Reports the first that fails and puts the focus
    // there; none then.
    std::optional<QuotationDocument> checkedDocument();
    bool passesSaveChecks() { return checkedDocument().has_value(); }
    const ItemTreeModel& itemModel() const { return *items; }

    dbReference<Customer> chosenCustomer() const { return customer_; }

    // Header area.
    QLineEdit* id;       // letters forced to upper case
    QLineEdit* customer; // read-only: the chosen customer's name
    QPushButton* selectButton;
    QDateTimeEdit* transDate;
    QPlainTextEdit* remark;
    QLineEdit* company;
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
    QTreeView* itemTree;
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

    // Drag and drop in the tree: a drag carries the selected entry (nullptr
    // when none is selected); the drop moves it before the entry it is
    // dropped on and selects it. False when nothing moved.
    QMimeData* itemTreeStartDrag() const;
    bool itemTreeDragDrop(const QMimeData* data, const QModelIndex& target);

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QModelIndex selectedIndex() const;
    void selectIndex(const QModelIndex& index);
    void insertMarker(EntryKind kind);
    void showTotal();
    void readSettings();
    void writeSettings();
    TreeColumnWidth columnWidths() const;
    QuotationConfig printOptions() const;
    // Enter in the net amount: rewritten with two decimals, on to the title.
    void discountEntered();
    bool readDiscount(double& value, bool report);

    dbReference<Customer> customer_;
    CloseQuestion* closeQuestion_ = nullptr;
};
