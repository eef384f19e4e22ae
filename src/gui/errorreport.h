// The one place that shows an error no window handled: a database error or
// a failed number conversion ends the action in progress, the user sees its
// text in the standard error box, and the program carries on.
#pragma once

#include "core/errortext.h"

#include <QApplication>

class QWidget;

// The program's application object: delivers events like QApplication and
// reports an exception that escapes an event handler.
class ZelApplication : public QApplication {
    Q_OBJECT
public:
    ZelApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// When the data file can only be read, tells the user so and returns true:
// an action that would write calls it before the user types anything.
bool refusedAsReadOnly(QWidget* owner);

// Shows the standard error box ("ZelQuotation", critical) with the
// exception's text, owned by owner (or the active window when null).
void reportException(const std::exception& error, QWidget* owner);
