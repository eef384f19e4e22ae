// Importing the old program's data files: every fixture against the record
// list FastDB itself produced, and damaged copies that must import nothing.
#include "core/schema.h"
#include "legacy/legacyimport.h"
#include "legacy/zelreader.h"
#include "legacyfixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <memory>

namespace fx = legacyfixtures;

namespace {
// One stored row of the imported file, read straight from SQLite.
struct StoredRow {
    qint64 oid = 0;
    QList<QVariant> values; // one per declared field; a null reference is an invalid QVariant
};

std::vector<qint64> blobOids(const void* data, int bytes) {
    std::vector<qint64> out(bytes / 8);
    std::memcpy(out.data(), data, out.size() * 8);
    return out;
}

// Every table of the imported file, rows in identifier order, read with
// plain SQLite and not through the program's data layer.
QHash<QString, std::vector<StoredRow>> readStored(const QString& file) {
    QHash<QString, std::vector<StoredRow>> out;
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    for (const dbTableDescriptor* t : zelvoDatabase::tables()) {
        QStringList columns{QStringLiteral("oid")};
        for (const auto& f : t->fields)
            columns << f.name;
        const QByteArray sql =
            QStringLiteral("select %1 from %2 order by oid").arg(columns.join(QLatin1Char(',')), t->name).toUtf8();
        sqlite3_stmt* raw_stmt = nullptr;
        if (sqlite3_prepare_v2(db.get(), sql.constData(), -1, &raw_stmt, nullptr) != SQLITE_OK)
            qFatal("%s: %s", sql.constData(), sqlite3_errmsg(db.get()));
        std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(raw_stmt, &sqlite3_finalize);
        auto& rows = out[t->name];
        while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
            StoredRow row;
            row.oid = sqlite3_column_int64(stmt.get(), 0);
            for (int c = 1; c <= int(t->fields.size()); ++c) {
                sqlite3_stmt* s = stmt.get();
                switch (sqlite3_column_type(s, c)) {
                case SQLITE_NULL:
                    row.values << QVariant();
                    break;
                case SQLITE_INTEGER:
                    row.values << QVariant(qint64(sqlite3_column_int64(s, c)));
                    break;
                case SQLITE_FLOAT:
                    row.values << QVariant(sqlite3_column_double(s, c));
                    break;
                case SQLITE_TEXT:
                    row.values << QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)),
                                                             sqlite3_column_bytes(s, c)));
                    break;
                default:
                    row.values << QVariant::fromValue(blobOids(sqlite3_column_blob(s, c), sqlite3_column_bytes(s, c)));
                }
            }
            rows.push_back(std::move(row));
        }
    }
    return out;
}

QJsonObject loadJson(const QString& name) {
    QFile f(fx::folder() + QLatin1Char('/') + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}
} // namespace

