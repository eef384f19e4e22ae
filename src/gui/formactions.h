// What every window builds the same way: named actions with their function
// keys, the buttons that show them, and the text conventions of edit fields.
#pragma once

#include "core/blanks.h"
#include "core/linebreaks.h"

#include <QKeySequence>
#include <QString>

class QAction;
class QComboBox;
class QEvent;
class QPushButton;
class QWidget;

// An action of the window: its caption, key (active anywhere in the window)
// and hint. The window owns it. The first action also makes Enter press the
// window's focused button. Esc is bound with bindEscape.
QAction* addFormAction(QWidget* form, const QString& caption, const QKeySequence& key, const QString& hint = QString());

// Esc fires the action when the key reaches the window: not when a part of
// the window takes it first, as an open drop-down list does to close itself.
// One Esc action per window; a later one replaces it.
void bindEscape(QWidget* window, QAction* action);

// A button that shows the action's caption and hint, fires it, and follows
// its enabled state. It is never the dialog's default button, so Enter in a
// field does not press it.
QPushButton* actionButton(QAction* action, QWidget* parent);

// A press of Return or of the keypad's Enter.
bool isEnterKey(const QEvent* event);

// A list of names the user typed (categories, units) takes the width of some
// twenty characters whatever its entries: a long name is cut in the closed
// list instead of widening the window beyond the screen.
void keepListNarrow(QComboBox& list);
