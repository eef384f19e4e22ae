// Importing the old program's data files: every fixture against the record
// list FastDB itself produced, and damaged copies that must import nothing.
#include "core/clock.h"
#include "core/db/schema.h"
#include "legacy/legacyimport.h"
#include "legacy/zelreader.h"
#include "legacyfixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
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

// The item trees of an imported file, read with plain SQLite: each line by
// the first word of its description ("?" when empty), sub-lines in braces,
// "-" a blank line and "=" a page break. An item may appear once in all
// trees; where one appears again (a loop, or a line in two places) the
// outline says "AGAIN" and goes no deeper.
class StoredTrees {
public:
    explicit StoredTrees(const QString& file) {
        const auto stored = readStored(file);
        for (const StoredRow& r : stored.value(QStringLiteral("QuotationItem")))
            items_.insert(r.oid, {firstWord(r.values[4].toString()), r.values[3].value<std::vector<qint64>>()});
        for (const StoredRow& r : stored.value(QStringLiteral("Quotation")))
            quotations_.append({r.values[1].toString(), r.values[3].value<std::vector<qint64>>()});
    }
    // Quotation id -> outline, then "(none)" -> the lines of no quotation.
    QMap<QString, QString> outlines() {
        QMap<QString, QString> out;
        for (const auto& [id, entries] : quotations_)
            out.insert(id, outline(entries));
        // Lines of no quotation: from those no line lists, then anything
        // left, which only a loop can reach.
        QSet<qint64> listed;
        for (const auto& [word, childs] : items_)
            listed.unite(QSet<qint64>(childs.begin(), childs.end()));
        QStringList rest;
        for (const bool listedToo : {false, true})
            for (auto it = items_.cbegin(); it != items_.cend(); ++it)
                if (!shown_.contains(it.key()) && listed.contains(it.key()) == listedToo)
                    rest << outline({it.key()});
        out.insert(QStringLiteral("(none)"), rest.join(QLatin1Char(';')));
        return out;
    }

private:
    static QString firstWord(const QString& text) {
        const QString word = text.section(QRegularExpression(QStringLiteral("[ \r\n]")), 0, 0);
        return word.isEmpty() ? QStringLiteral("?") : word;
    }
    QString outline(const std::vector<qint64>& entries) {
        QStringList parts;
        for (const qint64 oid : entries) {
            if (oid == 0 || oid == 1) {
                parts << (oid == 0 ? QStringLiteral("-") : QStringLiteral("="));
                continue;
            }
            if (shown_.contains(oid)) {
                parts << QStringLiteral("AGAIN");
                continue;
            }
            shown_.insert(oid);
            const auto& [word, childs] = items_[oid];
            parts << (childs.empty() ? word : word + QLatin1Char('{') + outline(childs) + QLatin1Char('}'));
        }
        return parts.join(QLatin1Char(','));
    }

    QMap<qint64, std::pair<QString, std::vector<qint64>>> items_; // by identifier
    QList<std::pair<QString, std::vector<qint64>>> quotations_;
    QSet<qint64> shown_;
};

