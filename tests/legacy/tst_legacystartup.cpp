// The old program's data file at start-up (the question, Yes, No, a damaged
// file) and the same import from the command line.
#include "app/mainform.h"
#include "core/db/schema.h"
#include "core/startup.h"
#include "gui/dialogs.h"
#include "legacyfixtures.h"
#include "support/modalscript.h"
#include "support/testseams.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace fx = legacyfixtures;

namespace {
// The exact text the start-up question must show; answer() compares it with QCOMPARE, so a change
// of wording in the program fails every test that expects the question.
const QString question = QStringLiteral("發現舊版資料檔, 要匯入嗎?");
// The message expected whenever the data file cannot be opened as the program's own, after No or
// after a failed import, before start-up returns false.
const QString openError = QStringLiteral("資料庫開啟錯誤.");

// A start folder named Quote holding the old program's file as Quote.zel.
struct StartFolder {
    // Declared first because members are built in declaration order and path needs tmp; it is also
    // destroyed last, after the destructor body has closed the database and restored the
    // directory, so the folder is removed only then.
    QTemporaryDir tmp;
    QString path = tmp.filePath(QStringLiteral("Quote"));
    // Taken before the constructor body changes the working directory, so the destructor can put
    // it back and the next test does not start inside a removed folder.
    QString previous = QDir::currentPath();
    // Writes the bytes as Quote.zel and then makes the folder current, so startUp() finds that
    // file there, as the checks of mainDatabase.fileName() against folder.file() show.
    explicit StartFolder(const QByteArray& dataFile) {
        QDir().mkpath(path);
        fx::write(file(QStringLiteral("Quote.zel")), dataFile);
        QDir::setCurrent(path);
    }
    // The database is closed before the directory is restored and before tmp deletes the folder,
    // so the next test's start-up begins with no data file open.
    ~StartFolder() {
        mainDatabase.close();
        QDir::setCurrent(previous);
    }
    QString file(const QString& name) const { return path + QLatin1Char('/') + name; }
    // Files only, sorted by name, so comparisons with literal lists do not depend on the order the
    // directory returns its entries.
    QStringList files() const { return QDir(path).entryList(QDir::Files, QDir::Name); }
};

// Builds one ModalScript step for a TYesNoForm: it checks the shown text exactly, then presses the
// given key, which is what answers or dismisses the dialog.
std::function<void(TYesNoForm&)> answer(const QString& text, int key) {
    return [text, key](TYesNoForm& d) {
        QCOMPARE(d.msg->text(), text);
        pressKey(d, key);
    };
}

// Returned by value, so each test can patch its own bytes without changing what another test
// receives.
QByteArray small32() {
    return fx::bytes(QStringLiteral("small32.zel"));
}
} // namespace

class TestLegacyStartup : public QObject {
    Q_OBJECT

private slots:
    // Fails the whole run at once when a fixture is unavailable, with the reason given, instead of
    // each test failing later on empty data.
    void initTestCase() {
        if (const QString reason = fx::missingReason(); !reason.isEmpty())
            QFAIL(qPrintable(reason));
    }
    // Runs before every test, so each TMainForm starts with the schema registered.
    void init() { registerSchema(); }

    // Y accepts the import: the original is kept byte for byte as Quote.zel.old, Quote.zel becomes
    // the new database, and the fixture's 10 products and 3 quotations are readable through it.
    void yesImportsAndKeepsTheOldFile() {
        const QByteArray old = small32();
        StartFolder folder(old);
        ModalScript script;
        script.expect<TYesNoForm>(answer(question, Qt::Key_Y));
        TMainForm form;
        QVERIFY(form.startUp());
        QVERIFY(script.verifyDone());
        QCOMPARE(folder.files(), (QStringList{"Quote.zel", "Quote.zel.old"}));
        QCOMPARE(fx::sha256(folder.file(QStringLiteral("Quote.zel.old"))),
                 QCryptographicHash::hash(old, QCryptographicHash::Sha256));
        QCOMPARE(mainDatabase.fileName(), folder.file(QStringLiteral("Quote.zel")));
        // The registration name shown on the form comes from the imported data, so the form is
        // reading the new database after the import.
        QCOMPARE(form.regName->text(), QStringLiteral("大興裝修工程有限公司"));
        dbCursor<Product> products;
        QCOMPARE(products.select(), 10);
        dbCursor<Quotation> quotations;
        QCOMPARE(quotations.select(), 3);
    }

