// Start-up, data file resolution, data-version steps and exit of the main
// window, on real data files in a temporary start folder.
#include "app/mainform.h"
#include "catalogue/productlistform.h"
#include "core/db/schema.h"
#include "core/startfolder.h"
#include "core/startup.h"
#include "gui/dialogs.h"
#include "gui/errorreport.h"
#include "support/dialogsteps.h"
#include "support/modalscript.h"
#include "support/realwindow.h"
#include "support/testseams.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <sqlite3.h>

namespace {
void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(content);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A start folder named Quote inside a temporary folder, made current.
struct StartFolder {
    QTemporaryDir tmp;
    QString path = tmp.filePath(QStringLiteral("Quote"));
    QString previous = QDir::currentPath();
    StartFolder() {
        QDir().mkpath(path + QStringLiteral("/help"));
        writeFile(path + QStringLiteral("/help/index.htm"), "<html></html>");
        QDir::setCurrent(path);
    }
    ~StartFolder() {
        mainDatabase.close();
        QDir::setCurrent(previous);
    }
    QString file(const QString& name) const { return path + QLatin1Char('/') + name; }
};

// Runs SQL on a file through a separate connection, outside our layer.
void rawExec(const QString& file, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(file).constData(), &db);
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK)
        qFatal("rawExec: %s", err);
    sqlite3_close(db);
}

// Overwrites the first page of a table with garbage, as a failing disk would.
void overwritePage(const QString& file, const char* table) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "select rootpage, (select page_size from pragma_page_size) from sqlite_master where name=?",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, table, -1, SQLITE_STATIC);
    if (sqlite3_step(st) != SQLITE_ROW)
        qFatal("overwritePage: no table %s", table);
    const qint64 root = sqlite3_column_int64(st, 0);
    const qint64 size = sqlite3_column_int64(st, 1);
    sqlite3_finalize(st);
    sqlite3_close(db);
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite) || !f.seek((root - 1) * size))
        qFatal("overwritePage: cannot write %s", qPrintable(file));
    f.write(QByteArray(int(size), '\x5a'));
}

// Builds a data file of an older data version through the data layer.
void makeOldDatabase(const QString& file, int version) {
    registerSchema();
    zelvoDatabase db;
    QVERIFY(db.open(QStringLiteral("Quote"), file));
    insert(AboutConfig{QStringLiteral("舊公司"), std::int16_t(version)}, db);
    // Positions as old versions left them: repeated and with gaps.
    const auto box = insert(Unit{QStringLiteral("箱"), 4}, db);
    insert(Unit{QStringLiteral("包"), 4}, db);
    insert(ProductCategory{QStringLiteral("五金"), 9}, db);
    insert(ProductCategory{QStringLiteral("木料"), 0}, db);
    insert(CustomerCategory{QStringLiteral("地產"), 3}, db);
    Product cement;
    cement.name = QStringLiteral("水泥\r\n50公斤");
    cement.unit = box;
    cement.position = 7;
    const auto cementRef = insert(cement, db);
    Product noUnit;
    noUnit.name = QStringLiteral("人工");
    noUnit.position = 7;
    const auto noUnitRef = insert(noUnit, db);
    QuotationItem item;
    item.description = QStringLiteral("old text");
    item.unit = QStringLiteral("舊單位");
    item.product = cementRef;
    insert(item, db);
    item.product = noUnitRef;
    insert(item, db);
    item.product = dbReference<Product>(999); // removed long ago
    insert(item, db);
    item.product = dbReference<Product>();
    insert(item, db);
    Quotation q;
    q.id = QStringLiteral("Q001");
    q.transDate = dbDateTime(1000000000);
    insert(q, db);
    db.commit();
    db.close();
}
// Positions of units, product categories, customer categories and products,
// in storage order.
template <class T> QString positionsOf() {
    dbCursor<T> c;
    QStringList out;
    for (int i = 0, n = c.select(); i < n; ++i) {
        c.moveToIndex(i);
        out << QString::number(c->position);
    }
    return out.join(QLatin1Char(','));
}
QString dataPositions() {
    return positionsOf<Unit>() + QLatin1Char('|') + positionsOf<ProductCategory>() + QLatin1Char('|') +
           positionsOf<CustomerCategory>() + QLatin1Char('|') + positionsOf<Product>();
}

