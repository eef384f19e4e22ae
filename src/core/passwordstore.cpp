/*
 * Holds the one process-wide password store, which keeps nothing until setPasswordStore replaces
 * it, and builds the key each password is kept under.
 */
#include "core/passwordstore.h"

#include "core/seamslot.h"

#include <QFileInfo>

namespace {

// Until main() installs the desktop's keyring: a desktop without one.
class NoKeyring final : public PasswordStore {
public:
    bool isAvailable() override { return false; }
    std::optional<QString> read(const QString&) override { return std::nullopt; }
    bool write(const QString&, const QString&) override { return false; }
    // Nothing is ever kept here, so after any remove none is kept.
    bool remove(const QString&) override { return true; }
};

SeamSlot<PasswordStore, NoKeyring>& storeSlot() {
    static SeamSlot<PasswordStore, NoKeyring> slot;
    return slot;
}

} // namespace

PasswordStore& passwordStore() {
    return storeSlot().get();
}

std::unique_ptr<PasswordStore> setPasswordStore(std::unique_ptr<PasswordStore> store) {
    return storeSlot().replace(std::move(store));
}

// A relative data file is made absolute against the current directory, e.g. Quote.zel in
// /home/office/Quote gives /home/office/Quote/Quote.zel#MailSetup.password.
QString passwordKey(const QString& dataFile, const QString& setting) {
    // A server's location ("postgresql://...") is already whole.
    const QString where = dataFile.contains(QLatin1String("://")) ? dataFile : QFileInfo(dataFile).absoluteFilePath();
    return where + QLatin1Char('#') + setting;
}
