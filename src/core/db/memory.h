// Giving memory back to the system after a large list: the heap pages its
// stores left free, and the pages of the data file the connection cached
// while reading it.
#pragma once

#include <cstddef>

class zelvoDatabase;

// The stores of a list at least this large give their memory back.
constexpr std::size_t largeListBytes = 4 * 1024 * 1024;

// Returns the free pages of the heap to the system; the C library keeps
// them for the process otherwise.
void giveBackFreedMemory();
// Drops the cached pages of the data file that no statement uses (they are
// read again from the file when needed), then gives the memory back.
void releaseCachedPages(zelvoDatabase& db);
