// Part of every test executable: a dialog that opens through execModal while
// no ModalScript is installed fails the test at once and is answered as
// cancelled, instead of waiting for a person until the test times out.
#include "gui/seams.h"

#include <QCoreApplication>
#include <QDialog>
#include <QTest>

namespace {

int failUnscriptedDialog(QDialog& dialog) {
    const QString message = QStringLiteral("Unexpected dialog %1 \"%2\": no ModalScript is installed")
                                .arg(QString::fromLatin1(dialog.metaObject()->className()), dialog.windowTitle());
    QTest::qFail(qPrintable(message), __FILE__, __LINE__);
    return QDialog::Rejected;
}

void installUnscriptedDialogGuard() {
    setModalHandler(failUnscriptedDialog);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installUnscriptedDialogGuard)