// Sets the n-th entry of an item array (field at fieldOffset) of a record.
QByteArray withEntry(QByteArray b, std::uint32_t oid, int fieldOffset, int n, std::uint32_t value) {
    fx::setU32(b, fx::bodyAt(b, oid, fieldOffset) + 4 * n, value);
    return b;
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
            // A table of this program the old one did not have starts empty.
            if (!expectedTables.contains(t->name))
                continue;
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
                    // The status the old program did not keep: 已發出 for a
                    // quotation dated before today, else 未發出, dated as the
                    // quotation.
                    if (t->name == QLatin1String("Quotation") && f.name == QLatin1String("status")) {
                        const qint64 date = want.value(QLatin1String("transDate")).toInteger();
                        const qint64 today = currentClock().now().date().startOfDay().toSecsSinceEpoch();
                        QCOMPARE(rows[i].values[qsizetype(k)].toLongLong(), date < today ? 1 : 0);
                        continue;
                    }
                    if (t->name == QLatin1String("Quotation") && f.name == QLatin1String("statusDate")) {
                        QCOMPARE(rows[i].values[qsizetype(k)].toLongLong(),
                                 want.value(QLatin1String("transDate")).toInteger());
                        continue;
                    }
                    // Fields the old program never had: the settings are no
                    // seat's, and the change count is the import's own.
                    if (f.name == QLatin1String("seat")) {
                        QCOMPARE(rows[i].values[qsizetype(k)].toString(), QString());
                        continue;
                    }
                    if (f.name == QLatin1String(dbRowVersionField))
                        continue;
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
        QTest::addColumn<QString>("message"); // what the error must say
        const QByteArray small = fx::bytes(QStringLiteral("small32.zel"));
        const QString unreadable = QStringLiteral("舊版資料檔無法完整讀取");
        QTest::newRow("cut right after the header") << small.left(84) << unreadable;
        QTest::newRow("cut before the object index ends") << small.left(fx::indexEntryAt(small, 4000)) << unreadable;
        QTest::newRow("cut in half") << small.left(small.size() / 2) << unreadable;
        QTest::newRow("cut inside the last record") << small.left(fx::recordAt(small, 8261) + 16) << unreadable;
        QByteArray damaged = small;
        fx::setU32(damaged, fx::indexEntryAt(damaged, 1), 0x7ffffff0); // the table list beyond the file
        QTest::newRow("index: table list beyond the file") << damaged << unreadable;
        damaged = small;
        fx::setU32(damaged, fx::indexEntryAt(damaged, 8217), 0x80000000); // a product's handle freed
        QTest::newRow("index: a product freed") << damaged << unreadable;
        damaged = small;
        fx::setU32(damaged, fx::indexEntryAt(damaged, 8217), fx::recordAt(damaged, 8217) + 3); // internal object
        QTest::newRow("index: a product marked internal") << damaged << unreadable;
        damaged = small;
        fx::setU32(damaged, fx::indexEntryAt(damaged, 8217), fx::recordAt(damaged, 8218)); // another record
        QTest::newRow("index: two oids for one record") << damaged << unreadable;
        damaged = small;
        fx::setU32(damaged, 16 + qsizetype(fx::u32(damaged, 4)) * 24 + 16, 0x7fffffff); // indexUsed
        QTest::newRow("index: more entries than the file holds") << damaged << unreadable;
        damaged = small;
        fx::setU32(damaged, fx::recordAt(damaged, 8217), 0x7fffffff); // the record's size
        QTest::newRow("record longer than the file") << damaged << unreadable;

        // A record's link back to the one before it names another record.
        damaged = small;
        fx::setU32(damaged, fx::recordAt(damaged, 8218) + 8, 8215); // Product 8218 follows 8217
        QTest::newRow("chain: wrong back link") << damaged << QStringLiteral("資料表 Product 的記錄鏈在物件 8218 損壞");

        // Texts: length (with the terminating zero) at +0, offset at +4 of
        // the field. Product 8217's name is the last body of its record.
        const qsizetype name = fx::recordAt(small, 8217) + 12;
        const std::uint32_t nameLength = fx::u32(small, name);
        const auto textLength = [&small](qsizetype field, std::uint32_t length) {
            QByteArray d = small;
            fx::setU32(d, field, length);
            return d;
        };
        const QString productName = QStringLiteral("資料表 Product 的記錄 8217: 欄位 name ");
        QTest::newRow("text reaching into the next record")
            << textLength(name, nameLength + 16) << productName + QStringLiteral("超出記錄範圍");
        QTest::newRow("text one byte short of its terminator")
            << textLength(name, nameLength - 1) << productName + QStringLiteral("的文字長度與結尾不符");
        QTest::newRow("text of length zero")
            << textLength(name, 0) << productName + QStringLiteral("的文字長度與結尾不符");
        const qsizetype address = fx::recordAt(small, 8229) + 20; // a customer's address, the fax follows
        QTest::newRow("text taking in the next text's first byte")
            << textLength(address, fx::u32(small, address) + 1)
            << QStringLiteral("資料表 Customer 的記錄 8229: 欄位 address 的文字長度與結尾不符");
        damaged = small;
        fx::setU32(damaged, name + 4, 20); // the body inside the fixed fields
        QTest::newRow("text inside the fixed fields") << damaged << productName + QStringLiteral("的文字位置不對");
        damaged = small;
        fx::setU32(damaged, fx::recordAt(damaged, 8243) + 24, 40); // heading B2's 3 sub-lines
        QTest::newRow("sub-lines reaching past the record")
            << damaged << QStringLiteral("資料表 QuotationItem 的記錄 8243: 欄位 childs 超出記錄範圍");
        damaged = small;
        fx::setU32(damaged, fx::recordAt(damaged, 8243) + 28, 12); // their body over the fixed fields
        QTest::newRow("sub-lines inside the fixed fields")
            << damaged << QStringLiteral("資料表 QuotationItem 的記錄 8243: 欄位 childs 的陣列位置不對");
        // Table descriptions: Product's second field (price), the type in the
        // low byte at +24, the offset at +28.
        damaged = small;
        fx::setU32(damaged, fx::fieldEntryAt(damaged, 8206, 1) + 28, 36);
        QTest::newRow("description: field past the fixed part")
            << damaged << QStringLiteral("資料表 Product 的欄位 price 超出記錄的固定部分");
        damaged = small;
        fx::setU32(damaged, fx::recordAt(damaged, 8206) + 12, fx::u32(small, fx::recordAt(small, 8206) + 12) - 1);
        QTest::newRow("description: table name without its terminator")
            << damaged << QStringLiteral("資料表描述的名稱長度與結尾不符");

        // FastDB files of another program, or with a table description
        // damaged: a table or field the import reads is not there as the
        // old program declares it.
        const QString notOurs = QStringLiteral("不是舊版報價系統的資料檔, 沒有匯入任何資料:\n");
        const auto renamed = [&small](std::uint32_t table, const QByteArray& from, const QByteArray& to) {
            QByteArray d = small;
            if (!fx::renameInRecord(d, table, from, to))
                qFatal("no name %s in table %u", from.constData(), table);
            return d;
        };
        QTest::newRow("no Mail table") << renamed(8197, "Mail", "Maix") << notOurs + QStringLiteral("缺少資料表 Mail.");
        QTest::newRow("Product's description damaged")
            << renamed(8206, "Product", "Prodxct") << notOurs + QStringLiteral("缺少資料表 Product.");
        QTest::newRow("MailSetup without dns")
            << renamed(8196, "dns", "dnx") << notOurs + QStringLiteral("資料表 MailSetup 缺少欄位 dns.");
        QTest::newRow("category leading to another table")
            << renamed(8206, "ProductCategory", "ProductGroupsXY")
            << notOurs + QStringLiteral("資料表 Product 的欄位 category 類型不符");
        damaged = small;
        damaged[fx::fieldEntryAt(damaged, 8206, 1) + 24] = 7; // price held as text
        QTest::newRow("price of another type")
            << damaged << notOurs + QStringLiteral("資料表 Product 的欄位 price 類型不符 (類型 7).");
        // Item texts came with data version 4: a version-5 file has them.
        QTest::newRow("version 5 without item descriptions")
            << renamed(8203, "description", "descriptiox")
            << notOurs + QStringLiteral("資料表 QuotationItem 缺少欄位 description.");
    }
    // A file that cannot be read completely, or is not the old program's:
    // a message, no new file, no temporary left behind, the old file
    // unchanged.
    void damagedCopiesImportNothing() {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QTemporaryDir tmp;
        const QString old = tmp.filePath(QStringLiteral("old.zel"));
        QVERIFY(fx::write(old, content));
        const LegacyImportResult result = importLegacyFile(old, tmp.filePath(QStringLiteral("new.zel")));
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(message), qPrintable(result.error));
        QVERIFY(result.records.empty());
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList{"old.zel"});
        QCOMPARE(fx::sha256(old), QCryptographicHash::hash(content, QCryptographicHash::Sha256));
    }

    void loopingItemTreesAreBrokenAtTheRepeat_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("changed"); // "quotation id: outline" of what differs from the file
        QTest::addColumn<QString>("warning");
        const QByteArray small = fx::bytes(QStringLiteral("small32.zel"));
        constexpr int childs = 24, quotationItems = 28; // field offsets
        // Quotation 1001: A{2 lines}, blank, B{B1{2 lines}, page, B2{line,
        // blank, line}}, page, 2 lines. B is item 8244, B1 8240, B2 8243.
        const QString q1001 = QStringLiteral("報價單 1001 的項目重複出現或互相包含, 重複之處已略去.");
        QTest::newRow("a heading listing its grandparent")
            << withEntry(small, 8243, childs, 2, 8244)
            << QStringList{"1001: "
                           "A.{拆除舊有地台磚,拆除天花及燈槽},-,B.{B1.{PVC,冷熱水混合龍頭},=,B2.{電線,-}},=,雜項運費,"
                           "折扣",
                           "(none): 燈掣"}
            << q1001;
        QTest::newRow("a heading listing itself") << withEntry(small, 8240, childs, 0, 8240)
                                                  << QStringList{"1001: "
                                                                 "A.{拆除舊有地台磚,拆除天花及燈槽},-,B.{B1.{"
                                                                 "冷熱水混合龍頭},=,B2.{電線,-,燈掣}},=,雜項運費,折扣",
                                                                 "(none): PVC"}
                                                  << q1001;
        QTest::newRow("a quotation listing a line twice")
            << withEntry(small, 8236, quotationItems, 4, 8232)
            << QStringList{"1001: "
                           "A.{拆除舊有地台磚,拆除天花及燈槽},-,B.{B1.{PVC,冷熱水混合龍頭},=,B2.{電線,-,燈掣}},=,折扣",
                           "(none): 雜項運費"}
            << q1001;
        // Quotation 1002: three lines, the second without description.
        QTest::newRow("a heading of another quotation")
            << withEntry(small, 8249, quotationItems, 2, 8232) << QStringList{"1002: 不銹鋼門鉸,?", "(none): 乳膠漆"}
            << QStringLiteral("報價單 1002 的項目重複出現或互相包含, 重複之處已略去.");
        // B taken out of 1001 (a blank line in its place) and B1 listing B:
        // a loop among lines that no quotation lists.
        QTest::newRow("a loop in lines of no quotation")
            << withEntry(withEntry(small, 8236, quotationItems, 2, 0), 8240, childs, 0, 8244)
            << QStringList{"1001: A.{拆除舊有地台磚,拆除天花及燈槽},-,-,=,雜項運費,折扣",
                           "(none): PVC;B.{B1.{冷熱水混合龍頭},=,B2.{電線,-,燈掣}}"}
            << QStringLiteral("不屬於任何報價單的項目重複出現或互相包含, 重複之處已略去.");
    }
    // An item tree that loops back on itself (or lists a line twice) is
    // imported with the repeated entry left out and a warning naming the
    // quotation; every other line keeps its place, no record is lost, and
    // no line of the new file is reached twice.
    void loopingItemTreesAreBrokenAtTheRepeat() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, changed);
        QFETCH(QString, warning);
        QTemporaryDir tmp;
        const QString old = tmp.filePath(QStringLiteral("old.zel"));
        const QString imported = tmp.filePath(QStringLiteral("new.zel"));
        QVERIFY(fx::write(old, content));
        const LegacyImportResult result = importLegacyFile(old, imported);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.warnings, QStringList{warning});
        QCOMPARE(result.records.at(QStringLiteral("QuotationItem")), 17);

        QMap<QString, QString> want{
            {QStringLiteral("1001"),
             QStringLiteral("A.{拆除舊有地台磚,拆除天花及燈槽},-,B.{B1.{PVC,冷熱水混合龍頭},=,B2.{"
                            "電線,-,燈掣}},=,雜項運費,折扣")},
            {QStringLiteral("1002"), QStringLiteral("不銹鋼門鉸,?,乳膠漆")},
            {QStringLiteral("A1003"), QStringLiteral("許氏三相門鎖,=,門鎖安裝人工")},
            {QStringLiteral("(none)"), QString()},
        };
        for (const QString& c : changed)
            want[c.section(QStringLiteral(": "), 0, 0)] = c.section(QStringLiteral(": "), 1);
        // As lines, so that a failure shows them.
        const auto lines = [](const QMap<QString, QString>& outlines) {
            QStringList out;
            for (auto it = outlines.cbegin(); it != outlines.cend(); ++it)
                out << it.key() + QStringLiteral(": ") + it.value();
            return out;
        };
        QCOMPARE(lines(StoredTrees(imported).outlines()), lines(want));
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

    // A file that was not closed keeps committed rows up to each table's
    // last row, whatever that row's "next" says.
    void unclosedFileImports() {
        QByteArray old = fx::bytes(QStringLiteral("small32.zel"));
        fx::setU32(old, 8, 1);                                // dirty
        fx::setU32(old, fx::recordAt(old, 8226) + 4, 0x7fff); // Product's last row leads on
        QTemporaryDir tmp;
        QVERIFY(fx::write(tmp.filePath(QStringLiteral("old.zel")), old));
        const LegacyImportResult result =
            importLegacyFile(tmp.filePath(QStringLiteral("old.zel")), tmp.filePath(QStringLiteral("new.zel")));
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.records.at(QStringLiteral("Product")), 10);
        QCOMPARE(result.records.at(QStringLiteral("Mail")), 2);
        QVERIFY(result.warnings.isEmpty());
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
