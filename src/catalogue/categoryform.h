// The position ordering dialog: the caller lists the entries of a small lookup
// table (identifier and name) in their current order, the user moves rows up
// and down, and after OK the caller renumbers the records in the new order.
#pragma once

#include "core/db/database.h"
#include "gui/dialogs.h"
#include "gui/lookuptable.h"
#include "gui/seams.h"
#include "gui/stringgrid.h"

#include <QStringList>
#include <QVector>

class QAction;
class QLabel;
class QPushButton;

class TCategoryForm : public CentredDialog {
    Q_OBJECT
public:
    explicit TCategoryForm(QWidget* owner = nullptr);

    // Appends one entry below the last: the record's identifier and its name.
    void addRow(oid_t id, const QString& name);
    int entryCount() const;
    // The entries in their current order (after OK: the new order).
    QVector<oid_t> orderedIds() const;
    QStringList orderedNames() const;

    // Row 0 is the heading, rows 1 .. n the entries; column 0 (hidden) holds
    // each entry's identifier, column 1 its name.
    StringGrid* grid;
    QLabel* positionLabel;
    QPushButton* moveUp;
    QPushButton* moveDown;
    QPushButton* uSave;
    QPushButton* uCancel;
    QAction* saveAction;       // F8: OK only when the order was changed
    QAction* cancelAction;     // F12
    bool orderChanged = false; // set by the first move, never reset

    void moveUpClick();
    void moveDownClick();

private:
    void saveActionExecute();
    void cancelActionExecute();
    void moveSelected(int step);
};

// Lets the user reorder a lookup table with the ordering dialog. After OK the
// records are renumbered 1 .. n in the new order (left pending) and `list`
// shows that order with its record still selected; after Cancel nothing
// changes. True after OK.
template <class T> bool reorderLookupTable(QWidget* owner, QComboBox& list, zelvoDatabase& db = mainDatabase) {
    TCategoryForm form(owner);
    for (const auto& [id, name] : LookupStore<T>(db).records())
        form.addRow(id, name);
    if (execModal(form) != QDialog::Accepted)
        return false;
    LookupTable<T>::reorder(form.orderedIds(), list, db);
    return true;
}
