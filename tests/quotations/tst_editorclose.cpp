// The close question of every window that holds typed data, on a real data
// file: the product, customer and quotation editors, the item dialog and the
// e-mail window. With nothing changed, the cancel key, Esc and the close box
// close at once; after a change they ask "放棄更改?", No returns to the
// window with what was typed, Yes closes it with Cancel.
#include "catalogue/productform.h"
#include "customers/customerform.h"
#include "gui/closequestion.h"
#include "mail/emailform.h"
#include "quotationfixture.h"
#include "quotations/qiform.h"
#include "quotations/quotationform.h"
#include "support/dialogsteps.h"
#include "support/modalscript.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <functional>
#include <memory>

namespace {

enum class Way { CancelKey, Esc, CloseBox };

// One window as its opener makes it, the user's change, and its cancel key
// (F12; the e-mail window's "退出" has no key and is clicked).
struct Editor {
    std::unique_ptr<QDialog> window;
    std::function<void()> change;
    std::function<void()> cancel;
};

Editor make(const QString& kind) {
    Editor e;
    if (kind == QLatin1String("product")) {
        auto* w = new TProductForm;
        e.window.reset(w);
        e.change = [w] { w->name->setPlainText(QStringLiteral("防水油漆")); };
        e.cancel = [w] { pressKey(*w, Qt::Key_F12); };
    } else if (kind == QLatin1String("customer")) {
        auto* w = new TCustomerForm;
        e.window.reset(w);
        e.change = [w] { w->telephone->setText(QStringLiteral("2345 6789")); };
        e.cancel = [w] { pressKey(*w, Qt::Key_F12); };
    } else if (kind == QLatin1String("quotation")) {
        auto* w = new TQuotationForm;
        w->setNumber(QStringLiteral("Q2024-001"));
        e.window.reset(w);
        // A line added, as the user does before pressing Esc by mistake.
        e.change = [w] { pressKey(*w, Qt::Key_F4); };
        e.cancel = [w] { pressKey(*w, Qt::Key_F12); };
    } else if (kind == QLatin1String("item")) {
        auto* w = new TQIForm;
        e.window.reset(w);
        e.change = [w] { w->description->setPlainText(QStringLiteral("瓷磚")); };
        e.cancel = [w] { pressKey(*w, Qt::Key_F12); };
    } else {
        auto* w = new TEmailForm;
        w->mailTo->setText(QStringLiteral("chan@example.com"));
        e.window.reset(w);
        e.change = [w] { w->body->setPlainText(QStringLiteral("附上報價單, 請查閱.")); };
        e.cancel = [w] { w->cCancel->click(); };
    }
    return e;
}

void closeBy(Editor& e, Way way) {
    switch (way) {
    case Way::CancelKey:
        e.cancel();
        break;
    case Way::Esc:
        pressKey(*e.window, Qt::Key_Escape);
        break;
    case Way::CloseBox:
        e.window->close();
        break;
    }
}

} // namespace

Q_DECLARE_METATYPE(Way)

class TestEditorClose : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(fixture.open()); }
    void cleanup() { fixture.close(); }

    void closeQuestion_data();
    void closeQuestion();
    void quotationShownAgainAfterARefusal();

private:
    QuotationFixture fixture;
};

void TestEditorClose::closeQuestion_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Way>("way");
    QTest::addColumn<bool>("changed");
    for (const char* kind : {"product", "customer", "quotation", "item", "email"})
        for (const auto& [name, way] :
             {std::pair{"cancel key", Way::CancelKey}, {"Esc", Way::Esc}, {"close box", Way::CloseBox}})
            for (const bool changed : {false, true})
                QTest::addRow("%s, %s, %s", kind, name, changed ? "changed" : "unchanged")
                    << QString::fromLatin1(kind) << way << changed;
}

void TestEditorClose::closeQuestion() {
    QFETCH(QString, kind);
    QFETCH(Way, way);
    QFETCH(bool, changed);
    Editor editor = make(kind);
    QDialog& window = *editor.window;
    showAsModal(window);
    if (changed) {
        editor.change();
        const QStringList held = heldData(window);
        ModalScript script;
        expectQuestion(script, QStringLiteral("放棄更改?"), false);
        closeBy(editor, way);
        QVERIFY(script.verifyDone());
        QVERIFY(window.isVisible());
        QCOMPARE(heldData(window), held); // nothing of what was typed is gone
    }
    ModalScript script;
    if (changed)
        expectQuestion(script, QStringLiteral("放棄更改?"), true);
    closeBy(editor, way);
    QVERIFY(script.verifyDone());
    QVERIFY(!window.isVisible());
    QCOMPARE(window.result(), int(QDialog::Rejected));
}

// The quotation list shows the same editor again when it refuses the number:
// everything typed since the editor opened still counts.
void TestEditorClose::quotationShownAgainAfterARefusal() {
    TQuotationForm form;
    showAsModal(form);
    pressKey(form, Qt::Key_F4);
    QCOMPARE(form.itemTree->model()->rowCount(), 1);
    form.setNumber(QStringLiteral("Q2024-001"));
    pressKey(form, Qt::Key_F9);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    showAsModal(form);
    ModalScript script;
    expectQuestion(script, QStringLiteral("放棄更改?"), false);
    pressKey(form, Qt::Key_Escape);
    QVERIFY(script.verifyDone());
    QVERIFY(form.isVisible());
    form.reject();
}

QTEST_MAIN(TestEditorClose)
#include "tst_editorclose.moc"
