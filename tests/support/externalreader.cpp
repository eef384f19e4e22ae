/*
 * Runs outside readers as child processes and hands back what they print. runReader is the common
 * path for unzip and the Python interpreter: it waits up to a minute and turns a failed start, a
 * crash or a non-zero exit into a QTest failure with an empty result. writerText runs LibreOffice
 * on its own, since Writer needs a throwaway profile, a longer wait and a check for a converted
 * file it may leave unwritten.
 */
#include "support/externalreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

QByteArray runReader(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // waitForFinished also returns false when the program never started, so a missing reader ends
    // up here as well, and errorString says why.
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
    // The script is passed through -c, so inside it sys.argv[0] is "-c" and the given arguments
    // follow from sys.argv[1].
    return runReader(python, QStringList{QStringLiteral("-c"), script} + arguments);
}

QString writerText(const QString& document) {
    // A profile of its own: no first-start dialogs, no clash with another run.
    QTemporaryDir work;
    // Writer takes the profile location as a file URL, not a path; the temporary directory and
    // everything in it are removed when work goes out of scope.
    const QString profile = QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toString();
    const QString out = work.filePath(QStringLiteral("out"));
    QProcess process;
    process.start(QStringLiteral("soffice"),
                  {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                   QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                   QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("--outdir"), out, document});
    // Its first start in a new profile takes long on a busy machine.
    if (!process.waitForFinished(240000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // After a timeout the process is still running, so it is killed before the temporary
        // profile is removed.
        process.kill();
        QTest::qFail(qPrintable(QStringLiteral("soffice failed: %1 %2")
                                    .arg(process.errorString(), QString::fromUtf8(process.readAllStandardError()))),
                     __FILE__, __LINE__);
        return {};
    }
    // Writer ends without an error when it cannot read the document; it then
    // writes nothing.
    QFile text(QDir(out).filePath(QFileInfo(document).completeBaseName() + QStringLiteral(".txt")));
    // The converted file carries the input's complete base name: a document b.v2.docx comes out as
    // out/b.v2.txt.
    if (!text.open(QIODevice::ReadOnly)) {
        QTest::qFail(qPrintable(QStringLiteral("LibreOffice Writer could not read %1").arg(document)), __FILE__,
                     __LINE__);
        return {};
    }
    QString result = QString::fromUtf8(text.readAll());
    // A leading byte order mark, when present, is dropped so the result compares with plain
    // strings.
    if (result.startsWith(QChar(0xFEFF)))
        result.remove(0, 1);
    return result;
}
