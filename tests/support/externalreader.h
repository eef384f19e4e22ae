// Reads back what the program wrote with programs that are not ours: unzip
// for the parts of a zip package, Python's openpyxl and python-docx for
// workbooks and documents, LibreOffice Writer, the strictest of them, for
// documents. A reader that fails fails the test.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The standard output of a program run to its end; empty and a test failure
// when it cannot be started or exits with an error.
QByteArray runReader(const QString& program, const QStringList& arguments);
// One member of a zip file ("unzip -p").
QByteArray unzipMember(const QString& zipFile, const QString& member);
// Runs a Python 3 script with the arguments (sys.argv[1:]); its output.
QByteArray runPython(const QString& script, const QStringList& arguments);
// The text of a document as LibreOffice Writer reads it (headless, converted
// to UTF-8 plain text, a table's cells one per line). Empty and a test failure
// when Writer cannot open the document.
QString writerText(const QString& document);
