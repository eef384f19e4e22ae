// An exception that escapes an event handler is shown in the standard error
// box and the program carries on.
#include "core/db/database.h"
#include "core/formatting.h"
#include "gui/appstyle.h"
#include "gui/errorreport.h"
#include "support/modalscript.h"

#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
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
    void fileErrorsAreChinese();
};

void TestErrorReport::escapedExceptionIsShown_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code"); // of the database error
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    // SQLite's common failures in Chinese, its own text on the next line.
    QTest::newRow("disk full") << 0 << 13 << "database or disk is full"
                               << "磁碟已滿, 不能儲存資料.\ndatabase or disk is full";
    QTest::newRow("read-only folder") << 0 << (8 | (6 << 8)) << "attempt to write a readonly database"
                                      << "資料庫唯讀, 不能儲存任何更改.\nattempt to write a readonly database";
    QTest::newRow("busy") << 0 << 5 << "database is locked"
                          << "資料庫正被其他程式使用, 請稍後再試.\ndatabase is locked";
    QTest::newRow("corrupt") << 0 << 11 << "database disk image is malformed"
                             << "資料庫已損壞, 請從備份還原.\ndatabase disk image is malformed";
    QTest::newRow("i/o") << 0 << (10 | (4 << 8)) << "disk I/O error"
                         << "讀寫資料庫時發生錯誤.\ndisk I/O error";
    QTest::newRow("missing record") << 0 << 0 << ""
                                    << "找不到資料記錄, 可能已被刪除.";
    QTest::newRow("other database error") << 0 << 1 << "no such table: x"
                                          << "no such table: x";
    QTest::newRow("number") << 1 << 0 << ""
                            << "「12x」不是有效的數字.\n'12x' is not a valid floating point value.";
    QTest::newRow("other") << 2 << 0 << ""
                           << "bad_alloc-like failure";
}

void TestErrorReport::escapedExceptionIsShown() {
    QFETCH(int, kind);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, text);

    Handler handler;
    handler.action = [kind, code, &message, &text] {
        if (kind == 0)
            throw dbException(code, message);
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

// Qt's own texts (its dialogs, its file errors) and the system's file errors
// the program reports itself come in Chinese, whatever the system language
// (the tests run under C.UTF-8), with the system's wording after ours.
void TestErrorReport::fileErrorsAreChinese() {
    QCOMPARE(systemErrorText(ENOENT), QStringLiteral("找不到該檔案或目錄 (No such file or directory)"));
    QCOMPARE(systemErrorText(ENOSPC), QStringLiteral("裝置上已無空間 (No space left on device)"));
    // An error without a Chinese meaning keeps the system's words alone.
    QCOMPARE(systemErrorText(EDOM), QString::fromLocal8Bit(std::strerror(EDOM)));

    QTemporaryDir dir;
    QFile missing(dir.filePath(QStringLiteral("missing/x.pdf")));
    QVERIFY(!missing.open(QIODevice::ReadOnly));
    QCOMPARE(missing.errorString(), QStringLiteral("No such file or directory"));
    QVERIFY(installChineseTranslations());
    QVERIFY(!missing.open(QIODevice::ReadOnly));
    QCOMPARE(missing.errorString(), QStringLiteral("找不到該檔案或目錄"));
    QCOMPARE(QFileDialog::tr("Open"), QStringLiteral("開啟"));
}

int main(int argc, char** argv) {
    ZelApplication app(argc, argv);
    TestErrorReport test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_errorreport.moc"
