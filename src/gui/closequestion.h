// The close question of the windows that hold typed data (the product,
// customer and quotation editors, the item dialog, the e-mail window): when
// anything was changed since the window was shown, its cancel key F12, Esc
// and the close box ask "放棄更改?" first. Yes closes with Cancel, No returns
// to the window; with nothing changed they close at once.
#pragma once

#include <QObject>
#include <QStringList>

class QAction;
class QDialog;
class QEvent;
class QWidget;

// What a window holds for the user as it stands: the texts of its edit
// fields, the entries and choice of its drop-down lists, its check boxes and
// dates, and the rows of its lists and trees, in a fixed order. Equal results
// mean nothing was changed. Hidden helpers and the windows it opens are not
// part of it, nor the parts left out (with what they hold).
QStringList heldData(const QWidget& window, const QList<const QWidget*>& leftOut = {});

class CloseQuestion : public QObject {
public:
    // Since when a change counts.
    enum class Since {
        // The first showing: an editor of one record that its opener shows
        // again after refusing it (a number or address already in use) still
        // holds everything typed since it opened.
        FirstShow,
        // Every showing: a dialog shown again for the next entry starts anew.
        EachShow,
    };
    // Watches the window (from now until it is shown). Esc fires
    // cancelAction, whose handler calls cancel(); the close box asks the
    // same question.
    CloseQuestion(QDialog* window, QAction* cancelAction, Since since = Since::FirstShow);

    // A part of the window whose changes are kept whatever happens to the
    // rest (settings stored when the window closes, say), and so need no
    // question. Call before the window is shown.
    void leaveOut(const QWidget* part);

    // True when the window holds anything other than when it was shown.
    bool changed() const;
    // Closes the window with Cancel unless something was changed and the
    // user answers No to "放棄更改?".
    void cancel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool mayDiscard();

    QDialog* window_;
    Since since_;
    QList<const QWidget*> leftOut_;
    bool shown_ = false;
    QStringList held_;
};
