// The quotation editor's item tree under a real window system (Xvfb with the
// openbox window manager): lines dragged with the mouse, the pointer's
// presses and moves coming from the X server, and a column widened by
// dragging the edge of its header. The editor runs in a child process on the
// display and answers the test's questions about what it shows on its
// standard output.
#include "quotationfixture.h"
#include "quotations/itemtreemodel.h"
#include "quotations/quotationform.h"
#include "support/quotationbuilder.h"
#include "support/realwindow.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <cstdio>

namespace {

QuotationItem line(const char* description, double quantity, double price) {
    return quotationLine(QString::fromUtf8(description), quantity, price, QStringLiteral("項"));
}

QModelIndex find(const QAbstractItemModel& m, const QString& name, const QModelIndex& parent = {}) {
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        if (i.data().toString() == name)
            return i;
        if (const QModelIndex inner = find(m, name, i); inner.isValid())
            return inner;
    }
    return {};
}

// The child: an editor holding A[A1 10, A2 10], B[B1 100], C 1, shown on the
// display. It answers one line per question read from its standard input:
//  "at NAME"   the centre of the entry's row, in the window's coordinates
//  "below"     a point of the tree below its last row
//  "edge C"    the right edge of column C in the header
//  "line NAME" whether the screen shows the drop line on top of its row
//  "width C"   the width of column C
//  "state"     the outline | the amounts of A and B | the total | the selection
//  "quit"      ends the child
int editorScenario(const QStringList&) {
    QuotationFixture fixture;
    if (!fixture.open())
        return 2;
    TQuotationForm form;
    ItemTreeModel& items = *form.items;
    const QModelIndex a = items.appendLine(line("A", 1, 0));
    items.appendLine(line("A1", 1, 10), a);
    items.appendLine(line("A2", 1, 10), a);
    const QModelIndex b = items.appendLine(line("B", 1, 0));
    items.appendLine(line("B1", 1, 100), b);
    items.appendLine(line("C", 1, 1));
    form.itemTree->expandAll();
    form.show();

    QTreeView& tree = *form.itemTree;
    auto inWindow = [&form](QWidget* widget, const QPoint& p) {
        const QPoint w = widget->mapTo(&form, p);
        return QStringLiteral("%1 %2").arg(w.x()).arg(w.y());
    };
    auto answer = [&](const QString& question) -> QString {
        const QString what = question.section(QLatin1Char(' '), 0, 0);
        const QString arg = question.section(QLatin1Char(' '), 1);
        if (what == QLatin1String("at"))
            return inWindow(tree.viewport(), tree.visualRect(find(items, arg)).center());
        if (what == QLatin1String("below")) {
            int bottom = 0;
            for (QModelIndex i = tree.indexAt(QPoint(5, 5)); i.isValid(); i = tree.indexBelow(i))
                bottom = tree.visualRect(i).bottom();
            return inWindow(tree.viewport(), QPoint(60, bottom + 40));
        }
        if (what == QLatin1String("edge")) {
            const int c = arg.toInt();
            QHeaderView* header = tree.header();
            return inWindow(header->viewport(), QPoint(header->sectionViewportPosition(c) + header->sectionSize(c) - 1,
                                                       header->height() / 2));
        }
        if (what == QLatin1String("line")) {
            // Whether the screen shows the drop line along the top of the row.
            const QRect row = tree.visualRect(find(items, arg));
            const QPoint at = tree.viewport()->mapToGlobal(QPoint(row.left() + 30, row.top()));
            const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 3).toImage();
            const QRgb highlight = tree.palette().color(QPalette::Highlight).rgb();
            for (int y = 0; y < shot.height(); ++y)
                if (shot.pixel(0, y) == highlight)
                    return QStringLiteral("line");
            return QStringLiteral("none");
        }
        if (what == QLatin1String("width"))
            return QString::number(tree.header()->sectionSize(arg.toInt()));
        if (what == QLatin1String("state")) {
            const QModelIndexList selected = tree.selectionModel()->selectedRows();
            auto amount = [&](const char* name) {
                return find(items, QString::fromLatin1(name))
                    .siblingAtColumn(ItemTreeModel::AmountColumn)
                    .data()
                    .toString();
            };
            return outline(items) + QStringLiteral(" | ") + amount("A") + QLatin1Char(' ') + amount("B") +
                   QStringLiteral(" | ") + form.totalAmount->text() + QStringLiteral(" | ") +
                   (selected.isEmpty() ? QString() : selected.first().data().toString());
        }
        if (what == QLatin1String("quit"))
            QCoreApplication::exit(0); // leaves the loop without closing the editor (no close question)
        return QStringLiteral("?");
    };
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 3;
    QSocketNotifier questions(0, QSocketNotifier::Read);
    QObject::connect(&questions, &QSocketNotifier::activated, &form, [&] {
        const QByteArray question = in.readLine().trimmed();
        if (question.isEmpty() && in.atEnd()) {
            QCoreApplication::exit(0); // the test is gone
            return;
        }
        std::printf("%s\n", answer(QString::fromUtf8(question)).toUtf8().constData());
        std::fflush(stdout);
    });
    const int result = QApplication::exec();
    form.hide();
    fixture.close();
    return result;
}

