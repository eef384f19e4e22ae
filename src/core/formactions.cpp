/*
 * Helpers shared by forms: window-wide shortcut actions, buttons that mirror an action, Enter-key
 * detection, CRLF/LF line-end conversion, and trimming of control characters and blanks.
 */
#include "core/formactions.h"

#include <QAction>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

QAction* addFormAction(QWidget* form, const QString& caption, const QKeySequence& key, const QString& hint) {
    auto* action = new QAction(caption, form);
    action->setShortcut(key);
    // WindowShortcut lets the key fire from any widget in the form's window, not only from the
    // focused form.
    action->setShortcutContext(Qt::WindowShortcut);
    if (!hint.isEmpty()) {
        action->setToolTip(hint);
        action->setStatusTip(hint);
    }
    form->addAction(action);
    return action;
}

QPushButton* actionButton(QAction* action, QWidget* parent) {
    auto* button = new QPushButton(action->text(), parent);
    // With auto-default off, focusing this button inside a dialog does not make it the button that
    // Enter presses.
    button->setAutoDefault(false);
    button->setToolTip(action->statusTip());
    button->setEnabled(action->isEnabled());
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    // The connection's context is the button, so it ends when the button is destroyed. After that,
    // a later text or enabled change of the action touches nothing.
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

QString storedLines(const QString& shown) {
    // Converting to LF first keeps text that already holds CRLF from becoming CR CR LF.
    QString text = shownLines(shown);
    return text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

QString shownLines(const QString& stored) {
    QString text = stored;
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

QString trimmedOfBlanks(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    // Every code unit up to 32 counts as a blank, so control characters are trimmed along with
    // spaces.
    while (first < last && text[first].unicode() <= 32)
        ++first;
    while (last > first && text[last - 1].unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}
