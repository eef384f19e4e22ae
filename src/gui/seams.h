// The places where the program meets a person or the desktop: modal shows,
// file choosers, the shell's "open" and the printer list (the clock lives in
// core/clock.h). Each has a real implementation and can be replaced by a test.
#pragma once

#include "core/clock.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QDialog;
class QWidget;

// Every modal show of the program goes through execModal. By default it is
// QDialog::exec(); a test installs a handler that answers each dialog.
int execModal(QDialog& dialog);
using ModalHandler = std::function<int(QDialog&)>;
// Installs a handler (empty restores exec); returns the previous one.
ModalHandler setModalHandler(ModalHandler handler);

// The shell's "open" verb: documents, help pages, web and mail addresses.
class Shell {
public:
    virtual ~Shell() = default;
    // path: a local file path; anything with a scheme ("http:", "mailto:") is a URL.
    virtual bool open(const QString& pathOrUrl) = 0;
};

// File and folder choosers.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // Empty result: the user cancelled.
    virtual QString openFileName(QWidget* owner, const QString& caption, const QString& folder,
                                 const QString& filter) = 0;
    virtual QStringList openFileNames(QWidget* owner, const QString& caption, const QString& folder,
                                      const QString& filter) = 0;
    // An open dialog that also returns the name of a file that does not
    // exist, for a caller that tells the user about it in its own words.
    virtual QString openAnyFileName(QWidget* owner, const QString& caption, const QString& folder,
                                    const QString& filter) = 0;
    virtual QString saveFileName(QWidget* owner, const QString& caption, const QString& fileName,
                                 const QString& filter) = 0;
};

class Printers {
public:
    virtual ~Printers() = default;
    virtual QStringList names() = 0;
    virtual QString defaultName() = 0;
};

// The current implementations. Setters take ownership and return the previous
// implementation, so a test can restore it.
Shell& shell();
std::unique_ptr<Shell> setShell(std::unique_ptr<Shell> s);
FileChooser& fileChooser();
std::unique_ptr<FileChooser> setFileChooser(std::unique_ptr<FileChooser> f);
Printers& printers();
std::unique_ptr<Printers> setPrinters(std::unique_ptr<Printers> p);

// The file of a help page: startFolder/help/<page>, or the installed page
// when the start folder has none; empty when neither exists.
QString helpPagePath(const QString& page);
// "找不到可開啟說明頁的瀏覽器.": the shell found no program for a help page.
QString noBrowserMessage();
// F1: opens the help page through the shell when there is one, and says so
// when no program (no browser) could open it.
void openHelpPage(const QString& page);
