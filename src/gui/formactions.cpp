#include "gui/formactions.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace {
// The keys a window handles itself once they reach it: Enter on a focused
// button presses it, as Space does (Enter elsewhere still never presses a
// button), and Esc fires the window's Esc action. Esc is not a shortcut: a
// shortcut would also fire for the Esc that closes an open drop-down list,
// whose popup takes the key and then leaves the window to match it. A key
// that reaches the window is one no part of it has taken for itself.
class FormKeys : public QObject {
public:
    using QObject::QObject;
    QPointer<QAction> escape;

    static FormKeys* of(QWidget* window) {
        for (QObject* child : window->children())
            if (auto* keys = dynamic_cast<FormKeys*>(child))
                return keys;
        auto* keys = new FormKeys(window);
        window->installEventFilter(keys);
        return keys;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto* window = qobject_cast<QWidget*>(watched);
        if (key->key() == Qt::Key_Escape && escape && window && window->isVisible()) {
            if (escape->isEnabled())
                escape->trigger();
            return true;
        }
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
        if (!button || !window || button->window() != window || !button->isEnabled() || !button->isVisible())
            return false;
        button->click();
        return true;
    }
};
} // namespace

QAction* addFormAction(QWidget* form, const QString& caption, const QKeySequence& key, const QString& hint) {
    FormKeys::of(form);
    auto* action = new QAction(caption, form);
    if (key == QKeySequence(Qt::Key_Escape)) {
        bindEscape(form, action);
    } else {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    if (!hint.isEmpty()) {
        action->setToolTip(hint);
        action->setStatusTip(hint);
    }
    form->addAction(action);
    return action;
}

void bindEscape(QWidget* window, QAction* action) {
    FormKeys::of(window)->escape = action;
}

QPushButton* actionButton(QAction* action, QWidget* parent) {
    auto* button = new QPushButton(action->text(), parent);
    button->setAutoDefault(false);
    button->setToolTip(action->statusTip());
    button->setEnabled(action->isEnabled());
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, button, [button, action] {
        button->setText(action->text());
        button->setEnabled(action->isEnabled());
    });
    return button;
}

bool isEnterKey(const QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

void keepListNarrow(QComboBox& list) {
    list.setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list.setMinimumContentsLength(20);
}
