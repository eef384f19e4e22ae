// The one place that shows an error no window handled: a database error or
// a failed number conversion ends the action in progress, the user sees its
// text in the standard error box, and the program carries on.
#pragma once

#include <QApplication>

#include <exception>

class QWidget;

// The program's application object: delivers events like QApplication and
// reports an exception that escapes an event handler.
class ZelApplication : public QApplication {
    Q_OBJECT
public:
    ZelApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// "資料庫唯讀, 不能儲存任何更改.": the data file can only be read.
QString readOnlyMessage();
// When the data file can only be read, tells the user so and returns true:
// an action that would write calls it before the user types anything.
bool refusedAsReadOnly(QWidget* owner);

// What a failed system call on a file means, in Chinese, with the system's
// own English wording after it: "找不到該檔案或目錄 (No such file or directory)".
QString systemErrorText(int errnum);

// The text the error box shows for an exception: for a database error the
// meaning of SQLite's common failures in Chinese, its own text after it.
QString exceptionText(const std::exception& error);
// Shows the standard error box ("ZelQuotation", critical) with the
// exception's text, owned by owner (or the active window when null).
void reportException(const std::exception& error, QWidget* owner);
