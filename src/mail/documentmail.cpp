#include "mail/documentmail.h"

#include "core/seams.h"
#include "mail/emailform.h"

#include <QLineEdit>
#include <QTemporaryDir>

QString documentFileName(const QString& base, const QString& extension) {
    QString name = base;
    for (QChar& c : name) {
        if (c.unicode() < 32 || QStringLiteral("\\/:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    }
    auto blankOrDot = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('.'); };
    while (!name.isEmpty() && blankOrDot(name.back()))
        name.chop(1);
    while (!name.isEmpty() && blankOrDot(name.front()))
        name.remove(0, 1);
    const QString suffix = QLatin1Char('.') + extension;
    while (name.toUtf8().size() + suffix.toUtf8().size() > 200) {
        name.chop(name.size() >= 2 && name[name.size() - 1].isLowSurrogate() ? 2 : 1);
        while (!name.isEmpty() && blankOrDot(name.back()))
            name.chop(1);
    }
    if (name.isEmpty())
        name = QStringLiteral("_");
    return name + suffix;
}

int mailDocument(QWidget* owner, dbReference<Customer> customer, const QString& subject,
                 std::unique_ptr<QTemporaryDir> folder, const QString& fileName) {
    TEmailForm form(owner);
    form.prepareDocument(subject, folder->filePath(fileName));
    zelvoCursor<Customer> cursor;
    if (cursor.at(customer)) {
        form.mailTo->setText(cursor->email.trimmed());
        form.attention->setText(cursor->name);
    }
    if (form.mailTo->text().isEmpty())
        form.mailTo->setFocus();
    const int result = execModal(form);
    folder.reset(); // the document goes with its folder
    return result;
}
