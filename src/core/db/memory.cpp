/*
 * Gives memory back to the system: the connection drops its cached file pages, then malloc_trim
 * runs on glibc only.
 */
#include "core/db/memory.h"

#include "core/db/database.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void giveBackFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void releaseCachedPages(zelvoDatabase& db) {
    db.releaseCachedPages();
    giveBackFreedMemory();
}