    // A second import never replaces the original kept by an earlier one.
    void earlierOldFileIsKept() {
        // With Quote.zel.old already holding "earlier", the new copy of the original goes to
        // Quote.zel.old2 and the earlier file keeps its hash.
        const QByteArray old = small32();
        StartFolder folder(old);
        QVERIFY(fx::write(folder.file(QStringLiteral("Quote.zel.old")), "earlier"));
        ModalScript script;
        script.expect<TYesNoForm>(answer(question, Qt::Key_Y));
        TMainForm form;
        QVERIFY(form.startUp());
        QCOMPARE(folder.files(), (QStringList{"Quote.zel", "Quote.zel.old", "Quote.zel.old2"}));
        QCOMPARE(fx::sha256(folder.file(QStringLiteral("Quote.zel.old"))),
                 QCryptographicHash::hash("earlier", QCryptographicHash::Sha256));
        QCOMPARE(fx::sha256(folder.file(QStringLiteral("Quote.zel.old2"))),
                 QCryptographicHash::hash(old, QCryptographicHash::Sha256));
    }

    // An old file of data version 3, from before items had texts of their
    // own (their description and unit fields are not in the file): the
    // version steps run on the imported file, following the remapped legacy
    // product references.
    void importedOlderVersionIsUpgraded() {
        // The version byte is checked to be 5 before it is set to 3, so a changed fixture fails
        // here instead of quietly testing an upgrade that does not happen.
        QByteArray old = small32();
        const qsizetype about = fx::recordAt(old, 8261); // the AboutConfig record
        QCOMPARE(int(old[about + 20]), 5);               // version, an int2
        old[about + 20] = 3;
        // Each new name is as long as the old one (11 and 4 characters), so the record's byte
        // layout stays the same and only the field names differ.
        QVERIFY(fx::renameInRecord(old, 8203, "description", "descriptiox")); // QuotationItem's description
        QVERIFY(fx::renameInRecord(old, 8203, "unit", "unix"));
        StartFolder folder(old);
        // A fixed clock, so the transDate written on the quotation during the upgrade can be
        // compared exactly at the end.
        ScopedClock clock(QDateTime(QDate(2026, 12, 12), QTime(9, 15)));
        ModalScript script;
        script.expect<TYesNoForm>(answer(question, Qt::Key_Y));
        TMainForm form;
        QVERIFY(form.startUp());
        dbCursor<AboutConfig> version;
        version.select();
        // The version steps ran, taking the stored version from 3 back up to 5.
        QCOMPARE(int(version->version), 5);
        dbCursor<QuotationItem> items;
        // Exactly one item refers to a product, and it received that product's text and unit; the
        // next checks show that no item without a product gained a description.
        QCOMPARE(items.select(QStringLiteral("product is not null")), 1);
        QCOMPARE(items->description, QStringLiteral("冷熱水混合龍頭\r\n(不銹鋼, 附軟喉)"));
        QCOMPARE(items->unit, QStringLiteral("個"));
        QCOMPARE(items.select(QStringLiteral("product is null and description<>''")), 0);
        dbCursor<Quotation> q;
        q.select();
        // The upgrade stamped the quotation with the clock's current time.
        QCOMPARE(q->transDate.toDateTime(), clock->current);
    }

