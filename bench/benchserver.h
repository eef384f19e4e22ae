// The PostgreSQL server of a benchmark run: started on 127.0.0.1 and a free
// port by scripts/test-pgserver.sh, as the tests start theirs, and stopped
// when the object goes.
#pragma once

#include "core/db/backend.h"

#include <QFile>
#include <QString>

#include <cstdlib>
#include <unistd.h>

struct BenchServer {
    QString folder = QStringLiteral("/tmp/zq-bench-pgserver-%1").arg(::getpid());
    int port = 0;

    static int script(const QString& action, const QString& folder) {
        const QByteArray command = QStringLiteral("%1/scripts/test-pgserver.sh %2 %3")
                                       .arg(QStringLiteral(ZQ_SOURCE_DIR), action, folder)
                                       .toUtf8();
        return std::system(command.constData());
    }
    BenchServer() {
        if (script(QStringLiteral("start"), folder) != 0)
            std::abort();
        QFile portFile(folder + QStringLiteral("/port"));
        if (!portFile.open(QIODevice::ReadOnly))
            std::abort();
        port = portFile.readAll().trimmed().toInt();
    }
    ~BenchServer() { script(QStringLiteral("stop"), folder); }
    BenchServer(const BenchServer&) = delete;
    BenchServer& operator=(const BenchServer&) = delete;

    // A database of the server, reached as its superuser "postgres".
    dbServerConnection connection(const QString& database) const {
        dbServerConnection c;
        c.host = QStringLiteral("127.0.0.1");
        c.port = port;
        c.database = database;
        c.user = QStringLiteral("postgres");
        c.sslMode = QStringLiteral("disable");
        return c;
    }
};