class TestLegacyImport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (const QString reason = fx::missingReason(); !reason.isEmpty())
            QFAIL(qPrintable(reason));
        registerSchema();
    }

    void everyRecordMatchesItsTwin_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("twin");
        QTest::newRow("small, 4-byte offsets") << "small32.zel"
                                               << "small32.expected.json";
        QTest::newRow("medium, 4-byte offsets") << "medium32.zel"
                                                << "medium32.expected.json";
        QTest::newRow("small, 8-byte offsets") << "small.zel.gz"
                                               << "small.expected.json";
        QTest::newRow("medium, 8-byte offsets") << "medium.zel.gz"
                                                << "medium.expected.json";
    }
    // Every table, every field; references followed to the same records (a
    // reference to anything but a record of its table becomes null), item
    // markers at the same places, texts decoded from Big5.
    void everyRecordMatchesItsTwin() {
        QFETCH(QString, fixture);
        QFETCH(QString, twin);
        QTemporaryDir tmp;
        const QString old = tmp.filePath(QStringLiteral("old.zel"));
        QVERIFY(fx::copyTo(fixture, old));
        QVERIFY(legacy::ZelFile::hasLegacyHeader(old)); // what start-up asks about
        const QByteArray before = fx::sha256(old);
        const QString imported = tmp.filePath(QStringLiteral("new.zel"));

        QElapsedTimer timer;
        timer.start();
        const LegacyImportResult result = importLegacyFile(old, imported);
        qInfo("%s imported in %lld ms", qPrintable(fixture), timer.elapsed());
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(fx::sha256(old), before);
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files, QDir::Name), (QStringList{"new.zel", "old.zel"}));

        const QJsonObject expectedTables = loadJson(twin).value(QLatin1String("tables")).toObject();
        QCOMPARE(expectedTables.size(), 14);
        const auto stored = readStored(imported);

        // Old identifier -> new identifier, table by table, from storage order.
        QHash<QString, QHash<qint64, qint64>> newId;
        for (const dbTableDescriptor* t : zelvoDatabase::tables()) {
            const QJsonArray expected = expectedTables.value(t->name).toArray();
            const auto& rows = stored.value(t->name);
            QVERIFY2(rows.size() == std::size_t(expected.size()), qPrintable(t->name));
            QCOMPARE(result.records.at(t->name), expected.size());
            for (qsizetype i = 0; i < expected.size(); ++i)
                newId[t->name].insert(expected[i].toObject().value(QLatin1String("oid")).toInteger(), rows[i].oid);
        }
        const auto mapped = [&](const QString& table, qint64 old) -> QVariant {
            const auto& ids = newId[table];
            return ids.contains(old) ? QVariant(ids.value(old)) : QVariant();
        };

        int compared = 0;
        for (const dbTableDescriptor* t : zelvoDatabase::tables()) {
            const QJsonArray expected = expectedTables.value(t->name).toArray();
            const auto& rows = stored.value(t->name);
            for (qsizetype i = 0; i < expected.size(); ++i) {
                const QJsonObject want = expected[i].toObject();
                for (std::size_t k = 0; k < t->fields.size(); ++k) {
                    const dbFieldDescriptor& f = t->fields[k];
                    // A setting of this program the old one did not have:
                    // an imported setup starts with it off.
                    if (t->name == QLatin1String("MailSetup") && f.name == QLatin1String("allowPlain")) {
                        QCOMPARE(rows[i].values[qsizetype(k)].toLongLong(), 0);
                        continue;
                    }
                    const QJsonValue w = want.value(f.name);
                    const QVariant got = rows[i].values[qsizetype(k)];
                    bool same = false;
                    switch (f.kind) {
                    case dbFieldKind::String:
                        same = got.toString() == w.toString();
                        break;
                    case dbFieldKind::Real8:
                        // The list holds single-precision values as their
                        // shortest decimal, which is what the import stores.
                        same = got.toDouble() == w.toDouble();
                        break;
                    case dbFieldKind::Bool:
                        same = got.toLongLong() == (w.toBool() ? 1 : 0);
                        break;
                    case dbFieldKind::Reference: {
                        const QVariant want =
                            w.toInteger() == 0 ? QVariant() : mapped(f.referencedTable, w.toInteger());
                        same = got.isValid() == want.isValid() && got.toLongLong() == want.toLongLong();
                        break;
                    }
                    case dbFieldKind::ReferenceArray: {
                        std::vector<qint64> want;
                        for (const QJsonValue e : w.toArray()) {
                            const qint64 old = e.toInteger();
                            if (old == 0 || old == 1)
                                want.push_back(old); // blank line, page break
                            else if (const QVariant n = mapped(QStringLiteral("QuotationItem"), old); n.isValid())
                                want.push_back(n.toLongLong());
                        }
                        same = got.value<std::vector<qint64>>() == want;
                        break;
                    }
                    default: // integers and date-times (seconds, -1 unset)
                        same = got.toLongLong() == w.toInteger();
                    }
                    if (!same || w.isUndefined())
                        QFAIL(qPrintable(
                            QStringLiteral("%1 %2 .%3: stored %4, expected %5")
                                .arg(t->name)
                                .arg(want.value(QLatin1String("oid")).toInteger())
                                .arg(f.name, got.toString(),
                                     QString::fromUtf8(QJsonDocument(QJsonArray{w}).toJson(QJsonDocument::Compact)))));
                    ++compared;
                }
            }
        }
        QVERIFY(compared > 0);
    }

    // The awkward cases of the small file, spelled out.
    void awkwardCasesOfTheSmallFile() {
        QTemporaryDir tmp;
        const QString imported = tmp.filePath(QStringLiteral("new.zel"));
        const LegacyImportResult result = importLegacyFile(fx::folder() + QStringLiteral("/small32.zel"), imported);
        QVERIFY2(result.ok, qPrintable(result.error));
        zelvoDatabase db;
        QVERIFY(db.open(QStringLiteral("new"), imported));

        // Big5 trail byte 0x5C ("\") inside 許 and 功, and a name of three lines.
        dbCursor<Product> products(dbCursorViewOnly, db);
        QCOMPARE(products.select(QStringLiteral("name like ?"), {QStringLiteral("許氏%")}), 1);
        QCOMPARE(products->name, QStringLiteral("許氏三相門鎖 (功能型)"));
        QCOMPARE(products.select(QStringLiteral("position=3 and price > 88 and price < 89")), 1);
        QCOMPARE(products->name, QStringLiteral("600x600 拋光磚\r\n連水泥沙底\r\n(另加損耗 5%)"));
        // A single-precision 12.34 is stored as the decimal 12.34.
        QCOMPARE(products.select(QStringLiteral("name=?"), {QStringLiteral("不銹鋼門鉸")}), 1);
        QCOMPARE(products->price, 12.34); // not 12.3400001525879

        // Quotation 1001: blank line and page break at the top level, a page
        // break and a blank line inside headings, three levels.
        dbCursor<Quotation> q(dbCursorViewOnly, db);
        QCOMPARE(q.select(QStringLiteral("id=?"), {QStringLiteral("1001")}), 1);
        const auto& top = q->quotationItems;
        QCOMPARE(top.size(), std::size_t(6));
        QCOMPARE(top[1].getOid(), 0);
        QCOMPARE(top[3].getOid(), 1);
        QCOMPARE(q->discount, 12000.0);
        zelvoCursor<QuotationItem> item(dbCursorViewOnly, db);
        QVERIFY(item.at(top[2]));
        const auto b = item->childs;
        QCOMPARE(b.size(), std::size_t(3));
        QCOMPARE(b[1].getOid(), 1);
        QVERIFY(item.at(b[2]));
        QCOMPARE(item->childs.size(), std::size_t(3));
        QCOMPARE(item->childs[1].getOid(), 0);
        // The line whose product was deleted, its identifier since reused by
        // an item, has no product; the other legacy reference reaches its product.
        QVERIFY(item.at(item->childs[2]));
        QVERIFY(item->product.isNull());
        dbCursor<QuotationItem> withProduct(dbCursorViewOnly, db);
        QCOMPARE(withProduct.select(QStringLiteral("product is not null")), 1);
        zelvoCursor<Product> product(dbCursorViewOnly, db);
        QVERIFY(product.at(withProduct->product));
        QCOMPARE(product->name, QStringLiteral("冷熱水混合龍頭\r\n(不銹鋼, 附軟喉)"));

        // A quotation without customer, and one for the customer marked removed.
        QCOMPARE(q.select(QStringLiteral("id=?"), {QStringLiteral("1002")}), 1);
        QVERIFY(q->customer.isNull());
        QCOMPARE(q.select(QStringLiteral("id=?"), {QStringLiteral("A1003")}), 1);
        zelvoCursor<Customer> customer(dbCursorViewOnly, db);
        QVERIFY(customer.at(q->customer));
        QCOMPARE(customer->name, QStringLiteral("陳大文"));
        QVERIFY(customer->removed);

        dbCursor<AboutConfig> about(dbCursorViewOnly, db);
        QCOMPARE(about.select(), 1);
        QCOMPARE(about->regName, QStringLiteral("大興裝修工程有限公司"));
        QCOMPARE(int(about->version), 5);
    }

    void damagedCopiesImportNothing_data() {
        QTest::addColumn<QByteArray>("content");
        const QByteArray small = fx::bytes(QStringLiteral("small32.zel"));
        QTest::newRow("cut right after the header") << small.left(84);
        QTest::newRow("cut before the object index ends") << small.left(fx::indexEntryAt(small, 4000));
        QTest::newRow("cut in half") << small.left(small.size() / 2);
        QTest::newRow("cut inside the last record") << small.left(fx::recordAt(small, 8261) + 16);
        QByteArray damaged = small;
        fx::setU32(damaged, fx::indexEntryAt(damaged, 1), 0x7ffffff0); // the table list beyond the file
        QTest::newRow("index: table list beyond the file") << damaged;
        damaged = small;
        fx::setU32(damaged, fx::indexEntryAt(damaged, 8217), 0x80000000); // a product's handle freed
        QTest::newRow("index: a product freed") << damaged;
        damaged = small;
        fx::setU32(damaged, fx::indexEntryAt(damaged, 8217), fx::recordAt(damaged, 8217) + 3); // internal object
        QTest::newRow("index: a product marked internal") << damaged;
        damaged = small;
        fx::setU32(damaged, fx::indexEntryAt(damaged, 8217), fx::recordAt(damaged, 8218)); // another record
        QTest::newRow("index: two oids for one record") << damaged;
        damaged = small;
        fx::setU32(damaged, 16 + qsizetype(fx::u32(damaged, 4)) * 24 + 16, 0x7fffffff); // indexUsed
        QTest::newRow("index: more entries than the file holds") << damaged;
        damaged = small;
        fx::setU32(damaged, fx::recordAt(damaged, 8217), 0x7fffffff); // the record's size
        QTest::newRow("record longer than the file") << damaged;
    }
    // A file that cannot be read completely: a message, no new file, no
    // temporary left behind, the old file unchanged.
    void damagedCopiesImportNothing() {
        QFETCH(QByteArray, content);
        QTemporaryDir tmp;
        const QString old = tmp.filePath(QStringLiteral("old.zel"));
        QVERIFY(fx::write(old, content));
        const LegacyImportResult result = importLegacyFile(old, tmp.filePath(QStringLiteral("new.zel")));
        QVERIFY(!result.ok);
        QVERIFY2(result.error.startsWith(QStringLiteral("舊版資料檔無法完整讀取")), qPrintable(result.error));
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList{"old.zel"});
        QCOMPARE(fx::sha256(old), QCryptographicHash::hash(content, QCryptographicHash::Sha256));
    }

    void existingTargetIsNotOverwritten() {
        QTemporaryDir tmp;
        const QString target = tmp.filePath(QStringLiteral("new.zel"));
        QVERIFY(fx::write(target, "mine"));
        const LegacyImportResult result = importLegacyFile(fx::folder() + QStringLiteral("/small32.zel"), target);
        QVERIFY(!result.ok);
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList{"new.zel"});
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("mine"));
    }

    // The header check that decides whether start-up offers an import (both
    // layouts of the old program's files pass it above).
    void onlyTheOldProgramsHeaderIsRecognised() {
        QVERIFY(legacy::ZelFile::hasLegacyHeader(fx::folder() + QStringLiteral("/small32.zel")));
        QTemporaryDir tmp;
        const QString ours = tmp.filePath(QStringLiteral("ours.zel"));
        {
            zelvoDatabase db;
            QVERIFY(db.open(QStringLiteral("ours"), ours));
        }
        QVERIFY(!legacy::ZelFile::hasLegacyHeader(ours));
        QVERIFY(!legacy::ZelFile::hasLegacyHeader(QByteArray(112, '\0')));
        QVERIFY(!legacy::ZelFile::hasLegacyHeader(QByteArray("text file\r\n")));
    }

    // Tables and fields are found by name: a field the file's description
    // does not have reads as its zero value, a table it does not have
    // imports as empty. A file that was not closed keeps committed rows up
    // to each table's last row, whatever that row's "next" says.
    void olderAndUnclosedFilesImport() {
        QByteArray old = fx::bytes(QStringLiteral("small32.zel"));
        const auto renameInDescription = [&old](std::uint32_t tableOid, const QByteArray& from, const QByteArray& to) {
            const qsizetype start = fx::recordAt(old, tableOid);
            const qsizetype at = old.indexOf(from + '\0', start);
            QVERIFY(at > start && at < start + qsizetype(fx::u32(old, start)));
            old.replace(at, from.size(), to);
        };
        renameInDescription(8196, "dns", "dnx");              // MailSetup.dns
        renameInDescription(8197, "Mail", "Maix");            // the Mail table
        fx::setU32(old, 8, 1);                                // dirty
        fx::setU32(old, fx::recordAt(old, 8226) + 4, 0x7fff); // Product's last row leads on

        QTemporaryDir tmp;
        QVERIFY(fx::write(tmp.filePath(QStringLiteral("old.zel")), old));
        const QString imported = tmp.filePath(QStringLiteral("new.zel"));
        const LegacyImportResult result = importLegacyFile(tmp.filePath(QStringLiteral("old.zel")), imported);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.records.at(QStringLiteral("Product")), 10);
        QCOMPARE(result.records.at(QStringLiteral("Mail")), 0);
        zelvoDatabase db;
        QVERIFY(db.open(QStringLiteral("new"), imported));
        dbCursor<MailSetup> setup(dbCursorViewOnly, db);
        QCOMPARE(setup.select(), 1);
        QCOMPARE(setup->dns, QString());
        QCOMPARE(setup->smtpServer, QStringLiteral("smtp.example.com.hk"));
        QCOMPARE(int(setup->port), 587);
    }

    // Some FastDB versions pad the header by one word before the roots.
    void paddedHeaderIsRead() {
        const QByteArray small = fx::bytes(QStringLiteral("small32.zel"));
        QByteArray padded = small;
        padded.replace(20, 48, small.mid(16, 48)); // roots move from 16 to 20
        fx::setU32(padded, 16, 0);
        const legacy::ZelFile file(fx::span(padded));
        QCOMPARE(file.offsetWidth(), 4);
        const legacy::Table* products = file.table(QStringLiteral("Product"));
        QVERIFY(products);
        QCOMPARE(file.rows(*products).size(), std::size_t(10));
    }
};

QTEST_MAIN(TestLegacyImport)
#include "tst_legacyimport.moc"
