#include "core/errorreport.h"

#include "core/db/database.h"
#include "core/formatting.h"
#include "core/seams.h"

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

QString exceptionText(const std::exception& error) {
    if (const auto* db = dynamic_cast<const dbException*>(&error)) {
        if (!db->getMessage().isEmpty())
            return db->getMessage();
        const QString what = QString::fromUtf8(db->what());
        return what.isEmpty() ? QStringLiteral("Database error %1").arg(db->getErrCode()) : what;
    }
    if (const auto* number = dynamic_cast<const NumberConversionError*>(&error))
        return number->message();
    return QString::fromUtf8(error.what());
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