// "description/unit" of every quotation item, in storage order.
QString itemTexts() {
    dbCursor<QuotationItem> items;
    QStringList out;
    for (int i = 0, n = items.select(); i < n; ++i) {
        items.moveToIndex(i);
        out << items->description + QLatin1Char('/') + items->unit;
    }
    return out.join(QLatin1Char(','));
}
// The child of readOnlyFolderIsSaidOnceAndEditorsStayShut: starts the
// program in a folder it may not write (as a user without root's rights).
// A file of this version: tries to add a product, and returns 0 when the
// message came once at the start and F2 said so again instead of opening
// the editor. A file of an earlier version: returns 0 when the program said
// it cannot be brought up to date and ended with an error.
int runReadOnlyStart(const char* folder, bool current) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        return 4;
    if (!QDir::setCurrent(QString::fromLocal8Bit(folder)))
        return 5;
    registerSchema();
    int messages = 0;
    ModalScript script;
    const auto countInfo = [&messages](const QString& expected) {
        return [&messages, expected](TYesNoForm& f) {
            if (f.msg->text() == expected)
                ++messages;
            pressKey(f, Qt::Key_F4);
        };
    };
    TMainForm form;
    if (!current) {
        script.expect<TYesNoForm>(countInfo(readOnlyUpgradeMessage()));
        const bool started = form.startUp();
        return script.takeFailures().isEmpty() && messages == 1 && !started && form.exitCode() == 1 &&
                       !mainDatabase.isOpen()
                   ? 0
                   : 8;
    }
    script.expect<TYesNoForm>(countInfo(readOnlyMessage()));
    script.expect<TProductListForm>([&](TProductListForm& list) {
        pressKey(list, Qt::Key_F2);
        pressKey(list, Qt::Key_F12);
    });
    script.expect<TYesNoForm>(countInfo(readOnlyMessage()));
    if (!form.startUp() || !mainDatabase.isReadOnly())
        return 6;
    form.productAction->trigger();
    const QStringList failures = script.takeFailures();
    for (const QString& f : failures)
        std::fprintf(stderr, "%s\n", qPrintable(f));
    return failures.isEmpty() && messages == 2 ? 0 : 7;
}

