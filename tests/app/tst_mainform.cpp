// The main window opens the product list (F2) and the customer list (F3) in
// maintenance mode, owned by it, and commits once a list has closed.
#include "app/mainform.h"
#include "catalogue/productlistform.h"
#include "core/db/schema.h"
#include "customers/customerlistform.h"
#include "gui/stringgrid.h"
#include "support/dialogsteps.h"
#include "support/modalscript.h"
#include "support/testdatafile.h"

#include <QAction>
#include <QPushButton>
#include <QTest>

#include <memory>

class TestMainForm : public QObject {
    Q_OBJECT

private slots:
    void init() {
        data_ = std::make_unique<TestDataFile>();
        QVERIFY(data_->isOpen());
    }
    void cleanup() { data_.reset(); }

    void productListOnF2();
    void customerListOnF3();

private:
    std::unique_ptr<TestDataFile> data_;
};

// A change the list leaves pending is committed by the main window.
void TestMainForm::productListOnF2() {
    TMainForm main;
    QCOMPARE(main.productAction->shortcut(), QKeySequence(Qt::Key_F2));
    ModalScript script;
    script.expect<TProductListForm>([&main](TProductListForm& f) {
        QCOMPARE(f.parentWidget(), &main);
        QVERIFY(f.actionPanel->isVisible());
        QVERIFY(!f.closeButton->isVisible());
        insert(CustomerCategory{QStringLiteral("記號"), 1});
        pressKey(f, Qt::Key_F12);
    });
    main.productAction->trigger();
    QVERIFY(script.verifyDone());
    mainDatabase.rollback();
    QVERIFY(oidOf<CustomerCategory>(QStringLiteral("記號")) != 0);
    QVERIFY(main.findChildren<TProductListForm*>().isEmpty()); // freed on return
}

void TestMainForm::customerListOnF3() {
    const auto category = insert(CustomerCategory{QStringLiteral("水電"), 1});
    for (const char* name : {"陳記工程", "黃生"}) {
        Customer c;
        c.name = QString::fromUtf8(name);
        c.category = category;
        insert(c);
    }
    mainDatabase.commit();
    TMainForm main;
    QCOMPARE(main.customerAction->shortcut(), QKeySequence(Qt::Key_F3));
    ModalScript script;
    script.expect<TCustomerListForm>([&main](TCustomerListForm& list) {
        QCOMPARE(list.parentWidget(), &main);
        QVERIFY(!list.selectionMode());
        QCOMPARE(list.grid->rowCount(), 3);
        pressKey(list, Qt::Key_F12);
    });
    main.customerAction->trigger();
    QVERIFY(script.verifyDone());
    QVERIFY(main.findChildren<TCustomerListForm*>().isEmpty()); // freed on return
}

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
