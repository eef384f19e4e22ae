// Where the e-mail password is kept: in the desktop's keyring, under the data
// file's name, so that the data file and every backup of it hold none; on a
// desktop without a keyring, in MailSetup as it always was.
#pragma once

#include "core/db/schema.h"

#include <QString>

// The keyring key of the open data file's e-mail password.
QString mailPasswordKey();

// The password the e-mail window shows: the data file's own when it holds
// one (an older file, or a desktop without a keyring), else the keyring's;
// empty when neither has one (say, a backup restored on another computer).
QString loadMailPassword(const MailSetup& stored);

enum class PasswordKept {
    AsBefore,   // not changed: nothing written
    InKeyring,  // the keyring took it; the data file holds none
    InDataFile, // no keyring took it: the data file keeps it
    Nowhere,    // cleared: neither keeps one
};

// Puts the password typed in the window where it belongs as the settings are
// saved; setup holds the settings about to be stored (its password as the
// data file holds it now) and gets the password field to store. shown is
// what the window showed when it opened. An unchanged password already in
// the keyring is left alone (a keyring that did not answer at the opening
// loses nothing); a password the data file still holds moves to the keyring.
PasswordKept keepMailPassword(MailSetup& setup, const QString& typed, const QString& shown);
