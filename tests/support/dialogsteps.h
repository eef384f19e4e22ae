// Script steps for the shared dialogs, and small readers of drop-down lists
// and lookup records, as the window tests use them.
#pragma once

#include "core/db/database.h"
#include "support/modalscript.h"

#include <QString>

#include <source_location>

class QComboBox;

// The next dialog is a message (a TYesNoForm) showing `message`; confirmed
// with F4.
void expectInfo(ModalScript& script, const QString& message,
                std::source_location where = std::source_location::current());
// The next dialog asks `question`; answered Yes (F4) or No (Esc).
void expectQuestion(ModalScript& script, const QString& question, bool yes,
                    std::source_location where = std::source_location::current());
// The next dialog asks for a text with `prompt`; `answer` is typed and
// confirmed. A null answer cancels.
void expectInput(ModalScript& script, const QString& prompt, const QString& answer,
                 std::source_location where = std::source_location::current());
// The same, checking first that `proposed` is the text offered.
void expectInput(ModalScript& script, const QString& prompt, const QString& proposed, const QString& answer,
                 std::source_location where = std::source_location::current());

// Selects the entry showing `text`; fails the test when there is none.
void selectEntry(QComboBox& list, const QString& text);
// The entries of a drop-down list, joined by ",".
QString entries(const QComboBox& list);

// The identifier of the record of T named `name`; 0 when there is none.
template <class T> oid_t oidOf(const QString& name) {
    zelvoCursor<T> cursor;
    return cursor.select(QStringLiteral("name=?"), {name}) > 0 ? cursor.currentId().getOid() : 0;
}
