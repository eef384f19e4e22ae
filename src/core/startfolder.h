// The start folder (the folder that holds the data file, base of every path
// the program builds: help pages, pictures, backups), chosen from the command
// line and the folder kept in the user's settings, and where the help pages
// are read from. No widgets here: main() applies the choice before the main
// window exists, and the start-up sets the folder the program then uses.
#pragma once

#include <QString>
#include <QStringList>

const QString& startFolder();
void setStartFolder(const QString& folder);

// What the command line asks for (the arguments after the program's name;
// "--import" is handled before and is not one of them).
struct StartCommand {
    enum Kind { Run, Help, Version, Invalid };
    Kind kind = Run;
    bool fromMenu = false; // "--menu": started from the applications menu
    QString folder;        // "--folder DIR" or "--folder=DIR"; empty otherwise
    QString error;         // Invalid: what is wrong with the command line
};
StartCommand parseStartCommand(const QStringList& arguments);
// The usage text of "--help", also printed after a wrong command line.
QString startUsage();

// The start folder of a start from the menu when none was kept: ~/ZelQuotation.
QString defaultStartFolder(const QString& homeFolder);

struct StartFolderChoice {
    QString folder;        // absolute, cleaned
    bool remember = false; // keep it as the menu's folder for the next start
    QString missingFolder; // the kept folder, gone: the default took its place
};
// From a terminal the start folder is the current folder, as it always was,
// and the menu's folder stays as it is. From the menu it is the folder kept
// last time (keptFolder), or the default when none was kept or the kept one
// is gone. "--folder DIR" (relative to the current folder) wins over both
// and becomes the menu's folder.
StartFolderChoice chooseStartFolder(const StartCommand& command, const QString& currentFolder,
                                    const QString& homeFolder, const QString& keptFolder);
// Makes the folder with its parents when it is missing. False, with the
// system's reason in error, when it is not a folder the program can use.
bool makeStartFolder(const QString& folder, QString& error);

// The menu's folder in the user's settings (~/.config/ZelQuotation/ZelQuotation.conf).
QString keptStartFolder();
void keepStartFolder(const QString& folder);

// The main window's title: "報價系統", followed by the start folder when it
// is not the default one, so that two companies' windows tell themselves apart.
QString mainWindowTitle(const QString& folder, const QString& homeFolder);

// The file of a help page: the start folder's help/<page> when it exists,
// else the installed help folder's; empty when neither has the page.
QString helpPagePath(const QString& folder, const QString& installedFolder, const QString& page);
// The help pages installed with the program: share/zelquotation/help beside
// the program's bin folder, wherever the package was unpacked.
QString installedHelpFolder();
