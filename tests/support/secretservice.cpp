/*
 * Starts a private D-Bus session daemon from a configuration written to a temporary folder, reads
 * the bus address from its output and points this process's DBUS_SESSION_BUS_ADDRESS at it. For
 * WithKeyring it then starts gnome-keyring-daemon on that bus with a home and XDG folders inside
 * the same temporary folder, feeds it the password and polls the bus until the Secret Service name
 * has an owner. Each failing step records a reason through fail() and returns early, leaving
 * running whatever had started. The destructor stops the keyring before the bus and restores the
 * address only when start had replaced it.
 */
#include "support/secretservice.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

namespace {

// Written once to the keyring daemon's standard input in start(), after which the input is closed.
const char* const testPassword = "zq-test-keyring";

// A session bus that only routes messages: no service directories, so
// asking for the keyring never starts one.
QByteArray busConfig(const QString& socketFolder) {
    // unix:dir makes the daemon create its socket inside socketFolder; EXTERNAL authentication
    // checks the connecting process's user, and the default policy lets any connection send to,
    // own and eavesdrop on any name.
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:dir=" +
           socketFolder.toUtf8() +
           "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

// A process that never started or has already ended is left alone; a running one is asked to end
// and is killed only if it is still running after 5 seconds.
void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

LocalSecretService::LocalSecretService(Kind kind) {
    start(kind);
}

void LocalSecretService::start(Kind kind) {
    const QString busDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString busSend = QStandardPaths::findExecutable(QStringLiteral("dbus-send"));
    const QString keyringDaemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    // Missing programs are reported with missing set, so the test can skip instead of failing;
    // gnome-keyring-daemon is needed only for WithKeyring.
    if (busDaemon.isEmpty() || busSend.isEmpty())
        return fail(QStringLiteral("dbus-daemon or dbus-send is not installed (package dbus)"), true);
    if (kind == WithKeyring && keyringDaemon.isEmpty())
        return fail(QStringLiteral("gnome-keyring-daemon is not installed (package gnome-keyring)"), true);
    // Every folder, the socket and the configuration below live inside the temporary folder.
    if (!dir_.isValid())
        return fail(QStringLiteral("no temporary folder"));

    const QDir root(dir_.path());
    for (const char* sub : {"run", "home", "home/.local/share", "home/.config", "home/.cache"})
        root.mkpath(QString::fromLatin1(sub));
    // The runtime folder is made owner-only, as the XDG base directory specification asks of
    // XDG_RUNTIME_DIR.
    QFile::setPermissions(root.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile config(root.filePath(QStringLiteral("bus.conf")));
    // write() returns -1 on failure; the file is closed before the daemon starts so that its
    // content has been written out.
    if (!config.open(QIODevice::WriteOnly) || config.write(busConfig(root.filePath(QStringLiteral("run")))) < 0)
        return fail(QStringLiteral("cannot write the bus configuration"));
    config.close();

    bus_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // --nofork keeps the daemon a child of bus_ so that stop() can end it; --print-address=1
    // writes the address to standard output, which the loop below reads.
    bus_.start(busDaemon, {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                           QStringLiteral("--print-address=1")});
    if (!bus_.waitForStarted(10000))
        return fail(QStringLiteral("dbus-daemon did not start"));
    QElapsedTimer timer;
    timer.start();
    // Waits in 500 ms steps for a whole line, for at most 10 seconds, and stops early if the
    // daemon exits; nothing read gives an empty address, caught below.
    while (!bus_.canReadLine() && timer.elapsed() < 10000 && bus_.state() == QProcess::Running)
        bus_.waitForReadyRead(500);
    address_ = QString::fromUtf8(bus_.readLine().trimmed());
    if (address_.isEmpty())
        return fail(QStringLiteral("dbus-daemon gave no address"));

    // Unset and set-but-empty are told apart, so the destructor puts back exactly what was there.
    hadAddress_ = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    previousAddress_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    // BusOnly stops here: a bus on which no keyring answers.
    if (kind == BusOnly)
        return;

    // --unlock reads the password from standard input and makes the login
    // keyring with it, the default collection of a new home.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The daemon gets its own home and XDG folders inside the temporary folder, so it makes a new
    // login keyring there and leaves the user's alone.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("home/.local/share")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("home/.config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("home/.cache")));
    environment.remove(QStringLiteral("DISPLAY")); // no prompt window
    keyring_.setProcessEnvironment(environment);
    keyring_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // --components=secrets runs only the Secret Service part of the daemon.
    keyring_.start(keyringDaemon, {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"),
                                   QStringLiteral("--unlock")});
    if (!keyring_.waitForStarted(10000))
        return fail(QStringLiteral("gnome-keyring-daemon did not start"));
    // Closing the write channel after the password gives the daemon end of input.
    keyring_.write(testPassword);
    keyring_.waitForBytesWritten(5000);
    keyring_.closeWriteChannel();
    // A started daemon may not yet have registered on the bus; this waits until the name is owned.
    if (!waitForKeyring())
        return fail(QStringLiteral("gnome-keyring-daemon did not take the Secret Service name on the bus"));
}

LocalSecretService::~LocalSecretService() {
    // The keyring goes first, while the bus it is connected to still runs.
    stop(keyring_);
    stop(bus_);
    if (!address_.isEmpty()) {
        if (hadAddress_)
            qputenv("DBUS_SESSION_BUS_ADDRESS", previousAddress_);
        else
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

void LocalSecretService::fail(const QString& reason, bool missing) {
    error_ = reason;
    programMissing_ = missing;
}

// Asks the bus every 100 ms, plus up to 5 seconds per dbus-send, for up to 20 seconds whether
// org.freedesktop.secrets has an owner; --print-reply prints "boolean true" once it has. Returns
// false at once if the keyring daemon exits.
bool LocalSecretService::waitForKeyring() {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000 && keyring_.state() == QProcess::Running) {
        QProcess ask;
        ask.start(QStandardPaths::findExecutable(QStringLiteral("dbus-send")),
                  {QStringLiteral("--bus=") + address_, QStringLiteral("--print-reply"),
                   QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                   QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                   QStringLiteral("string:org.freedesktop.secrets")});
        if (ask.waitForFinished(5000) && ask.readAllStandardOutput().contains("boolean true"))
            return true;
        QThread::msleep(100);
    }
    return false;
}
