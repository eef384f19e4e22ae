// File names the program proposes for what it writes (a quotation's PDF, a
// document to mail), made from texts the user typed.
#pragma once

#include <QString>

// "<base>.<extension>" as a file name any desktop accepts: the characters a
// file name cannot hold on Windows or here (\ / : * ? " < > | and control
// characters) become "_", blanks and dots at the ends go, and a long base is
// cut (at a character) so that the name stays within 200 bytes.
QString documentFileName(const QString& base, const QString& extension);