    // A quotation whose item tree loops back on itself: the import says
    // which one and leaves the repeated entry out, and the program starts.
    void loopingTreeIsReportedAndStarts() {
        QByteArray old = small32();
        const qsizetype b2 = fx::bodyAt(old, 8243, 24); // heading B2's sub-lines
        fx::setU32(old, b2 + 8, 8244);                  // the third is B, its own parent's heading
        StartFolder folder(old);
        ModalScript script;
        script.expect<TYesNoForm>(answer(question, Qt::Key_Y));
        // After the import a second message names quotation 1001 and the left-out repeat; Escape
        // closes it and start-up still returns true.
        script.expect<TYesNoForm>([](TYesNoForm& d) {
            QCOMPARE(d.msg->text(), QStringLiteral("舊版資料檔已匯入, 但其中有損壞之處:\n"
                                                   "報價單 1001 的項目重複出現或互相包含, 重複之處已略去."));
            pressKey(d, Qt::Key_Escape);
        });
        TMainForm form;
        QVERIFY(form.startUp());
        QVERIFY(script.verifyDone());
        // The import finished despite the loop, so the original is kept as Quote.zel.old just as
        // in the plain Yes case.
        QCOMPARE(folder.files(), (QStringList{"Quote.zel", "Quote.zel.old"}));
        dbCursor<Quotation> quotations;
        QCOMPARE(quotations.select(), 3);
    }

    // N refuses the import; the old file then cannot be opened as the program's database, the open
    // error is shown, start-up fails with exit code 1 and Quote.zel stays exactly as written, with
    // no .old copy.
    void noEndsTheProgramAsBefore() {
        const QByteArray old = small32();
        StartFolder folder(old);
        ModalScript script;
        script.expect<TYesNoForm>(answer(question, Qt::Key_N));
        script.expect<TYesNoForm>(answer(openError, Qt::Key_Escape));
        TMainForm form;
        QVERIFY(!form.startUp());
        QVERIFY(script.verifyDone());
        QCOMPARE(form.exitCode(), 1);
        QCOMPARE(folder.files(), QStringList{"Quote.zel"});
        QCOMPARE(fx::sha256(folder.file(QStringLiteral("Quote.zel"))),
                 QCryptographicHash::hash(old, QCryptographicHash::Sha256));
    }

    // Yes is answered but the read fails; only the start of the message is checked, and its full
    // text is printed when the check fails. The open error follows and the file is left as it was.
    void damagedFileSaysWhatWasWrongAndChangesNothing() {
        const QByteArray whole = small32();
        const QByteArray old = whole.left(fx::recordAt(whole, 8261) + 16); // inside the last record
        StartFolder folder(old);
        ModalScript script;
        script.expect<TYesNoForm>(answer(question, Qt::Key_Y));
        script.expect<TYesNoForm>([](TYesNoForm& d) {
            QVERIFY2(d.msg->text().startsWith(QStringLiteral("舊版資料檔無法完整讀取")), qPrintable(d.msg->text()));
            pressKey(d, Qt::Key_Escape);
        });
        script.expect<TYesNoForm>(answer(openError, Qt::Key_Escape));
        TMainForm form;
        QVERIFY(!form.startUp());
        QVERIFY(script.verifyDone());
        QCOMPARE(folder.files(), QStringList{"Quote.zel"});
        QCOMPARE(fx::sha256(folder.file(QStringLiteral("Quote.zel"))),
                 QCryptographicHash::hash(old, QCryptographicHash::Sha256));
    }

    // A data file of ours is opened without any question.
    void ownFileIsNotQuestioned() {
        // An empty Quote.zel is written and then removed, so the folder starts with no data file
        // and the Quote.zel found afterwards is the one start-up made.
        StartFolder folder({});
        QFile::remove(folder.file(QStringLiteral("Quote.zel")));
        ScopedShell shell;
        TMainForm form;
        QVERIFY(form.startUp());
        QCOMPARE(folder.files(), QStringList{"Quote.zel"});
    }

