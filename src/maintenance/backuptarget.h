// Where a backup archive may not be written: over a file of the start folder
// the program needs, which the archive would replace.
#pragma once

#include <QString>

// Whether the archive path names, directly or through links, a file the
// program needs: the data file, the files SQLite keeps beside it (its
// journal), the copy the last restore kept, any other data file or server
// connection file (<name>.zelconn) of the start folder (start-up takes one
// over when the data file is missing), the pictures printed on quotations,
// or the program itself. Paths written differently ("..", a trailing "/.",
// links) count as the file they name.
bool isProgramFile(const QString& archivePath, const QString& startFolder, const QString& dataFile);
