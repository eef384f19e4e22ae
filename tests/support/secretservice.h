// A real Secret Service for the keyring tests: a private D-Bus session bus on
// a socket in a temporary folder, and gnome-keyring-daemon on it with a
// temporary home, its login keyring made and unlocked with a test password.
// The bus starts no service on request, so a bus without the daemon stands
// for a desktop without a keyring. The test process is pointed at the bus
// (DBUS_SESSION_BUS_ADDRESS) for the object's lifetime; make it before
// anything in the process talks D-Bus, which connects once.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class LocalSecretService {
public:
    enum Kind {
        WithKeyring, // the bus and the keyring daemon on it
        BusOnly,     // a session bus where no keyring answers
    };
    explicit LocalSecretService(Kind kind = WithKeyring);
    ~LocalSecretService();
    LocalSecretService(const LocalSecretService&) = delete;
    LocalSecretService& operator=(const LocalSecretService&) = delete;

    // Empty when everything runs; otherwise what failed.
    QString error() const { return error_; }
    // A program it needs is not installed: the test skips with error().
    bool programMissing() const { return programMissing_; }
    QString busAddress() const { return address_; }

private:
    void start(Kind kind);
    void fail(const QString& reason, bool missing = false);
    bool waitForKeyring();

    QTemporaryDir dir_;
    QProcess bus_;
    QProcess keyring_;
    QString address_;
    QString error_;
    bool programMissing_ = false;
    bool hadAddress_ = false;
    QByteArray previousAddress_;
};
