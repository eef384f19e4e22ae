#include "gui/closequestion.h"

#include "gui/dialogs.h"
#include "gui/formactions.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// One entry per row, its place in the tree before its cells: a moved row
// counts as a change as much as an edited one.
void addRows(QStringList& held, const QAbstractItemModel& model, const QModelIndex& parent, const QString& place) {
    const int rows = model.rowCount(parent);
    const int columns = model.columnCount(parent);
    for (int r = 0; r < rows; ++r) {
        const QString here = place + QString::number(r);
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells << model.index(r, c, parent).data().toString();
        held << QStringLiteral("row ") + here + QLatin1Char(' ') + cells.join(QChar(0x1f));
        const QModelIndex first = model.index(r, 0, parent);
        if (model.hasChildren(first))
            addRows(held, model, first, here + QLatin1Char('/'));
    }
}

} // namespace

QStringList heldData(const QWidget& window, const QList<const QWidget*>& leftOut) {
    QStringList held;
    const auto isLeftOut = [&](const QWidget* w) {
        for (const QWidget* part : leftOut)
            if (w == part || part->isAncestorOf(w))
                return true;
        return false;
    };
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        // The dialogs it opens are windows of their own; a hidden field
        // (a helper of the print layout, say) is nothing the user typed.
        if (w->window() != &window || !w->isVisibleTo(&window) || isLeftOut(w))
            continue;
        if (const auto* line = qobject_cast<const QLineEdit*>(w)) {
            held << QStringLiteral("line ") + line->text();
        } else if (const auto* text = qobject_cast<const QPlainTextEdit*>(w)) {
            held << QStringLiteral("text ") + text->toPlainText();
        } else if (const auto* rich = qobject_cast<const QTextEdit*>(w)) {
            held << QStringLiteral("text ") + rich->toPlainText();
        } else if (const auto* list = qobject_cast<const QComboBox*>(w)) {
            QStringList entries;
            for (int i = 0; i < list->count(); ++i)
                entries << list->itemText(i);
            held << QStringLiteral("list %1 ").arg(list->currentIndex()) + entries.join(QChar(0x1f));
        } else if (const auto* date = qobject_cast<const QDateTimeEdit*>(w)) {
            held << QStringLiteral("date ") + date->dateTime().toString(Qt::ISODateWithMs);
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            if (button->isCheckable())
                held << QStringLiteral("check %1").arg(button->isChecked());
        } else if (const auto* view = qobject_cast<const QAbstractItemView*>(w)) {
            if (view->model())
                addRows(held, *view->model(), view->rootIndex(), QString());
        }
    }
    return held;
}

CloseQuestion::CloseQuestion(QDialog* window, QAction* cancelAction, Since since)
    : QObject(window), window_(window), since_(since) {
    bindEscape(window, cancelAction);
    window->installEventFilter(this);
    held_ = heldData(*window);
}

void CloseQuestion::leaveOut(const QWidget* part) {
    leftOut_ << part;
    held_ = heldData(*window_, leftOut_);
}

bool CloseQuestion::changed() const {
    return heldData(*window_, leftOut_) != held_;
}

bool CloseQuestion::mayDiscard() {
    // A window nobody sees has nothing a person typed to lose.
    return !window_->isVisible() || !changed() || askYesNo(QStringLiteral("放棄更改?"), window_);
}

void CloseQuestion::cancel() {
    if (mayDiscard())
        window_->reject();
}

bool CloseQuestion::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        // Shown by its opener, filled: what it holds now is what it opened
        // with. A window brought back from the task bar shows again on its
        // own (spontaneously) and keeps what it had.
        if (event->type() == QEvent::Show && !event->spontaneous() && (!shown_ || since_ == Since::EachShow)) {
            shown_ = true;
            held_ = heldData(*window_, leftOut_);
        }
        // The close box. Closing by the window's own actions (done, accept,
        // reject) sends no close event that reaches here.
        if (event->type() == QEvent::Close && window_->isVisible() && !mayDiscard()) {
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
