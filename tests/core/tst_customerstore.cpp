// The customer store on a real data file: a customer reads back as it was
// saved, the list's filters take the user's text literally and its order
// and counts, no customer with quotations is removed, the exact e-mail
// look-up, and the customer categories.
#include "core/errortext.h"
#include "core/stores/customerstore.h"
#include "lookupcases.h"
#include "support/testdatafile.h"

#include <QTest>

#include <functional>
#include <memory>

namespace {

// Every compared field is joined with '|' into one string, so a single QCOMPARE shows a whole
// record. The flag, category identifier and update stamp are turned into numbers. rowVersion is
// not among them, so a save that counts the change still compares equal.
QString fields(const Customer& c) {
    return QStringList{c.name,
                       c.address,
                       c.telephone,
                       c.fax,
                       c.email,
                       c.website,
                       c.remark,
                       QString::number(c.removed),
                       QString::number(c.category.getOid()),
                       QString::number(c.lastUpdate.stamp)}
        .join(QLatin1Char('|'));
}

// Sets only the fields the list filters and sorts on. Address, telephone, fax and website stay as
// a default Customer has them.
Customer customer(const char* name, dbReference<CustomerCategory> category, std::int64_t updated,
                  const char* email = "", const char* remark = "") {
    Customer c;
    c.name = QString::fromUtf8(name);
    c.category = category;
    c.lastUpdate = dbDateTime(updated);
    c.email = QString::fromUtf8(email);
    c.remark = QString::fromUtf8(remark);
    return c;
}

// The text the user is shown when the action refuses a record changed
// since it was read; empty when the action went through.
QString refusal(const std::function<void()>& action) {
    try {
        action();
    } catch (const dbException& e) {
        // Only the record-changed code is turned into text. Any other database error is thrown on
        // and fails the test, so a refusal for another reason is never taken for this one.
        if (e.getErrCode() != dbRecordChanged)
            throw;
        return exceptionText(e);
    }
    return QString();
}

void addQuotation(dbReference<Customer> customer) {
    static int made = 0; // quotation numbers are unique on a server
    Quotation q;
    // The counter is static and never reset, so numbers run Q1, Q2, … across every slot and data
    // row of the run.
    q.id = QStringLiteral("Q%1").arg(++made);
    q.customer = customer;
    // The quotation refers to the customer. This is what inUse reports and what the list counts in
    // its sixth cell.
    insert(q);
}

} // namespace

// Each slot runs on a fresh data file: init opens it before the slot and cleanup drops it after.
// No record carries over between slots or data rows.
class TestCustomerStore : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void customerReadsBackAsSaved();
    void customerChangedSinceReadIsRefused();
    void list_data();
    void list();
    void removeRefusedWhileInUse();
    void emailExists();
    void categories();

private:
    std::unique_ptr<TestDataFile> file_;
};

void TestCustomerStore::init() {
    file_ = std::make_unique<TestDataFile>();
    QVERIFY(file_->isOpen());
}

void TestCustomerStore::cleanup() {
    file_.reset();
}

void TestCustomerStore::customerReadsBackAsSaved() {
    CustomerStore store;
    const dbReference<CustomerCategory> trade = store.categories().add(QStringLiteral("水電"));
    Customer c = customer("O'Brien \"裝修\" 100%_", trade, 1700000000, "obrien@example.com.hk", "月結\r\n九十天");
    c.address = QStringLiteral("九龍旺角彌敦道1號\r\n3樓");
    c.telephone = QStringLiteral("2345 6789");
    c.fax = QStringLiteral("2345-6780");
    c.website = QStringLiteral("http://www.example.com.hk/?a=1&b='2'");
    // Set to true so the flag is shown to be stored rather than left at a default. The update
    // below clears it again to show it is written there too.
    c.removed = true;
    const dbReference<Customer> ref = store.save(c);
    QVERIFY(!ref.isNull());
    QCOMPARE(fields(*store.load(ref)), fields(c));
    mainDatabase.commit();
    QVERIFY(file_->reopen());
    QCOMPARE(fields(*store.load(ref)), fields(c));

    // Updating keeps the reference and writes every field.
    c.name = QStringLiteral("陳記");
    c.removed = false;
    // The category becomes a null reference, so the update must write an empty reference over 水電
    // instead of skipping it.
    c.category = dbReference<CustomerCategory>();
    c.lastUpdate = dbDateTime(1700000500);
    QCOMPARE(store.save(c, ref), ref);
    QCOMPARE(fields(*store.load(ref)), fields(c));

    // A customer that is gone is neither updated nor brought back.
    QVERIFY(store.remove(ref));
    mainDatabase.commit();
    // The save of the removed, committed customer fails with the record-changed message; load and
    // list below show it was not recreated.
    QCOMPARE(refusal([&] { store.save(c, ref); }), QStringLiteral("記錄已被其他使用者更改, 請重新開啟."));
    QVERIFY(!store.load(ref).has_value());
    QCOMPARE(store.list(CustomerFilter{}).rowCount(), 0);
}

