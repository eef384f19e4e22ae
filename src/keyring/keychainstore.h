// The desktop's keyring as the program's password store, through QtKeychain:
// the Secret Service (GNOME Keyring, KWallet) on Linux, the Credential
// Manager on Windows, the Keychain on macOS.
#pragma once

#include "core/passwordstore.h"

class KeychainStore final : public PasswordStore {
public:
    // service: the name the entries are filed under in the keyring.
    explicit KeychainStore(const QString& service = QStringLiteral("ZelQuotation"));

    // Asks the keyring for an entry that is never written: found or not
    // found, the keyring answered.
    bool isAvailable() override;
    std::optional<QString> read(const QString& key) override;
    bool write(const QString& key, const QString& password) override;
    bool remove(const QString& key) override;

private:
    QString service_;
};
