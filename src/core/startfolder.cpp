#include "core/startfolder.h"

namespace {
QString& folderSlot() {
    static QString folder;
    return folder;
}
} // namespace

const QString& startFolder() {
    return folderSlot();
}
void setStartFolder(const QString& folder) {
    folderSlot() = folder;
}
