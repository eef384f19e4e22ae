// An exception that escapes an event handler is shown in the standard error
// box and the program carries on.
#include "core/db/database.h"
#include "core/errorreport.h"
#include "core/formatting.h"
#include "support/modalscript.h"

#include <QEvent>
#include <QMessageBox>
#include <QTest>

#include <functional>
#include <stdexcept>

namespace {

// Runs an action for each event it receives, as a window's handler would.
class Handler : public QObject {
public:
    std::function<void()> action;
    int handled = 0;

protected:
    void customEvent(QEvent*) override {
        ++handled;
        action();
    }
};

void sendTo(Handler& h) {
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&h, &event);
}

} // namespace

class TestErrorReport : public QObject {
    Q_OBJECT

private slots:
    void escapedExceptionIsShown_data();
    void escapedExceptionIsShown();
};

void TestErrorReport::escapedExceptionIsShown_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("database") << 0 << QStringLiteral("database or disk is full");
    QTest::newRow("number") << 1 << QStringLiteral("'12x' is not a valid floating point value.");
    QTest::newRow("other") << 2 << QStringLiteral("bad_alloc-like failure");
}

void TestErrorReport::escapedExceptionIsShown() {
    QFETCH(int, kind);
    QFETCH(QString, text);

    Handler handler;
    handler.action = [kind, &text] {
        if (kind == 0)
            throw dbException(13, text);
        if (kind == 1)
            parseNumberText(QStringLiteral("12x"));
        throw std::runtime_error(text.toStdString());
    };
    ModalScript script;
    script.expect<QMessageBox>([&](QMessageBox& box) {
        QCOMPARE(box.windowTitle(), QStringLiteral("ZelQuotation"));
        QCOMPARE(box.icon(), QMessageBox::Critical);
        QCOMPARE(box.text(), text);
        QCOMPARE(box.textFormat(), Qt::PlainText); // the text may quote what the user typed
        pressKey(box, Qt::Key_Return);
    });
    sendTo(handler);
    QVERIFY(script.verifyDone());

    // The program goes on: the next event is handled as usual.
    handler.action = [] {};
    sendTo(handler);
    QCOMPARE(handler.handled, 2);
}

int main(int argc, char** argv) {
    ZelApplication app(argc, argv);
    TestErrorReport test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_errorreport.moc"