const RealWindowScenarios scenarios{{QStringLiteral("editor"), editorScenario}};

} // namespace

class TestQuotationTreeWindow : public QObject {
    Q_OBJECT
private slots:
    void dragWithTheMouse();
};

void TestQuotationTreeWindow::dragWithTheMouse() {
    RealDisplay display;
    QVERIFY2(display.error().isEmpty(), qPrintable(display.error()));
    QTemporaryDir folder;
    QProcess editor;
    display.startScenario(editor, QStringLiteral("editor"), {}, folder.path());
    const QString window = display.waitForWindow(QStringLiteral("報價單表格"));
    QVERIFY2(!window.isEmpty(), "the editor never appeared");
    display.activate(window);
    QTest::qWait(300);

    auto ask = [&](const QString& question) {
        editor.write(question.toUtf8() + '\n');
        editor.waitForBytesWritten();
        return readChildLine(editor);
    };
    auto point = [&](const QString& question) {
        const QStringList xy = ask(question).split(QLatin1Char(' '));
        return xy.size() == 2 ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint(-1, -1);
    };
    auto drag = [&](const QString& from, const QString& to) {
        const QPoint p = point(from);
        const QPoint q = point(to);
        display.drag(window, p.x(), p.y(), q.x(), q.y());
    };

    const QString start = QStringLiteral("A[A1,A2],B[B1],C | 20.00 100.00 | 121.00 | ");
    QCOMPARE(ask(QStringLiteral("state")), start);

    // A2 dropped on B1 goes before it, under B; the amounts follow and A2 is
    // selected. While it is held over B1 a line on top of B1 shows where it
    // will go; held over its own row, none.
    QCOMPARE(ask(QStringLiteral("line B1")), QStringLiteral("none"));
    const QPoint a2 = point(QStringLiteral("at A2"));
    const QPoint b1 = point(QStringLiteral("at B1"));
    display.mouseMove(window, a2.x(), a2.y());
    display.mouseDown();
    for (int step = 1; step <= 10; ++step) {
        display.mouseMove(window, a2.x() + step, a2.y() + (b1.y() - a2.y()) * step / 10);
        QTest::qWait(40);
    }
    QTest::qWait(300);
    QCOMPARE(ask(QStringLiteral("line B1")), QStringLiteral("line"));
    QCOMPARE(ask(QStringLiteral("state")), start.chopped(1) + QStringLiteral(" A2")); // nothing moved yet
    display.mouseUp();
    QTest::qWait(300);
    QCOMPARE(ask(QStringLiteral("state")), QStringLiteral("A[A1],B[A2,B1],C | 10.00 110.00 | 121.00 | A2"));

    // B dropped on its own line A2, and C dropped below the last line: the
    // drop is refused and nothing moves.
    const QString afterFirst = QStringLiteral("A[A1],B[A2,B1],C | 10.00 110.00 | 121.00 | ");
    drag(QStringLiteral("at B"), QStringLiteral("at A2"));
    QCOMPARE(ask(QStringLiteral("state")), afterFirst + QStringLiteral("B"));
    drag(QStringLiteral("at C"), QStringLiteral("below"));
    QCOMPARE(ask(QStringLiteral("state")), afterFirst + QStringLiteral("C"));

    // C dropped on A becomes the first line; the total stays.
    drag(QStringLiteral("at C"), QStringLiteral("at A"));
    QCOMPARE(ask(QStringLiteral("state")), QStringLiteral("C,A[A1],B[A2,B1] | 10.00 110.00 | 121.00 | C"));

    // The amount column widened by dragging its header's edge.
    const int width = ask(QStringLiteral("width 4")).toInt();
    QVERIFY(width > 0);
    const QPoint edge = point(QStringLiteral("edge 4"));
    display.drag(window, edge.x(), edge.y(), edge.x() + 60, edge.y());
    const int widened = ask(QStringLiteral("width 4")).toInt();
    QVERIFY2(widened >= width + 50, qPrintable(QStringLiteral("%1 -> %2").arg(width).arg(widened)));

    editor.write("quit\n");
    QVERIFY(waitForExit(editor));
    QCOMPARE(editor.exitCode(), 0);
}

ZQ_REAL_WINDOW_TEST_MAIN(TestQuotationTreeWindow, scenarios)
#include "tst_quotationtreewindow.moc"
