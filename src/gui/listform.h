// TListForm: the skeleton of every list window (products, customers,
// quotations): the seven actions with their keys and their button bar, the
// search bar, the grid, selection mode, Enter in the fields and on the grid,
// and the category filter after the editor.
//
// How a list window is built on it:
//  1. Derive from TListForm and pass the window's caption (and, where it
//     differs, the print action's hint) to its constructor. The base makes
//     insertAction (F2), updateAction (F3), deleteAction (F4), exportAction
//     (F5), printAction (F11), helpAction (F1) and closeAction (F12), the
//     action bar `actionPanel` with one button each (the close button is
//     actionCloseButton; a window may keep its own name for it), the empty
//     search bar `Panel2` and the `grid`, laid out top to bottom.
//  2. In the derived constructor: give the grid its heading and column
//     widths, put the filter fields on Panel2 (with a layout of its own),
//     name the fields whose Enter runs the search with searchOnEnter(), then
//     fill the category filter (if the list has one) and run the first search.
//  3. Override search() (it rebuilds the grid from the filter) and the
//     action functions. The base calls insertActionExecute(),
//     updateActionExecute(), deleteActionExecute(), exportActionExecute()
//     and printActionExecute() only in maintenance mode; help and close
//     work in both modes. helpActionExecute() opens the help page given to
//     the constructor; closeActionExecute() closes with Cancel.
//  4. Selection mode: the opener hides actionPanel before showing the window.
//     Enter or a double-click on a data row then closes the window with OK
//     and the opener reads selectedOid(); in maintenance mode they run the
//     change action.
//  5. After an editor closes, editorClosed() does the common ending: the
//     stored record searched again, selected and committed, the open
//     transaction rolled back, and the category filter listed again from the
//     table, staying on the same category record.
#pragma once

#include "core/db/database.h"
#include "core/gridtable.h"
#include "core/stores/lookupstore.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

class QAction;
class QComboBox;
class QEvent;
class QPushButton;
class QWidget;
class StringGrid;

class TListForm : public QDialog {
    Q_OBJECT
public:
    // A large list gives its memory back to the system as the window goes.
    ~TListForm() override;

    // Rebuilds the grid from the filter fields.
    virtual void search() = 0;

    // Selection mode: the opener hid actionPanel before showing the window.
    bool selectionMode() const;
    // The record of the top selected data row; 0 when none is selected.
    oid_t selectedOid() const;

    QWidget* actionPanel;
    QPushButton* insertButton;
    QPushButton* updateButton;
    QPushButton* deleteButton;
    QPushButton* exportButton;
    QPushButton* printButton;
    QPushButton* helpButton;
    QPushButton* actionCloseButton; // the last button of the action bar

    QWidget* Panel2;  // the search bar; the window lays out its fields
    StringGrid* grid; // row 0 the heading, column 0 the hidden record identifier

    QAction* insertAction; // F2
    QAction* updateAction; // F3
    QAction* deleteAction; // F4
    QAction* exportAction; // F5
    QAction* printAction;  // F11
    QAction* helpAction;   // F1
    QAction* closeAction;  // F12

    virtual void insertActionExecute() {}
    virtual void updateActionExecute() {}
    virtual void deleteActionExecute() {}
    virtual void exportActionExecute() {}
    virtual void printActionExecute() {}
    virtual void helpActionExecute();
    virtual void closeActionExecute();

protected:
    TListForm(QWidget* owner, const QString& caption, const QString& helpPage,
              const QString& printHint = QStringLiteral("列印資料"));

    // Enter in these fields is swallowed and runs the search.
    void searchOnEnter(std::initializer_list<QWidget*> fields);
    // Double-click or Enter on a data row: the change action in maintenance
    // mode; in selection mode the window closes with OK.
    virtual void gridRowChosen();

    // Fills the grid with the rows of a search (the old rows are freed
    // before the new ones are read) and selects the first; the heading is a
    // fixed row only while there are data rows. True when some row was found.
    bool fillGrid(const std::function<void(GridTable&)>& fill);
    // Selects the grid row of the record; false when it is not listed.
    bool selectRecordRow(oid_t id);
    // After a record was removed: searches again and keeps the selection
    // where the removed row was (the row above when it was the last).
    void searchAfterRemoval(int removedRow);

    // The category filter: "所有", then the categories in position order,
    // each entry carrying its record's identifier ("所有" carries 0). The
    // window owns the combo box and gives the stored categories.
    void useCategoryFilter(QComboBox* filter);
    virtual NamedRecords storedCategories() const { return {}; }
    // The category record the filter shows; 0 for "所有".
    oid_t filterCategory() const;
    // Lists the categories again from the table and stays on the record the
    // filter showed; "所有" when that record is gone. True when the filter
    // now shows another entry than before.
    bool refillCategoryFilter();
    // What follows an editor: with a stored record (not 0) the list is
    // searched again, the record selected and the change committed; then the
    // open transaction is rolled back (after Cancel this discards what the
    // editor left pending). Either way the filter lists the stored
    // categories, staying on its record; after Cancel the grid is searched
    // again only when that record is gone.
    void editorClosed(oid_t stored);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString helpPage_;
    QComboBox* categoryFilter_ = nullptr;
    std::vector<QObject*> searchFields_;
};
