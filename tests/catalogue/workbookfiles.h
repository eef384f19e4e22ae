// Workbooks made in a test: a zip package of the parts given (written by
// Python's zipfile, a reader that is not ours), and the smallest parts a
// workbook of one sheet needs around a sheet's XML.
#pragma once

#include "support/externalreader.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <utility>
#include <vector>

using WorkbookParts = std::vector<std::pair<QString, QByteArray>>;

// Writes the parts into a zip file at path; false when that failed.
inline bool writeZip(const QString& path, const WorkbookParts& parts) {
    const QString folder = path + QStringLiteral(".parts");
    QDir().mkpath(folder);
    for (const auto& [name, bytes] : parts) {
        const QString file = folder + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return false;
    }
    QStringList names;
    for (const auto& part : parts)
        names << part.first;
    runPython(QStringLiteral("import sys, zipfile\n"
                             "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                             "    for n in sys.argv[3:]: z.write(sys.argv[2] + '/' + n, n)\n"),
              QStringList{path, folder} + names);
    QDir(folder).removeRecursively();
    return QFileInfo::exists(path);
}

// A workbook of one sheet "工作表1" holding sheetXml, with the shared strings
// and styles given (none when empty), and the workbook's date system.
inline WorkbookParts oneSheetWorkbook(const QByteArray& sheetXml, const QByteArray& sharedStrings = {},
                                      const QByteArray& styles = {}, bool date1904 = false) {
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    QByteArray rels = "<?xml version=\"1.0\"?><Relationships "
                      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" "
                      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                      "Target=\"worksheets/sheet1.xml\"/>";
    WorkbookParts parts;
    if (!sharedStrings.isEmpty()) {
        rels += "<Relationship Id=\"rId2\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
                "Target=\"sharedStrings.xml\"/>";
        parts.emplace_back(QStringLiteral("xl/sharedStrings.xml"), sharedStrings);
    }
    if (!styles.isEmpty()) {
        rels += "<Relationship Id=\"rId3\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                "Target=\"styles.xml\"/>";
        parts.emplace_back(QStringLiteral("xl/styles.xml"), styles);
    }
    rels += "</Relationships>";
    parts.emplace_back(QStringLiteral("xl/workbook.xml"),
                       "<?xml version=\"1.0\"?><workbook " + ns + "><workbookPr date1904=\"" + (date1904 ? "1" : "0") +
                           "\"/><sheets><sheet name=\"工作表1\" sheetId=\"1\" r:id=\"rId1\"/>"
                           "</sheets></workbook>");
    parts.emplace_back(QStringLiteral("xl/_rels/workbook.xml.rels"), rels);
    parts.emplace_back(QStringLiteral("xl/worksheets/sheet1.xml"), sheetXml);
    return parts;
}

// A sheet's XML around the rows given (each "<row ...>...</row>").
inline QByteArray sheetXml(const QByteArray& rows, const QByteArray& dimension = {}) {
    QByteArray xml = "<?xml version=\"1.0\"?><worksheet "
                     "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    if (!dimension.isEmpty())
        xml += "<dimension ref=\"" + dimension + "\"/>";
    return xml + "<sheetData>" + rows + "</sheetData></worksheet>";
}
