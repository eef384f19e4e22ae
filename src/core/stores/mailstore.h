// The e-mail window's storage: the one MailSetup record (server settings and
// the default message) and the named message presets (Mail). Both are the
// user's set-up, not part of the work of the window that opened the e-mail
// window: every write here is committed apart from whatever the open
// transaction holds, so that cancelling the opener keeps them.
#pragma once

#include "core/db/database.h"
#include "core/db/schema.h"

#include <QList>
#include <QString>

#include <optional>

class MailStore {
public:
    explicit MailStore(zelvoDatabase& db = mainDatabase);

    // The settings (the first record, should a file hold more); nothing when
    // the table is empty.
    std::optional<MailSetup> loadSetup();
    // Updates the settings record, or inserts it when there is none;
    // committed apart.
    void saveSetup(const MailSetup& setup);

    struct Preset {
        dbReference<Mail> ref;
        QString name;
    };
    // The presets in the order they were made.
    QList<Preset> list();
    // A preset; nothing when it is gone.
    std::optional<Mail> load(dbReference<Mail> ref);
    // Inserts the preset (null ref) or updates it; committed apart. Returns
    // its reference.
    dbReference<Mail> save(const Mail& preset, dbReference<Mail> ref = {});
    // Removes the preset if it is still there; committed apart.
    void remove(dbReference<Mail> ref);

private:
    zelvoDatabase& db_;
};
