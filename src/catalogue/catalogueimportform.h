// "匯入項目": imports a price list (.xlsx or .csv) into the catalogue. Shows
// the first rows as read, lets the user choose the sheet or the encoding,
// which column holds each field and which row is the heading, lists the
// rows in error, and imports the good rows in one transaction, with one
// choice for the products the catalogue already has. The reading, the
// checks and the storing are catalogueimport's; the window only shows them.
#pragma once

#include "catalogue/catalogueimport.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTableWidget;

class TCatalogueImportForm : public QDialog {
    Q_OBJECT
public:
    // Reads the file with the remembered choices (or those its heading row
    // names). Throws PriceListError when the file cannot be read.
    TCatalogueImportForm(const QString& fileName, QWidget* owner = nullptr);

    // After OK: what the import did.
    const ImportSummary& summary() const { return summary_; }
    // The rows that would be imported and the rows in error, as shown.
    const ImportCheck& check() const { return check_; }

    QLabel* fileLabel;
    QComboBox* sheet;    // a workbook's sheets
    QComboBox* encoding; // a CSV file's encoding: 自動, UTF-8, Big5
    QCheckBox* headingCheck;
    QSpinBox* headingRow;
    QComboBox* fieldColumn[importFieldCount]; // "(不匯入)", then the columns
    QComboBox* duplicates;                    // 略過, 更新價格及單位, 照樣加入
    QTableWidget* preview;
    QListWidget* errorList;
    QLabel* status;
    QPushButton* importButton;
    QPushButton* cancelButton;
    QPushButton* helpButton;

    QAction* importAction; // F9
    QAction* cancelAction; // F12, Esc
    QAction* helpAction;   // F1

    void importActionExecute();

private:
    // Reads the file again (sheet or encoding changed); false when refused.
    bool readFile();
    void fillColumns();
    void applyMapping(const ImportMapping& mapping);
    ImportMapping mapping() const;
    // Checks the rows again and shows the errors and the counts.
    void recheck();
    TextEncoding chosenEncoding() const;

    QString fileName_;
    PriceListSheet sheet_;
    ImportCheck check_;
    ImportSummary summary_;
    bool filling_ = false; // the controls are being filled: no recheck yet
};
