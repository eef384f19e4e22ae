// The seams' switching and the help page opener.
#include "core/db/database.h"
#include "core/startfolder.h"
#include "gui/seams.h"
#include "support/testseams.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestSeams : public QObject {
    Q_OBJECT

private slots:
    void execModalRunsTheDialogWithoutHandler();
    void scopedSeamsNestAndRestore();
    void helpPageOpensOnlyWhenPresent();
};

void TestSeams::execModalRunsTheDialogWithoutHandler() {
    // Tests run with a handler that refuses unscripted dialogs; the program has none.
    const ModalHandler saved = setModalHandler({});
    QDialog dialog;
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.done(5); });
    const int result = execModal(dialog);
    setModalHandler(saved);
    QCOMPARE(result, 5);
}

void TestSeams::scopedSeamsNestAndRestore() {
    const QDateTime first(QDate(2024, 1, 2), QTime(8, 0));
    const QDateTime second(QDate(2025, 6, 7), QTime(9, 0));
    {
        // Scoped clocks stack. When the inner one is destroyed, the outer fake is current again.
        ScopedClock outer(first);
        {
            ScopedClock inner(second);
            QCOMPARE(currentClock().now(), second);
        }
        QCOMPARE(currentClock().now(), first);
        // The arrow reaches the installed fake's time, and the change shows up at once.
        outer->current = second;
        QCOMPARE(currentClock().now(), second);
    }
    // The real clock is back.
    QVERIFY(qAbs(currentClock().now().secsTo(QDateTime::currentDateTime())) < 5);

    ScopedPrinters printerList(QStringList{QStringLiteral("A"), QStringLiteral("B")}, QStringLiteral("B"));
    QCOMPARE(printers().names(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    QCOMPARE(printers().defaultName(), QStringLiteral("B"));

    // One save answer is queued. Once it is used up, the second call returns an empty string, and
    // both calls are still recorded.
    ScopedFileChooser chooser;
    chooser->saveAnswers.push_back(QStringLiteral("/tmp/a.csv"));
    QCOMPARE(
        fileChooser().saveFileName(nullptr, QStringLiteral("匯出"), QStringLiteral("a.csv"), QStringLiteral("*.csv")),
        QStringLiteral("/tmp/a.csv"));
    QCOMPARE(fileChooser().saveFileName(nullptr, QString(), QString(), QString()), QString());
    QCOMPARE(chooser->calls.size(), 2);
    QCOMPARE(chooser->calls.first().caption, QStringLiteral("匯出"));
}

void TestSeams::helpPageOpensOnlyWhenPresent() {
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QVERIFY(QDir(temp.path()).mkdir(QStringLiteral("help")));
    QFile page(temp.path() + QStringLiteral("/help/product.htm"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.close();

    const QString savedFolder = startFolder();
    // openHelpPage looks under the start folder's help directory. Only product.htm exists there,
    // so only it reaches the shell. The folder is restored before the comparison.
    setStartFolder(temp.path());
    ScopedShell opened;
    openHelpPage(QStringLiteral("product.htm"));
    openHelpPage(QStringLiteral("missing.htm"));
    setStartFolder(savedFolder);
    QCOMPARE(opened->opened, QStringList{temp.path() + QStringLiteral("/help/product.htm")});
}

QTEST_MAIN(TestSeams)
#include "tst_seams.moc"