// Starts the program in the folder and ends it through the exit question,
// as a user does; the program then ends as it always does. Prints what the
// open checked.
int runStartAndExit(const char* folder) {
    if (!QDir::setCurrent(QString::fromLocal8Bit(folder)))
        return 5;
    {
        TMainForm form;
        form.show();
        if (!form.startUp())
            return 6;
        std::printf("%d\n", int(mainDatabase.lastPageCheck()));
        ModalScript script;
        script.expectKey<TYesNoForm>(Qt::Key_Y);
        form.exitAction->trigger();
        if (!script.takeFailures().isEmpty() || form.isVisible())
            return 7;
    }
    return 0;
}
} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void init() { registerSchema(); }

    void fileResolution_data() {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("takenOver"); // whose content ends up in Quote.zel; empty: none
        QTest::addColumn<QStringList>("after");
        QTest::newRow("only ZelQuotation.zel")
            << QStringList{"ZelQuotation.zel"} << "ZelQuotation.zel" << QStringList{"Quote.zel"};
        QTest::newRow("another .zel only") << QStringList{"old.zel"} << "old.zel" << QStringList{"Quote.zel"};
        QTest::newRow("several others: first by name")
            << QStringList{"b.zel", "a.zel"} << "a.zel" << QStringList{"Quote.zel", "b.zel"};
        QTest::newRow("ZelQuoation2.zel renamed twice")
            << QStringList{"ZelQuoation2.zel"} << "ZelQuoation2.zel" << QStringList{"Quote.zel"};
        QTest::newRow("own file wins") << QStringList{"Quote.zel", "ZelQuotation.zel"} << "Quote.zel"
                                       << QStringList{"Quote.zel", "ZelQuotation.zel"};
        QTest::newRow("nothing") << QStringList{} << "" << QStringList{};
    }
    void fileResolution() {
        QFETCH(QStringList, present);
        QFETCH(QString, takenOver);
        QFETCH(QStringList, after);
        StartFolder folder;
        for (const QString& name : present)
            writeFile(folder.file(name), name.toUtf8());
        const QString start = normalizedStartFolder(QDir::currentPath());
        QCOMPARE(start, QDir(folder.path).canonicalPath());
        QCOMPARE(databaseNameFor(start), QStringLiteral("Quote"));
        QCOMPARE(resolveDataFile(start, QStringLiteral("Quote")), start + QStringLiteral("/Quote.zel"));
        QCOMPARE(QDir(folder.path).entryList({QStringLiteral("*.zel")}, QDir::Files, QDir::Name), after);
        if (!takenOver.isEmpty())
            QCOMPARE(readFile(folder.file(QStringLiteral("Quote.zel"))), takenOver.toUtf8());
    }

    void rootFolderNames() {
        QCOMPARE(normalizedStartFolder(QStringLiteral("/")), QStringLiteral("/"));
        QCOMPARE(normalizedStartFolder(QStringLiteral("/srv/Quote/")), QStringLiteral("/srv/Quote"));
        QCOMPARE(databaseNameFor(QStringLiteral("/")), QStringLiteral("ZelQuotation"));
        QCOMPARE(pathInFolder(QStringLiteral("/"), QStringLiteral("ZelQuotation.zel")),
                 QStringLiteral("/ZelQuotation.zel"));
    }

    void newDatabaseIsRaisedToVersionFive() {
        StartFolder folder;
        ScopedShell shell;
        TMainForm form;
        QVERIFY(form.startUp());
        QCOMPARE(mainDatabase.databaseName, QStringLiteral("Quote"));
        QCOMPARE(form.regName->text(), QStringLiteral("示範有限公司"));
        QCOMPARE(companyName, QStringLiteral("示範有限公司"));
        QCOMPARE(shell->opened, QStringList{startFolder() + QStringLiteral("/help/index.htm")});
        QVERIFY(!mainDatabase.inTransaction());
        dbCursor<AboutConfig> about;
        QCOMPARE(about.select(), 1);
        QCOMPARE(int(about->version), 5);
        QVERIFY(QFile::exists(folder.file(QStringLiteral("Quote.zel"))));
    }

    void versionThreeGetsItemTextsAndDates() {
        StartFolder folder;
        makeOldDatabase(folder.file(QStringLiteral("Quote.zel")), 3);
        ScopedShell shell;
        ScopedClock clock(QDateTime(QDate(2026, 12, 12), QTime(9, 15)));
        TMainForm form;
        QVERIFY(form.startUp());
        QVERIFY(shell->opened.isEmpty());
        QCOMPARE(companyName, QStringLiteral("舊公司"));
        dbCursor<QuotationItem> items;
        QCOMPARE(items.select(), 4);
        const QStringList expected{QStringLiteral("水泥\r\n50公斤|箱"), QStringLiteral("人工|"), QStringLiteral("|"),
                                   QStringLiteral("|")};
        for (int i = 0; i < 4; ++i) {
            items.moveToIndex(i);
            QCOMPARE(items->description + QLatin1Char('|') + items->unit, expected[i]);
        }
        dbCursor<Quotation> q;
        q.select();
        QCOMPARE(q->transDate.toDateTime(), clock->current);
    }

    void versionFourGetsOnlyDates() {
        StartFolder folder;
        makeOldDatabase(folder.file(QStringLiteral("Quote.zel")), 4);
        ScopedClock clock(QDateTime(QDate(2026, 12, 12), QTime(9, 15)));
        TMainForm form;
        QVERIFY(form.startUp());
        dbCursor<QuotationItem> items;
        items.select();
        QCOMPARE(items->description, QStringLiteral("old text"));
        dbCursor<Quotation> q;
        q.select();
        QCOMPARE(q->transDate.toDateTime(), clock->current);
        dbCursor<AboutConfig> about;
        about.select();
        QCOMPARE(int(about->version), 5);
    }

    // Each data step turns a small file of its version into the current
    // data: the company name after the first, positions 1..n after the
    // second, item texts from their products after the third (cleared, unit
    // included, where the product is gone), quotations dated at the fourth.
    // A current file is left as it is.
    void dataStepsFromEachVersion_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("company");
        QTest::addColumn<bool>("helpOpened");
        QTest::addColumn<QString>("positions"); // units | product categories | customer categories | products
        QTest::addColumn<QString>("items");
        QTest::addColumn<bool>("redated");
        const QString renumbered = QStringLiteral("1,2|1,2|1|1,2");
        const QString asStored = QStringLiteral("4,4|9,0|3|7,7");
        const QString fromProducts = QStringLiteral("水泥\r\n50公斤/箱,人工/,/,/");
        const QString old = QStringLiteral("old text/舊單位,old text/舊單位,old text/舊單位,old text/舊單位");
        QTest::newRow("1") << 1 << "示範有限公司" << true << renumbered << fromProducts << true;
        QTest::newRow("2") << 2 << "舊公司" << false << renumbered << fromProducts << true;
        QTest::newRow("3") << 3 << "舊公司" << false << asStored << fromProducts << true;
        QTest::newRow("4") << 4 << "舊公司" << false << asStored << old << true;
        QTest::newRow("5") << 5 << "舊公司" << false << asStored << old << false;
    }
    void dataStepsFromEachVersion() {
        QFETCH(int, version);
        QFETCH(QString, company);
        QFETCH(bool, helpOpened);
        QFETCH(QString, positions);
        QFETCH(QString, items);
        QFETCH(bool, redated);
        StartFolder folder;
        makeOldDatabase(folder.file(QStringLiteral("Quote.zel")), version);
        ScopedShell shell;
        ScopedClock clock(QDateTime(QDate(2026, 12, 12), QTime(9, 15)));
        TMainForm form;
        QVERIFY(form.startUp());
        QCOMPARE(form.regName->text(), company);
        QCOMPARE(!shell->opened.isEmpty(), helpOpened);
        QCOMPARE(dataPositions(), positions);
        QCOMPARE(itemTexts(), items);
        dbCursor<Quotation> q;
        QCOMPARE(q.select(), 1);
        QCOMPARE(q->transDate.stamp, redated ? dbDateTime::fromDateTime(clock->current).stamp : 1000000000);
        dbCursor<AboutConfig> about;
        about.select();
        QCOMPARE(int(about->version), 5);
    }

    // Starting again on a file in use, days later, changes nothing of its
    // quotations, positions or texts.
    void startingAgainChangesNothing() {
        StartFolder folder;
        makeOldDatabase(folder.file(QStringLiteral("Quote.zel")), 3);
        const auto snapshot = [] {
            dbCursor<Quotation> q;
            q.select();
            return QStringList{dataPositions(), itemTexts(), QString::number(q->transDate.stamp), q->id};
        };
        QStringList first;
        {
            ScopedClock clock(QDateTime(QDate(2026, 12, 12), QTime(9, 15)));
            TMainForm form;
            QVERIFY(form.startUp());
            first = snapshot();
        }
        for (int day = 1; day <= 2; ++day) {
            mainDatabase.close();
            ScopedClock clock(QDateTime(QDate(2026, 12, 12 + day), QTime(10, 0)));
            TMainForm form;
            QVERIFY(form.startUp());
            QCOMPARE(snapshot(), first);
        }
    }

    // A data file of zero bytes (a copy that failed, a file made by hand) is
    // a new data file.
    void zeroByteFileOpensAsANewFile() {
        StartFolder folder;
        writeFile(folder.file(QStringLiteral("Quote.zel")), QByteArray());
        ScopedShell shell;
        TMainForm form;
        QVERIFY(form.startUp());
        QCOMPARE(form.regName->text(), QStringLiteral("示範有限公司"));
        dbCursor<AboutConfig> about;
        QCOMPARE(about.select(), 1);
        QCOMPARE(int(about->version), 5);
        dbCursor<Product> products;
        QCOMPARE(products.select(), 0);
        QVERIFY(QFileInfo(folder.file(QStringLiteral("Quote.zel"))).size() > 0);
    }

    // A data file in a folder the user may not write opens for reading: the
    // user is told once at the start, and an editor that could never save
    // is not opened at all, so nothing typed is lost. One that an earlier
    // version wrote cannot be brought up to date: the program says so and
    // ends. Either way the file stays as it was.
    void readOnlyFolderIsSaidOnceAndEditorsStayShut_data() {
        QTest::addColumn<int>("version");
        QTest::newRow("this version") << 5;
        QTest::newRow("an earlier version") << 4;
    }
    void readOnlyFolderIsSaidOnceAndEditorsStayShut() {
        QFETCH(int, version);
        StartFolder folder;
        makeOldDatabase(folder.file(QStringLiteral("Quote.zel")), version);
        {
            zelvoDatabase db;
            QVERIFY(db.open(QStringLiteral("Quote"), folder.file(QStringLiteral("Quote.zel"))));
            Product p;
            p.name = QStringLiteral("水泥");
            insert(p, db);
            db.commit();
        }
        QFile::setPermissions(folder.file(QStringLiteral("Quote.zel")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther |
                                  QFileDevice::WriteOther);
        QFile::setPermissions(folder.path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                               QFileDevice::ReadOther | QFileDevice::ExeOther);
        QFile::setPermissions(folder.tmp.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                     QFileDevice::ExeOther);
        const QByteArray before = readFile(folder.file(QStringLiteral("Quote.zel")));
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--read-only-start"), folder.path, QString::number(version)});
        QVERIFY(child.waitForFinished(30000));
        QVERIFY2(child.exitCode() == 0, child.readAllStandardError().constData());
        QCOMPARE(readFile(folder.file(QStringLiteral("Quote.zel"))), before);
        QVERIFY(!QFile::exists(folder.file(QStringLiteral("Quote.zel-journal"))));
    }

    void failedDataStepLeavesTheFileAsItWas() {
        StartFolder folder;
        const QString file = folder.file(QStringLiteral("Quote.zel"));
        makeOldDatabase(file, 4);
        {
            // A file whose quotations cannot be updated: the 4-to-5 step fails.
            zelvoDatabase db;
            QVERIFY(db.open(QStringLiteral("Quote"), file));
            db.execute(QStringLiteral("create trigger refuse before update on Quotation "
                                      "begin select raise(abort, 'refused'); end"));
            db.commit();
        }
        TMainForm form;
        QVERIFY_THROWS_EXCEPTION(dbException, form.startUp());
        QVERIFY(!mainDatabase.inTransaction());
        QCOMPARE(form.regName->text(), QStringLiteral("示範有限公司"));
        QVERIFY(!form.startUpDone());
        dbCursor<AboutConfig> about;
        about.select();
        QCOMPARE(int(about->version), 4);
        dbCursor<Quotation> q;
        q.select();
        QCOMPARE(q->transDate.stamp, 1000000000);
    }

    // A file the program must not use is refused with the open error (and a
    // second line where the reason helps), left as it was, exit code 1.
    void refusedFileGivesTheOpenErrorAndIsKept_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("garbage") << "garbage"
                                 << "資料庫開啟錯誤.";
        QTest::newRow("newer version") << "newer"
                                       << "資料庫開啟錯誤.\n資料檔由較新版本的報價系統寫入, 請用新版本開啟.";
        QTest::newRow("damaged page") << "damaged"
                                      << "資料庫開啟錯誤.\n資料檔已損壞, 請還原備份.";
    }
    void refusedFileGivesTheOpenErrorAndIsKept() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        StartFolder folder;
        const QString file = folder.file(QStringLiteral("Quote.zel"));
        if (kind == QLatin1String("garbage")) {
            writeFile(file, QByteArray("這不是資料庫 not a database\x01\x02\x03", 40));
        } else {
            makeOldDatabase(file, 5);
            if (kind == QLatin1String("newer"))
                rawExec(file, "alter table Unit add column colour TEXT; update Unit set colour='red'; "
                              "pragma user_version=7;");
            else
                overwritePage(file, "AboutConfig");
        }
        const QByteArray before = readFile(file);
        TMainForm form;
        ModalScript script;
        script.expect<TYesNoForm>([&](TYesNoForm& f) {
            QCOMPARE(f.msg->text(), message);
            pressKey(f, Qt::Key_Escape);
        });
        QVERIFY(!form.startUp());
        QVERIFY(script.verifyDone());
        QCOMPARE(form.exitCode(), 1);
        QVERIFY(!mainDatabase.isOpen());
        QCOMPARE(readFile(file), before);
        QVERIFY(!QFile::exists(file + QStringLiteral("-journal")));
    }

    // After the program ended as usual, its next start checks only the pages
    // every start reads; a page damaged while the program was not running
    // still makes the whole file checked and refused, with the open error.
    void damageBetweenCleanRunsIsRefused() {
        StartFolder folder;
        const QString file = folder.file(QStringLiteral("Quote.zel"));
        // An earlier version's file: the run writes it (the data steps).
        makeOldDatabase(file, 4);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--start-and-exit"), folder.path});
        QVERIFY(child.waitForFinished(30000));
        QVERIFY2(child.exitCode() == 0, child.readAllStandardError().constData());
        QCOMPARE(child.readAllStandardOutput().trimmed().toInt(), int(dbPageCheck::StartPages));
        {
            zelvoDatabase db;
            QVERIFY(db.open(QStringLiteral("Quote"), file));
            QCOMPARE(db.lastPageCheck(), dbPageCheck::StartPages);
            dbCursor<AboutConfig> about(dbCursorViewOnly, db);
            QCOMPARE(about.select(), 1);
            QCOMPARE(int(about->version), 5);
        }
        overwritePage(file, "Product");
        const QByteArray before = readFile(file);
        TMainForm form;
        ModalScript script;
        script.expect<TYesNoForm>([](TYesNoForm& f) {
            QCOMPARE(f.msg->text(), QStringLiteral("資料庫開啟錯誤.\n資料檔已損壞, 請還原備份."));
            pressKey(f, Qt::Key_Escape);
        });
        QVERIFY(!form.startUp());
        QVERIFY(script.verifyDone());
        QCOMPARE(form.exitCode(), 1);
        QCOMPARE(readFile(file), before);
    }

    void quotationsNeedAProductFirst() {
        StartFolder folder;
        TMainForm form;
        QVERIFY(form.startUp());
        ModalScript script;
        script.expect<TYesNoForm>([](TYesNoForm& f) {
            QCOMPARE(f.msg->text(), QStringLiteral("請先按 [項目設定] 鈕制輸入項目."));
            pressKey(f, Qt::Key_F4);
        });
        form.quotationAction->trigger();
        QVERIFY(script.verifyDone());
    }

    void exitAsksAndCommits() {
        StartFolder folder;
        TMainForm form;
        form.show();
        QVERIFY(form.startUp());
        insert(Unit{QStringLiteral("pending"), 1});
        {
            ModalScript script;
            script.expect<TYesNoForm>([](TYesNoForm& f) {
                QCOMPARE(f.msg->text(), QStringLiteral("關閉系統?"));
                QVERIFY(f.NoButton->hasFocus());
                pressKey(f, Qt::Key_N);
            });
            pressKey(form, Qt::Key_F12);
            QVERIFY(script.verifyDone());
        }
        QVERIFY(form.isVisible());
        QVERIFY(form.productAction->isEnabled());
        QVERIFY(mainDatabase.inTransaction());
        {
            ModalScript script;
            script.expectKey<TYesNoForm>(Qt::Key_Y);
            form.exitAction->trigger();
            QVERIFY(script.verifyDone());
        }
        QVERIFY(!form.isVisible());
        for (QAction* a : {form.helpAction, form.productAction, form.customerAction, form.quotationAction,
                           form.systemAction, form.exitAction})
            QVERIFY(!a->isEnabled());
        QVERIFY(!mainDatabase.inTransaction());
        mainDatabase.close();
        QVERIFY(mainDatabase.open(QStringLiteral("Quote"), folder.file(QStringLiteral("Quote.zel"))));
        dbCursor<Unit> units;
        QCOMPARE(units.select(), 1);
    }

    void companyNameCanBeChanged() {
        StartFolder folder;
        TMainForm form;
        QVERIFY(form.startUp());
        ModalScript script;
        script.expect<TInputForm>([](TInputForm& f) {
            QCOMPARE(f.msg->text(), QStringLiteral("請輸入公司名稱:"));
            QCOMPARE(f.inputText->text(), QStringLiteral("示範有限公司"));
            f.inputText->setText(QStringLiteral("  大興建築有限公司 "));
            pressKey(f, Qt::Key_F4);
        });
        QTest::mouseDClick(form.regName, Qt::LeftButton);
        QVERIFY(script.verifyDone());
        QCOMPARE(form.regName->text(), QStringLiteral("大興建築有限公司"));
        QCOMPARE(companyName, QStringLiteral("大興建築有限公司"));
        QVERIFY(!mainDatabase.inTransaction());
        dbCursor<AboutConfig> about;
        about.select();
        QCOMPARE(about->regName, QStringLiteral("大興建築有限公司"));
    }

    // Without a browser the greeting of a new file stays silent, while F1
    // says why no page appears.
    void helpKeyOpensTheIndex() {
        StartFolder folder;
        ScopedShell shell;
        shell->result = false;
        TMainForm form;
        form.show();
        QVERIFY(form.startUp());
        QCOMPARE(shell->opened.size(), 1);
        {
            ModalScript script;
            expectInfo(script, QStringLiteral("找不到可開啟說明頁的瀏覽器."));
            pressKey(form, Qt::Key_F1);
            QVERIFY(script.verifyDone());
        }
        shell->result = true;
        shell->opened.clear();
        pressKey(form, Qt::Key_F1);
        QCOMPARE(shell->opened, QStringList{startFolder() + QStringLiteral("/help/index.htm")});
        QFile::remove(folder.file(QStringLiteral("help/index.htm")));
        pressKey(form, Qt::Key_F1);
        QCOMPARE(shell->opened.size(), 1);
    }

    // The program itself, started in an empty folder under a virtual X
    // display with a window manager, answered with real key presses.
    void realProgramStartsAndExits() {
        const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (sqlite.isEmpty())
            QFAIL("sqlite3 is needed (scripts/install-deps.sh installs it)");
        RealDisplay display;
        QVERIFY2(display.error().isEmpty(), qPrintable(display.error()));
        QTemporaryDir tmp;
        const QString folder = tmp.filePath(QStringLiteral("Quote"));
        QDir().mkpath(folder);

        QProcess app;
        display.start(app, QStringLiteral(ZQ_APP_BINARY), {}, folder);
        // Not the default folder: the title names it.
        const QString mainWindow = display.waitForWindow(QStringLiteral("報價系統 - ") + folder);
        QVERIFY2(!mainWindow.isEmpty(), "the main window never appeared");
        // The start-up runs right after the window appears.
        for (int i = 0; i < 100 && !QFile::exists(folder + QStringLiteral("/Quote.zel")); ++i)
            QTest::qWait(100);
        QTest::qWait(500);

        // A second copy on the same folder must neither hang nor touch the data.
        QProcess second;
        display.start(second, QStringLiteral(ZQ_APP_BINARY), {}, folder);
        const QString refusal = display.waitForWindow(QStringLiteral("信息"));
        QVERIFY2(!refusal.isEmpty(), "the second copy showed no message");
        display.activate(refusal);
        display.key(QStringLiteral("Escape"));
        QVERIFY(waitForExit(second));
        QCOMPARE(second.exitCode(), 1);

        display.activate(mainWindow);
        display.key(QStringLiteral("F12"));
        const QString question = display.waitForWindow(QStringLiteral("信息"));
        QVERIFY2(!question.isEmpty(), "the exit question never appeared");
        display.activate(question);
        display.key(QStringLiteral("y"));
        QVERIFY(waitForExit(app));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);

        QProcess query;
        query.start(sqlite, {folder + QStringLiteral("/Quote.zel"),
                             QStringLiteral("select version, regName from AboutConfig")});
        QVERIFY(query.waitForFinished());
        QCOMPARE(QString::fromUtf8(query.readAllStandardOutput()).trimmed(), QStringLiteral("5|示範有限公司"));
    }
};

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--start-and-exit") == 0)
        return runStartAndExit(argv[2]);
    if (argc == 4 && qstrcmp(argv[1], "--read-only-start") == 0)
        return runReadOnlyStart(argv[2], qstrcmp(argv[3], "5") == 0);
    TestStartup test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startup.moc"
