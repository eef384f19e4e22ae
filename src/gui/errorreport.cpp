#include "gui/errorreport.h"

#include "core/db/database.h"
#include "gui/dialogs.h"
#include "gui/seams.h"

#include <QMessageBox>

ZelApplication::ZelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ZelApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        // The action that raised it has ended; what it wrote to the database
        // stays in the open transaction until the next commit or roll back.
        reportException(error, nullptr);
    }
    return false;
}

bool refusedAsReadOnly(QWidget* owner) {
    if (!mainDatabase.isReadOnly())
        return false;
    showInfo(readOnlyMessage(), owner);
    return true;
}

void reportException(const std::exception& error, QWidget* owner) {
    if (!owner)
        owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("ZelQuotation"), exceptionText(error), QMessageBox::Ok,
                    owner);
    // The text may quote what the user typed ("'<12>' is not a valid ...").
    box.setTextFormat(Qt::PlainText);
    execModal(box);
}
