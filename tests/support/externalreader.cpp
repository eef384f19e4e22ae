#include "support/externalreader.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>

QByteArray runReader(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QTest::qFail(qPrintable(QStringLiteral("%1 %2 failed: %3 %4")
                                    .arg(program, arguments.join(QLatin1Char(' ')), process.errorString(),
                                         QString::fromUtf8(process.readAllStandardError()))),
                     __FILE__, __LINE__);
        return {};
    }
    return process.readAllStandardOutput();
}

QByteArray unzipMember(const QString& zipFile, const QString& member) {
    return runReader(QStringLiteral("unzip"), {QStringLiteral("-p"), zipFile, member});
}

QByteArray runPython(const QString& script, const QStringList& arguments) {
    // The system's interpreter, where the Debian packages of the readers live.
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                 : QStringLiteral("python3");
    return runReader(python, QStringList{QStringLiteral("-c"), script} + arguments);
}
