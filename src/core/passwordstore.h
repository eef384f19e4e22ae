// Where the program keeps passwords outside the data file: the desktop's
// keyring (Secret Service, Windows Credential Manager, macOS Keychain), or a
// test's own. Without one installed nothing is kept and every caller falls
// back to keeping the password where it kept it before.
#pragma once

#include <QString>

#include <memory>
#include <optional>

class PasswordStore {
public:
    virtual ~PasswordStore() = default;
    // Whether a keyring answers on this desktop.
    virtual bool isAvailable() = 0;
    // The password kept under key; nothing when none is kept there or the
    // keyring did not answer.
    virtual std::optional<QString> read(const QString& key) = 0;
    // Keeps password under key, replacing what was kept; false when the
    // keyring did not take it.
    virtual bool write(const QString& key, const QString& password) = 0;
    // Forgets the password under key; true when none is kept there afterwards.
    virtual bool remove(const QString& key) = 0;

    // Set once the user has been told that passwords stay in the data file
    // on this desktop, so that it is said once.
    bool toldNoKeyring = false;
};

PasswordStore& passwordStore();
// Takes ownership and returns the previous store: main() installs the
// desktop's keyring, a test its own.
std::unique_ptr<PasswordStore> setPasswordStore(std::unique_ptr<PasswordStore> store);

// The key of one setting's password of one data file: the file's absolute
// path and the setting ("/home/office/Quote/Quote.zel#MailSetup.password"),
// so that two data files keep two passwords. A database on a server is named
// by its location ("postgresql://office@db1:5432/quote#MailSetup.password").
QString passwordKey(const QString& dataFile, const QString& setting);
