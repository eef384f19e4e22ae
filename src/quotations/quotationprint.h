// The printed quotation: a page header on every page, an optional index of
// the top-level lines, the numbered item lines with wrapped descriptions and
// amounts, the total and net amount, the remark and a terms and signature
// block, laid out in millimetres on a page model. The layout reads only the
// quotation's document and its item tree; it needs no database and no window.
#pragma once

#include "quotations/quotationdocument.h"

#include <QString>

class ItemTree;
class ItemEntry;
class PageModel;
class QWidget;

// Lays the quotation out on the model's pages, from its current page on.
class QuotationLayout {
public:
    QuotationLayout(PageModel& canvas, const QuotationDocument& fields, const ItemTree& tree);

    // All of it, inside one update of the model.
    void printQuotation();

    void printPageHeader();
    void printColumnHeader();
    void printItemLine(const ItemEntry& entry, const QString& prefix, int number);
    void printTermsBlock();

    double y = 50; // the current height, millimetres from the top

    // Where the columns lie on this quotation, in millimetres. The figure
    // columns keep their usual right edges (130, 146, 168, 194) unless a
    // wider figure or unit needs more room, and then move left, so that no
    // text runs into its neighbour; descriptions wrap before the first figure.
    struct Columns {
        double descriptionLeft = 25; // item part; moved right by long numbers
        double descriptionRight = 0; // item lines wrap before this
        double headingRight = 0;     // headings, which print no figure on their line
        double indexRight = 0;       // index lines wrap before this
        double quantityRight = 130;
        double unitRight = 146;
        double priceRight = 168;
        double amountRight = 194;
    };
    const Columns& columns() const { return columns_; }
    // The page header's left block: "工程: " + title and "客戶: " + customer,
    // wrapped clear of the number and date at the right.
    const QStringList& headerLeftLines() const { return headerLeft_; }
    // Where the text under the page header starts: 50 and 58 (the item
    // part, below the column headings at 48) with a one-line title and
    // customer, lower by 6 mm for each further line of them.
    double plainTop() const { return plainTop_; }
    double itemTop() const { return itemTop_; }

private:
    void measure();
    void printIndex();
    void printIndexHeading(double afterWords);
    void printClosing();
    void itemPageBreak();  // new page with header and column headings, y = itemTop
    void plainPageBreak(); // new page with header, y = plainTop
    bool fits(int lines) const;
    // Before a block of wrapped lines: a new page when it does not fit here
    // but would on a fresh page starting at `freshTop`; a longer block starts
    // here (or on a new page when not one line fits) and continues.
    void startBlock(int lines, double freshTop, void (QuotationLayout::*pageBreak)());
    void setFont(double size, bool bold, bool underline = false);
    void textRight(double right, const QString& text);
    void textCentred(double top, const QString& text);

    PageModel& canvas_;
    const QuotationDocument& fields_;
    const ItemTree& tree_;
    int lineNumber_ = 1;
    Columns columns_;
    QStringList headerLeft_;
    QString dateText_;
    double plainTop_ = 50;
    double itemTop_ = 58;
};

// Lays the quotation out on a fresh page model.
void layOutQuotation(PageModel& pages, const QuotationDocument& fields, const ItemTree& tree);

// The editor's print: lays the quotation out in a print preview window owned
// by owner and shows it; the preview is gone when this returns.
void printQuotation(QWidget* owner, const QuotationDocument& fields, const ItemTree& tree);

// Lays the quotation out and writes it as a PDF file (A4, fonts embedded as
// subsets, searchable text), through a temporary file renamed into place. On
// failure returns false, leaves no file and puts the reason into *error.
bool writeQuotationPdf(const QuotationDocument& fields, const ItemTree& tree, const QString& fileName,
                       QString* error = nullptr);
