#include "keyring/keychainstore.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace {

// Runs one job to its end and returns its error. QtKeychain's jobs are
// asynchronous only: the keyring answers over D-Bus and may first ask the
// user to unlock it, which takes as long as the user takes. Every caller here
// needs the answer before it goes on (the password is saved or sent next),
// so the job is awaited in a local event loop. User input is held back while
// it runs, so that no key or click starts another action of the window in
// the middle of this one; painting, timers and the keyring's own unlock
// prompt (another process) go on.
QKeychain::Error runToEnd(QKeychain::Job& job) {
    bool finished = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    job.setAutoDelete(false); // the caller's object, read after the end
    job.start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return job.error();
}

} // namespace

KeychainStore::KeychainStore(const QString& service) : service_(service) {}

bool KeychainStore::isAvailable() {
    QKeychain::ReadPasswordJob job(service_);
    job.setKey(QStringLiteral("keyring check"));
    const QKeychain::Error error = runToEnd(job);
    return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
}

std::optional<QString> KeychainStore::read(const QString& key) {
    QKeychain::ReadPasswordJob job(service_);
    job.setKey(key);
    if (runToEnd(job) != QKeychain::NoError)
        return std::nullopt;
    return job.textData();
}

bool KeychainStore::write(const QString& key, const QString& password) {
    QKeychain::WritePasswordJob job(service_);
    job.setKey(key);
    job.setTextData(password);
    return runToEnd(job) == QKeychain::NoError;
}

bool KeychainStore::remove(const QString& key) {
    QKeychain::DeletePasswordJob job(service_);
    job.setKey(key);
    const QKeychain::Error error = runToEnd(job);
    return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
}
