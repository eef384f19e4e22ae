// Helpers of the e-mail settings that need no window: reading the port and
// pause texts, and the attachment list as it is stored.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// A whole number within [low, high], blanks around it allowed and
// full-width digits read as plain ones; nothing otherwise ("25x", "",
// "3.5", "70000" for a port).
std::optional<int> wholeNumberIn(const QString& text, int low, int high);

// The port is kept in a 16-bit field: 1..65535 are stored so that they read
// back unchanged (a port above 32767 does not come back negative).
std::int16_t storedPort(int port);
int portFromStored(std::int16_t stored);

// Attachment paths are stored one per line, lines separated by CR LF.
QString joinedPaths(const QStringList& paths);
QStringList splitPaths(const QString& stored);
