/*
 * Places the e-mail password in the desktop keyring, under a key built from the open database's
 * location, falling back to the MailSetup record. loadMailPassword prefers the record's copy.
 * keepMailPassword compares the typed text with what was shown to decide what to write.
 */
#include "mail/mailpassword.h"

#include "core/db/database.h"
#include "core/passwordstore.h"

QString mailPasswordKey() {
    return passwordKey(mainDatabase.location(), QStringLiteral("MailSetup.password"));
}

QString loadMailPassword(const MailSetup& stored) {
    if (!stored.password.isEmpty())
        return stored.password;
    return passwordStore().read(mailPasswordKey()).value_or(QString());
}

PasswordKept keepMailPassword(MailSetup& setup, const QString& typed, const QString& shown) {
    // Unchanged and not in the data file means nothing needs moving, so the keyring is not touched
    // at all.
    if (typed == shown && setup.password.isEmpty())
        return PasswordKept::AsBefore;
    PasswordStore& store = passwordStore();
    if (typed.isEmpty()) {
        store.remove(mailPasswordKey());
        setup.password.clear();
        return PasswordKept::Nowhere;
    }
    if (store.write(mailPasswordKey(), typed)) {
        setup.password.clear();
        return PasswordKept::InKeyring;
    }
    setup.password = typed;
    return PasswordKept::InDataFile;
}
