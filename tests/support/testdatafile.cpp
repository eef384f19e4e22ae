#include "support/testdatafile.h"

#include "core/db/database.h"
#include "core/schema.h"
#include "core/startfolder.h"

TestDataFile::TestDataFile() {
    registerSchema();
    if (dir_.isValid() && mainDatabase.open(QStringLiteral("t"), dir_.filePath(QStringLiteral("t.zel"))))
        setStartFolder(dir_.path());
}

TestDataFile::~TestDataFile() {
    mainDatabase.close();
}

bool TestDataFile::isOpen() const {
    return dir_.isValid() && mainDatabase.isOpen();
}
