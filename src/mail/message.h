// Composition of one e-mail message: addresses as the user writes them, the
// header encodings that keep Chinese readable in every mail program, and the
// MIME text with the greeting, the body and the attachments.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct MailAddress {
    QString name;    // display name, may be empty
    QString address; // "user@domain", without angle brackets
    friend bool operator==(const MailAddress&, const MailAddress&) = default;
};

// What reading an address text gave: every address, or the first part that
// could not be read, as typed.
struct AddressReading {
    QList<MailAddress> addresses;
    bool ok = true;
    bool controlCharacter = false; // the part holds a line break or another control character
    QString part;                  // !ok: the part that stopped the reading
};

// One address: "chan@a.com", "陳大文 <chan@a.com>" or
// "\"Chan, T.M.\" <chan@a.com>"; blanks around the parts are dropped. A name
// and a bracketed address followed by anything else, an unclosed quote or
// bracket, or an address that is not "local@domain" is refused.
AddressReading readMailAddress(const QString& text);
// Addresses separated by ",", ";", "，" or "；"; a separator inside quotes or
// angle brackets belongs to its address, empty entries are skipped. Every
// other part must read as one address, or the whole list is refused.
AddressReading readAddressList(const QString& text);
// A line break or another control character anywhere in the text (C0, DEL,
// C1, the line and paragraph separators): such a text never goes into an
// SMTP command or a header.
bool hasControlCharacter(const QString& text);
// The text with each control character shown as a visible sign (␍ ␊ ␉, or
// <U+0085>), for a message that names it.
QString visibleControls(const QString& text);
// The message that refuses a reading that is not ok, naming its part.
QString addressRefusal(const AddressReading& reading);
// The domain of an address: what follows its last "@", in lower case.
QString domainOf(const QString& address);
// The addresses alone, as a list writes them back: "a@x.com, b@y.com".
QString addressesText(const QList<MailAddress>& list);

// A header text: kept as it is when it is printable ASCII, otherwise encoded
// words of UTF-8 in base64, folded so that no word exceeds 75 characters.
// Line breaks in the text become blanks: a header never carries one.
QByteArray encodedHeaderText(const QString& text);
// "name <address>" for a header, the name quoted or encoded as needed.
QByteArray headerAddress(const MailAddress& address);
// A file name parameter: filename="a.pdf", or filename*=UTF-8''%E5... for
// names beyond ASCII.
QByteArray fileNameParameter(const QString& name);

struct MailContent {
    MailAddress from;
    QList<MailAddress> to;
    QString subject;
    QString greeting; // first line of the text
    QString body;     // follows the greeting on the next line
    bool html = false;
    QStringList attachments; // file paths, in order
    QDateTime date;
};

// The whole message, ready for SMTP (CR LF line ends). Nothing when an
// attachment cannot be read; unreadable then names its path.
std::optional<QByteArray> composeMessage(const MailContent& content, QString* unreadable = nullptr);
