// Test implementations of the seams (shell, file choosers, printers, clock,
// keyring) and RAII guards that install one for the length of a test.
#pragma once

#include "core/passwordstore.h"
#include "gui/seams.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <map>
#include <memory>
#include <utility>

// Records every path or URL the program asks the shell to open.
class RecordingShell : public Shell {
public:
    QStringList opened;
    bool result = true; // what open() reports
    bool open(const QString& pathOrUrl) override;
};

// Answers file dialogs from queues; an empty queue answers "cancelled".
// Every call is recorded with its arguments.
class ScriptedFileChooser : public FileChooser {
public:
    struct Call {
        QString kind; // "open", "openMany", "openAny" or "save"
        QString caption;
        QString folderOrFile;
        QString filter;
    };
    std::deque<QString> openAnswers;
    std::deque<QStringList> openManyAnswers;
    std::deque<QString> saveAnswers;
    QList<Call> calls;

    QString openFileName(QWidget* owner, const QString& caption, const QString& folder, const QString& filter) override;
    QStringList openFileNames(QWidget* owner, const QString& caption, const QString& folder,
                              const QString& filter) override;
    // Answered from openAnswers.
    QString openAnyFileName(QWidget* owner, const QString& caption, const QString& folder,
                            const QString& filter) override;
    QString saveFileName(QWidget* owner, const QString& caption, const QString& fileName,
                         const QString& filter) override;
};

// A clock that stands still at `current` until the test moves it.
class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime now = QDateTime(QDate(2024, 3, 15), QTime(10, 30))) : current(std::move(now)) {}
    QDateTime current;
    QDateTime now() override { return current; }
};

// A fixed printer list.
class FixedPrinters : public Printers {
public:
    explicit FixedPrinters(QStringList list = {QStringLiteral("Office Laser")},
                           QString defaultPrinter = QStringLiteral("Office Laser"))
        : list(std::move(list)), defaultPrinter(std::move(defaultPrinter)) {}
    QStringList list;
    QString defaultPrinter;
    QStringList names() override { return list; }
    QString defaultName() override { return defaultPrinter; }
};

// Installs a test implementation for the guard's lifetime and restores the
// previous one afterwards. Access the implementation with -> or *.
template <class Impl, class Base, std::unique_ptr<Base> (*install)(std::unique_ptr<Base>)> class ScopedSeam {
public:
    template <class... Args> explicit ScopedSeam(Args&&... args) {
        auto impl = std::make_unique<Impl>(std::forward<Args>(args)...);
        impl_ = impl.get();
        previous_ = install(std::move(impl));
    }
    ~ScopedSeam() { install(std::move(previous_)); }
    ScopedSeam(const ScopedSeam&) = delete;
    ScopedSeam& operator=(const ScopedSeam&) = delete;

    Impl* operator->() const { return impl_; }
    Impl& operator*() const { return *impl_; }

private:
    Impl* impl_;
    std::unique_ptr<Base> previous_;
};

using ScopedShell = ScopedSeam<RecordingShell, Shell, &setShell>;
using ScopedFileChooser = ScopedSeam<ScriptedFileChooser, FileChooser, &setFileChooser>;
using ScopedClock = ScopedSeam<FixedClock, Clock, &setClock>;
using ScopedPrinters = ScopedSeam<FixedPrinters, Printers, &setPrinters>;

// A keyring in memory: what was written, by key. With available false it
// stands for a desktop without a keyring: nothing is taken, nothing found.
class MemoryKeyring : public PasswordStore {
public:
    explicit MemoryKeyring(bool available = true) : available(available) {}
    bool available;
    std::map<QString, QString> entries;
    bool isAvailable() override { return available; }
    std::optional<QString> read(const QString& key) override;
    bool write(const QString& key, const QString& password) override;
    bool remove(const QString& key) override;
};

using ScopedKeyring = ScopedSeam<MemoryKeyring, PasswordStore, &setPasswordStore>;
