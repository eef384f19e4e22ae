// The mail settings and presets through their store on a real data file:
// every field reads back as written (quotes, line breaks, the whole port
// range), a second save changes the one settings record, presets keep their
// order and references, and every write is committed apart from the work
// the opener still has pending.
#include "core/stores/backupsettingsstore.h"
#include "core/stores/mailstore.h"
#include "support/testdatafile.h"

#include <QTest>

namespace {

QStringList fields(const MailSetup& s) {
    return {s.smtpServer,
            QString::number(s.port),
            s.username,
            s.password,
            s.sender,
            s.subject,
            s.greetingHead,
            s.greetingTail,
            s.body,
            QString::number(s.html),
            QString::number(s.delay),
            s.attachment,
            s.dns,
            QString::number(s.allowPlain)};
}

QStringList fields(const Mail& m) {
    return {m.name, m.subject, m.greetingHead, m.greetingTail, m.body, QString::number(m.html), m.attachment};
}

QStringList names(const QList<MailStore::Preset>& presets) {
    QStringList out;
    for (const MailStore::Preset& p : presets)
        out << p.name;
    return out;
}

MailSetup sampleSetup() {
    MailSetup s;
    s.smtpServer = QStringLiteral("smtp.example.com");
    s.port = std::int16_t(-1); // port 65535 as its 16-bit field keeps it
    s.username = QStringLiteral("o'brien \"x\"");
    s.password = QStringLiteral("p%_?;--");
    s.sender = QStringLiteral("陳記工程 <info@office.example>");
    s.subject = QStringLiteral("報價單");
    s.greetingHead = QStringLiteral("親愛的");
    s.greetingTail = QStringLiteral("你好,");
    s.body = QStringLiteral("第一行\r\n第二行 'quoted'\r\n\r\n𠀋");
    s.html = true;
    s.delay = 32767;
    s.attachment = QStringLiteral("/a/b.pdf\r\n/c/d e.csv");
    s.dns = QStringLiteral("127.0.0.1:5353");
    s.allowPlain = true;
    return s;
}

Mail preset(const QString& name, const QString& subject) {
    return Mail{name,
                subject,
                QStringLiteral("Dear"),
                QStringLiteral(","),
                QStringLiteral("line 1\r\n\"line\" 2"),
                false,
                QStringLiteral("/x.pdf")};
}

} // namespace

class TestMailStore : public QObject {
    Q_OBJECT

private slots:
    void init() {
        data_ = std::make_unique<TestDataFile>();
        QVERIFY(data_->isOpen());
    }
    void cleanup() { data_.reset(); }

    void setupRoundTrip() {
        MailStore store;
        QVERIFY(!store.loadSetup());
        const MailSetup first = sampleSetup();
        store.saveSetup(first);
        QVERIFY(store.loadSetup());
        QCOMPARE(fields(*store.loadSetup()), fields(first));
        // A second save changes the one record instead of adding another.
        MailSetup second = first;
        second.smtpServer = QStringLiteral("mail.other.example");
        second.body.clear();
        second.allowPlain = false;
        store.saveSetup(second);
        QCOMPARE(fields(*store.loadSetup()), fields(second));
        // Written to the file: another opening reads the same.
        QVERIFY(data_->reopen());
        QCOMPARE(fields(*MailStore().loadSetup()), fields(second));
    }

    void presets() {
        MailStore store;
        QVERIFY(store.list().isEmpty());
        const auto a = store.save(preset(QStringLiteral("報價"), QStringLiteral("a")));
        const auto b = store.save(preset(QStringLiteral("O'Neil \"B\""), QStringLiteral("b")));
        const auto c = store.save(preset(QStringLiteral("報價"), QStringLiteral("c"))); // names may repeat
        QVERIFY(!a.isNull() && !(a == b) && !(b == c));
        QCOMPARE(names(store.list()), (QStringList{"報價", "O'Neil \"B\"", "報價"}));
        QCOMPARE(fields(*store.load(b)), fields(preset(QStringLiteral("O'Neil \"B\""), QStringLiteral("b"))));

        // Changed in place: same reference, same place in the list.
        Mail changed = preset(QStringLiteral("改名"), QStringLiteral("b2"));
        changed.html = true;
        changed.attachment.clear();
        QCOMPARE(store.save(changed, b), b);
        QCOMPARE(names(store.list()), (QStringList{"報價", "改名", "報價"}));
        QCOMPARE(store.list()[1].ref, b);
        QCOMPARE(fields(*store.load(b)), fields(changed));

        store.remove(a);
        QVERIFY(!store.load(a));
        store.remove(a); // already gone: nothing happens
        QCOMPARE(names(store.list()), (QStringList{"改名", "報價"}));
        QCOMPARE(store.list()[1].ref, c);
        // Saving over a preset removed meanwhile makes a new one.
        const auto again = store.save(preset(QStringLiteral("新"), QStringLiteral("n")), a);
        QVERIFY(!(again == a));
        QCOMPARE(names(store.list()), (QStringList{"改名", "報價", "新"}));
    }

    // The opener's pending change (here: backup settings) stays pending
    // through every mail write, and a roll back afterwards takes only it.
    void writesCommittedApart() {
        BackupSettingsStore backup;
        BackupRecord pending;
        pending.path = QStringLiteral("/pending");
        backup.save(pending);
        MailStore store;
        store.saveSetup(sampleSetup());
        const auto kept = store.save(preset(QStringLiteral("kept"), QString()));
        const auto gone = store.save(preset(QStringLiteral("gone"), QString()));
        store.remove(gone);
        QVERIFY(mainDatabase.inTransaction());
        QCOMPARE(backup.load()->path, QStringLiteral("/pending"));
        mainDatabase.rollback();
        QVERIFY(!backup.load());
        QCOMPARE(fields(*store.loadSetup()), fields(sampleSetup()));
        QCOMPARE(names(store.list()), QStringList{"kept"});
        QVERIFY(store.load(kept));
    }

private:
    std::unique_ptr<TestDataFile> data_;
};

QTEST_MAIN(TestMailStore)
#include "tst_mailstore.moc"