// Each save counts the change; a customer saved or removed as it was read
// before the last change is refused, and the whole transaction with it.
void TestCustomerStore::customerChangedSinceReadIsRefused() {
    CustomerStore store;
    const dbReference<Customer> ref = store.save(customer("陳記", {}, 1700000000));
    mainDatabase.commit();
    Customer read = *store.load(ref);
    // A freshly committed customer starts at version 0. The save of the copy raises it to 1, which
    // is why read, still holding 0, is refused further down.
    QCOMPARE(read.rowVersion, 0);
    Customer other = read;
    other.name = QStringLiteral("乙");
    // An empty text means the save went through without a record-changed error.
    QCOMPARE(refusal([&] { store.save(other, ref); }), QString());
    mainDatabase.commit();
    QCOMPARE(store.load(ref)->rowVersion, 1);

    // Written before the refusal in the same transaction: undone with it.
    store.categories().add(QStringLiteral("新類別"));
    read.name = QStringLiteral("甲");
    // read still carries version 0 while the file holds 1, so its save is refused even though only
    // the name differs.
    QCOMPARE(refusal([&] { store.save(read, ref); }), QStringLiteral("記錄已被其他使用者更改, 請重新開啟."));
    // The refusal ends the transaction: nothing is pending afterwards, and the category added
    // earlier in it is gone.
    QVERIFY(!mainDatabase.inTransaction());
    QVERIFY(!store.categories().nameTaken(QStringLiteral("新類別")));
    // The name stays as the accepted save of other left it.
    QCOMPARE(store.load(ref)->name, QStringLiteral("乙"));

    // A removal takes the version the caller read. 0 is stale, so the removal is refused and the
    // customer stays. 1 matches, so it is removed.
    QVERIFY(!refusal([&] { store.remove(ref, 0); }).isEmpty());
    QVERIFY(store.load(ref));
    // The QVERIFY inside the action also checks that remove reports true.
    QCOMPARE(refusal([&] { QVERIFY(store.remove(ref, 1)); }), QString());
    QVERIFY(!store.load(ref));
}

void TestCustomerStore::list_data() {
    QTest::addColumn<int>("category"); // 0 every category, 1 水電, 2 五金
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("listed");

    // Newest lastUpdate first. 黃生 at 4000 leads. Of the two at 3000, 陳_記 was saved later and comes
    // before 陳大文. O'Brien at 2000 and 陳記工程 at 1000 follow.
    QTest::newRow("everything, newest change first") << 0 << ""
                                                     << ""
                                                     << ""
                                                     << "黃生,陳_記,陳大文,O'Brien 裝修,陳記工程";
    QTest::newRow("category") << 1 << ""
                              << ""
                              << ""
                              << "陳大文,陳記工程";
    QTest::newRow("category and name") << 1 << "陳大"
                                       << ""
                                       << ""
                                       << "陳大文";
    QTest::newRow("name and e-mail") << 0 << "陳"
                                     << ""
                                     << "example"
                                     << "陳_記,陳記工程";
    // All given texts must match together. Only 陳記工程 has 陳 in its name, 月 in its remark and chan
    // in its e-mail.
    QTest::newRow("all three texts") << 0 << "陳"
                                     << "月"
                                     << "chan"
                                     << "陳記工程";
    QTest::newRow("a quote is literal") << 0 << "O'Brien"
                                        << ""
                                        << ""
                                        << "O'Brien 裝修";
    QTest::newRow("% is literal") << 0 << ""
                                  << "100%"
                                  << ""
                                  << "O'Brien 裝修";
    // As a wildcard, "_記" would also match 陳記工程, because 陳 would stand for the underscore. Only
    // the literal underscore of 陳_記 may match.
    QTest::newRow("_ is literal") << 0 << "_記"
                                  << ""
                                  << ""
                                  << "陳_記";
    QTest::newRow("nothing found") << 0 << "張"
                                   << ""
                                   << ""
                                   << "";
}

