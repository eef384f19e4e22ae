// The start folder: the folder current at start-up, base of every path the
// program builds (the data file, help pages, pictures, backups).
#pragma once

#include <QString>

const QString& startFolder();
void setStartFolder(const QString& folder);
