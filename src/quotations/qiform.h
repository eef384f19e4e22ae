// "報價項目": one item line of a quotation (description, unit, price and
// quantity), typed or taken from a product chosen in the product list. The
// quotation editor prefills it, shows it and on OK reads its fields into a
// line; the dialog itself writes nothing.
#pragma once

#include "core/db/schema.h"

#include <QDialog>

class CloseQuestion;
class QAction;
class QEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QShowEvent;
class TProductListForm;

class TQIForm : public QDialog {
    Q_OBJECT
public:
    explicit TQIForm(QWidget* owner = nullptr);

    // The product list F5 shows, in selection mode; created and owned by the
    // caller, set before the dialog is shown. Without one F5 does nothing.
    TProductListForm* productList = nullptr;

    // Description, unit and price from the product. While the dialog is
    // showing (a choice through F5) the quantity also starts again at "1" and
    // the cursor goes to the price when it is "0", else to the quantity.
    // False, changing nothing, for the null reference or a product gone.
    bool fillFromProduct(dbReference<Product> product);

    // The line the fields describe after OK: price and quantity read as the
    // check read them, description (line breaks as stored) and unit as typed.
    QuotationItem line() const;

    QLabel* descriptionLabel;
    QPlainTextEdit* description; // Enter inserts a line break
    QLabel* unitLabel;
    QLineEdit* unit;
    QLabel* priceLabel;
    QLineEdit* price;
    QLabel* quantityLabel;
    QLineEdit* quantity;
    QPushButton* saveButton;
    QPushButton* selectProductButton;
    QPushButton* cancelButton;
    QPushButton* helpButton;

    QAction* saveAction;   // F9
    QAction* selectAction; // F5
    QAction* cancelAction; // F12
    QAction* helpAction;   // F1: the dialog's help page

    void saveActionExecute();
    void selectActionExecute();
    void cancelActionExecute();
    void helpActionExecute();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CloseQuestion* closeQuestion_ = nullptr;
};