    // Each row gives the bytes written as OLD.zel, whether NEW.zel exists beforehand, the expected
    // exit code, a text the output must contain and, for a successful import, a warning expected
    // on the error stream.
    void commandLine_data() {
        QTest::addColumn<QByteArray>("old");
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("warning"); // on the error stream of a successful import
        QTest::newRow("imported") << small32() << false << 0 << QStringLiteral("已匯入 51 筆記錄") << QString();
        QByteArray looping = small32();
        fx::setU32(looping, fx::bodyAt(looping, 8243, 24) + 8, 8244); // heading B2 lists B, its parent
        QTest::newRow("imported with a loop broken")
            << looping << false << 0 << QStringLiteral("已匯入 51 筆記錄")
            << QStringLiteral("報價單 1001 的項目重複出現或互相包含, 重複之處已略去.");
        // small32() is called twice, and each call returns the same fixture, so the cut position
        // is found in the same bytes that are cut.
        QTest::newRow("damaged") << small32().left(fx::recordAt(small32(), 8261) + 16) << false << 1
                                 << QStringLiteral("舊版資料檔無法完整讀取") << QString();
        // An existing NEW.zel makes the import refuse with code 1; its content "keep" is shown
        // unchanged by the hash comparison below.
        QTest::newRow("target exists") << small32() << true << 1 << QStringLiteral("已存在") << QString();
        // Bytes that begin like an SQLite database are refused as not being the old program's
        // file.
        QTest::newRow("not the old program's file")
            << QByteArray("SQLite format 3") << false << 1 << QStringLiteral("不是舊版報價系統的資料檔") << QString();
    }
    void commandLine() {
        QFETCH(QByteArray, old);
        QFETCH(bool, targetExists);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QString, warning);
        QTemporaryDir tmp;
        const QString oldFile = tmp.filePath(QStringLiteral("OLD.zel"));
        const QString newFile = tmp.filePath(QStringLiteral("NEW.zel"));
        QVERIFY(fx::write(oldFile, old));
        if (targetExists)
            QVERIFY(fx::write(newFile, "keep"));
        // Taken before the run so that, after a failure, NEW.zel can be shown to be exactly as it
        // was, whether it existed or not.
        const QByteArray before = fx::sha256(newFile);
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY")); // needs no window system
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        app.setProcessEnvironment(env);
        // --import takes the old file first and the new file second.
        app.start(QStringLiteral(ZQ_APP_BINARY), {QStringLiteral("--import"), oldFile, newFile});
        QVERIFY(app.waitForFinished(60000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), exitCode);
        const QString output = QString::fromUtf8(app.readAllStandardOutput());
        const QString errors = QString::fromUtf8(app.readAllStandardError());
        // A successful run reports on standard output and a failed one on the error stream; both
        // streams are printed if the text is missing.
        QVERIFY2((exitCode == 0 ? output : errors).contains(message), qPrintable(output + errors));
        // A row without a warning demands that the error stream holds no repeated-entry report, so
        // a clean import warns of nothing.
        if (exitCode == 0)
            QVERIFY2(warning.isEmpty() ? !errors.contains(QStringLiteral("重複之處")) : errors.contains(warning),
                     qPrintable(errors));
        // The source file is never changed, whatever the outcome.
        QCOMPARE(fx::sha256(oldFile), QCryptographicHash::hash(old, QCryptographicHash::Sha256));
        if (exitCode == 0) {
            // Only the two named files: the command-line import leaves no .old copy or other file
            // beside them.
            QCOMPARE(QDir(tmp.path()).entryList(QDir::Files, QDir::Name), (QStringList{"NEW.zel", "OLD.zel"}));
            zelvoDatabase db;
            // Opened as a database of its own rather than through mainDatabase, and read with a
            // view-only cursor, so the check reads what was written to NEW.zel.
            QVERIFY(db.open(QStringLiteral("NEW"), newFile));
            dbCursor<Customer> customers(dbCursorViewOnly, db);
            QCOMPARE(customers.select(), 4);
        } else {
            QCOMPARE(fx::sha256(newFile), before);
            // A failed run adds no file: only OLD.zel remains, plus NEW.zel when it was there
            // before.
            QCOMPARE(QDir(tmp.path()).entryList(QDir::Files).size(), targetExists ? 2 : 1);
        }
    }
};

QTEST_MAIN(TestLegacyStartup)
#include "tst_legacystartup.moc"
