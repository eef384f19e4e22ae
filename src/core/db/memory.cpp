#include "core/db/memory.h"

#include "core/db/database.h"

#include <sqlite3.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void giveBackFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void releaseCachedPages(zelvoDatabase& db) {
    if (db.handle())
        sqlite3_db_release_memory(db.handle());
    giveBackFreedMemory();
}
