/*
 * Holds the desktop implementations of the seams (the shell's open, file dialogs, the printer
 * list) and the modal handler, each in a function-local static created on first use, so they may
 * be asked for in any order. The accessors hand out whatever is installed; the setters swap in a
 * replacement and return the previous one for a test to restore. execModal runs the installed
 * handler or, when it is empty, the dialog's own exec. openHelpPage resolves the page's file,
 * opens it through the installed shell and reports failure in the active window.
 */
#include "gui/seams.h"

#include "core/seamslot.h"
#include "core/startfolder.h"
#include "gui/dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {

ModalHandler& modalHandler() {
    // Starts empty, so execModal falls back to exec until a handler is installed.
    static ModalHandler handler;
    return handler;
}

class DesktopShell final : public Shell {
public:
    bool open(const QString& pathOrUrl) override {
        // "http:", "mailto:" and the like are URLs; everything else is a path.
        static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
        if (scheme.match(pathOrUrl).hasMatch())
            return QDesktopServices::openUrl(QUrl(pathOrUrl));
        // fromLocalFile turns the path into a file URL for the desktop to open.
        return QDesktopServices::openUrl(QUrl::fromLocalFile(pathOrUrl));
    }
};

class DialogFileChooser final : public FileChooser {
public:
    QString openFileName(QWidget* owner, const QString& caption, const QString& folder,
                         const QString& filter) override {
        return QFileDialog::getOpenFileName(owner, caption, folder, filter);
    }
    QStringList openFileNames(QWidget* owner, const QString& caption, const QString& folder,
                              const QString& filter) override {
        return QFileDialog::getOpenFileNames(owner, caption, folder, filter);
    }
    QString openAnyFileName(QWidget* owner, const QString& caption, const QString& folder,
                            const QString& filter) override {
        QFileDialog dialog(owner, caption, folder, filter);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // AnyFile accepts a name that does not exist, which the static getOpenFileName does not.
        dialog.setFileMode(QFileDialog::AnyFile);
        // A desktop's own open dialog may still insist on an existing file.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        if (dialog.exec() != QDialog::Accepted)
            return {};
        // value(0) gives an empty string when no file was selected, the same as Cancel.
        return dialog.selectedFiles().value(0);
    }
    QString saveFileName(QWidget* owner, const QString& caption, const QString& fileName,
                         const QString& filter) override {
        // Every caller asks before replacing a file, in the program's own words.
        return QFileDialog::getSaveFileName(owner, caption, fileName, filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    }
};

class SystemPrinters final : public Printers {
public:
    QStringList names() override { return QPrinterInfo::availablePrinterNames(); }
    QString defaultName() override { return QPrinterInfo::defaultPrinterName(); }
};

SeamSlot<Shell, DesktopShell>& shellSlot() {
    static SeamSlot<Shell, DesktopShell> slot;
    return slot;
}
SeamSlot<FileChooser, DialogFileChooser>& fileChooserSlot() {
    static SeamSlot<FileChooser, DialogFileChooser> slot;
    return slot;
}
SeamSlot<Printers, SystemPrinters>& printersSlot() {
    static SeamSlot<Printers, SystemPrinters> slot;
    return slot;
}

} // namespace

int execModal(QDialog& dialog) {
    // Copied so that a handler may replace itself while it runs.
    if (ModalHandler handler = modalHandler())
        return handler(dialog);
    return dialog.exec();
}

ModalHandler setModalHandler(ModalHandler handler) {
    // After the swap the static holds the new handler and the parameter the old one, which is
    // returned.
    std::swap(modalHandler(), handler);
    return handler;
}

Shell& shell() {
    return shellSlot().get();
}
std::unique_ptr<Shell> setShell(std::unique_ptr<Shell> s) {
    return shellSlot().replace(std::move(s));
}

FileChooser& fileChooser() {
    return fileChooserSlot().get();
}
std::unique_ptr<FileChooser> setFileChooser(std::unique_ptr<FileChooser> f) {
    return fileChooserSlot().replace(std::move(f));
}

Printers& printers() {
    return printersSlot().get();
}
std::unique_ptr<Printers> setPrinters(std::unique_ptr<Printers> p) {
    return printersSlot().replace(std::move(p));
}

QString helpPagePath(const QString& page) {
    return helpPagePath(startFolder(), installedHelpFolder(), page);
}

QString noBrowserMessage() {
    return QStringLiteral("找不到可開啟說明頁的瀏覽器.");
}

void openHelpPage(const QString& page) {
    const QString path = helpPagePath(page);
    // No page in either folder: nothing opens and no message is shown.
    if (path.isEmpty())
        return;
    // Help is asked for with F1 in the window the user is in: the message
    // belongs to that window.
    if (!shell().open(path))
        showInfo(noBrowserMessage(), QApplication::activeWindow());
}
