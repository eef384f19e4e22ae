#include "support/testdatafile.h"

#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/startfolder.h"

#include <QDir>

TestDataFile::TestDataFile(const QString& name, Folder folder, Open open)
    : name_(name), start_(folder == Folder::Named ? dir_.filePath(name) : dir_.path()) {
    registerSchema();
    if (dir_.isValid() && QDir().mkpath(start_) && open == Open::Now)
        reopen();
}

TestDataFile::~TestDataFile() {
    mainDatabase.close();
}

bool TestDataFile::isOpen() const {
    return dir_.isValid() && mainDatabase.isOpen();
}

void TestDataFile::close() {
    mainDatabase.close();
}

bool TestDataFile::reopen() {
    mainDatabase.close();
    if (!dir_.isValid())
        return false;
    if (!mainDatabase.open(name_, dataFile()))
        return false;
    setStartFolder(start_);
    return true;
}
