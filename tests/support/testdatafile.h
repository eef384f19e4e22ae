// A fresh data file for one test: a temporary folder holding t.zel, opened
// as the program's database with the folder as start folder. The data file
// is closed and the folder removed when the object goes.
#pragma once

#include <QString>
#include <QTemporaryDir>

class TestDataFile {
public:
    TestDataFile();
    ~TestDataFile();
    TestDataFile(const TestDataFile&) = delete;
    TestDataFile& operator=(const TestDataFile&) = delete;

    // False when the folder or the data file could not be made.
    bool isOpen() const;
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};
