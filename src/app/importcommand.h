// "zelquotation --import-catalogue FILE [--sheet N] [--duplicates skip|update|add]":
// imports a price list into the catalogue of the data file in the current
// folder without a window, the columns named by the list's heading row.
#pragma once

// Prints the rows in error to the standard error stream and the summary to
// the standard output. Returns 0 when the list was imported, 1 when the file
// or the data file was refused, 2 for a wrong command line.
int runCatalogueImportCommand(int argc, char* argv[]);