void TestCustomerStore::list() {
    QFETCH(int, category);
    QFETCH(QString, name);
    QFETCH(QString, remark);
    QFETCH(QString, email);
    QFETCH(QString, listed);

    CustomerStore store;
    const dbReference<CustomerCategory> trade = store.categories().add(QStringLiteral("水電"));
    const dbReference<CustomerCategory> hardware = store.categories().add(QStringLiteral("五金"));
    const dbReference<Customer> chan = store.save(customer("陳記工程", trade, 1000, "chan@example.com", "月結客戶"));
    store.save(customer("O'Brien 裝修", hardware, 2000, "obrien@mail.hk", "九折 100%"));
    // Saved in the same second: the later added is listed first.
    store.save(customer("陳大文", trade, 3000, "tai@mail.hk"));
    store.save(customer("陳_記", hardware, 3000, "x@example.com"));
    store.save(customer("黃生", dbReference<CustomerCategory>(), 4000));
    // Three quotations for 陳記工程 give the count its row shows below; every other customer has none.
    for (int i = 0; i < 3; ++i)
        addQuotation(chan);

    CustomerFilter filter;
    // Turns the row's 0, 1 or 2 into no category, 水電 or 五金, as the column comment on list_data
    // says.
    filter.category = category == 1 ? trade : category == 2 ? hardware : dbReference<CustomerCategory>();
    filter.name = name;
    filter.remark = remark;
    filter.email = email;
    const GridTable table = store.list(filter);
    QStringList names;
    for (int row = 0; row < table.rowCount(); ++row)
        names << table.text(2, row);
    QCOMPARE(names.join(QLatin1Char(',')), listed);

    // Every cell of a row: identifier, category name, name, telephone,
    // e-mail and the number of quotations.
    const GridTable own = store.list(CustomerFilter{trade, QStringLiteral("陳記"), {}, {}});
    // Name 陳記 within 水電 leaves only 陳記工程; 陳大文 is in 水電 but lacks that text.
    QCOMPARE(own.rowCount(), 1);
    QCOMPARE(own.id(0), chan.getOid());
    QCOMPARE(own.text(1, 0), QStringLiteral("水電"));
    QCOMPARE(own.text(4, 0), QStringLiteral("chan@example.com"));
    QCOMPARE(own.text(5, 0), QStringLiteral("3"));
    const GridTable none = store.list(CustomerFilter{{}, QStringLiteral("黃生"), {}, {}});
    // A customer without a category shows an empty category cell, and one without quotations shows
    // the count 0 rather than an empty cell.
    QCOMPARE(none.text(1, 0), QString());
    QCOMPARE(none.text(5, 0), QStringLiteral("0"));
}

void TestCustomerStore::removeRefusedWhileInUse() {
    CustomerStore store;
    const dbReference<Customer> quoted = store.save(customer("陳記工程", {}, 1000));
    const dbReference<Customer> plain = store.save(customer("黃生", {}, 2000));
    addQuotation(quoted);
    // inUse is true only for the customer a quotation refers to. remove refuses that one,
    // returning false and keeping the record.
    QVERIFY(store.inUse(quoted));
    QVERIFY(!store.inUse(plain));
    QVERIFY(!store.remove(quoted));
    QVERIFY(store.load(quoted).has_value());
    QVERIFY(store.remove(plain));
    // A second removal of the same customer finds nothing and returns false.
    QVERIFY(!store.remove(plain));
    // Of the two customers only 陳記工程 remains listed.
    QCOMPARE(store.list(CustomerFilter{}).rowCount(), 1);
}

void TestCustomerStore::emailExists() {
    CustomerStore store;
    store.save(customer("陳記工程", {}, 1000, "chan@example.com"));
    store.save(customer("黃生", {}, 2000));
    QVERIFY(store.emailExists(QStringLiteral("chan@example.com")));
    // Exactly that address: no part of one, no wildcard.
    for (const char* other : {"chan@example", "%", "chan@example.co_", "chan@example.com "})
        QVERIFY2(!store.emailExists(QString::fromUtf8(other)), other);
}

void TestCustomerStore::categories() {
    // The shared lookup cases run on customer categories. The given action saves a customer in the
    // category, which is what must stop its removal.
    checkLookupStore<CustomerCategory>(
        [](dbReference<CustomerCategory> ref) { CustomerStore().save(customer("陳記工程", ref, 1000)); });
}

QTEST_GUILESS_MAIN(TestCustomerStore)
#include "tst_customerstore.moc"
