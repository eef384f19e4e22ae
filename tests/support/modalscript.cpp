/*
 * A ModalScript installs itself as the modal handler for its lifetime; each dialog handed to run
 * takes the next queued step, which is checked against the dialog's class before it runs. Problems
 * are not reported as they happen but gathered in failures_ with the source location of the step
 * or the script. They are then reported by verifyDone or the destructor, or returned by
 * takeFailures. pressKey and showAsModal make a dialog behave as an exec()'d one under the
 * offscreen platform, so a step can drive it with keys.
 */
#include "support/modalscript.h"

#include <QApplication>
#include <QTest>

namespace {

QString describe(const QDialog& dialog) {
    // For example, a QMessageBox titled Delete reads as: QMessageBox "Delete".
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(dialog.metaObject()->className()), dialog.windowTitle());
}

void activate(QWidget& window) {
    if (QApplication::activeWindow() == &window)
        return;
    window.activateWindow();
    // The offscreen platform does not always pass activation on to the
    // application; without this, window shortcuts find no active window.
    QApplication::setActiveWindow(&window);
    if (!QTest::qWaitForWindowActive(&window))
        qWarning("pressKey: window %s did not become active", qPrintable(window.windowTitle()));
}

} // namespace

void pressKey(QWidget& w, int key, Qt::KeyboardModifiers modifiers) {
    QWidget& window = *w.window();
    activate(window);
    QWidget* target = &w;
    if (w.isWindow() && window.focusWidget())
        target = window.focusWidget();
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

void showAsModal(QDialog& dialog) {
    dialog.setAttribute(Qt::WA_ShowModal, true);
    dialog.setResult(0);
    dialog.show();
    activate(dialog);
}

ModalScript::ModalScript(std::source_location where) : where_(where) {
    previous_ = setModalHandler([this](QDialog& dialog) { return run(dialog); });
}

ModalScript::~ModalScript() {
    setModalHandler(std::move(previous_));
    verifyDone();
}

int ModalScript::run(QDialog& dialog) {
    if (steps_.empty()) {
        fail(QStringLiteral("Unexpected dialog %1: no step was left for it").arg(describe(dialog)), where_);
        return QDialog::Rejected;
    }
    // Each dialog uses up a step whether or not it matches, so the next dialog meets the next
    // step.
    Step step = std::move(steps_.front());
    steps_.pop_front();
    if (!step.matches(dialog)) {
        fail(QStringLiteral("Expected a %1, but %2 opened").arg(step.className, describe(dialog)), step.where);
        return QDialog::Rejected;
    }

    const bool wasShowModal = dialog.testAttribute(Qt::WA_ShowModal);
    showAsModal(dialog);
    // Noted before the step runs, so a check that failed inside the step can be told apart from
    // one that failed earlier in the test.
    const bool failedBefore = QTest::currentTestFailed();
    step.run(dialog);
    if (dialog.isVisible()) {
        // A step that failed a check returned early; that failure is reported
        // already and the dialog is only closed so the test can go on.
        if (!QTest::currentTestFailed() || failedBefore)
            fail(QStringLiteral("The step for %1 left the dialog open").arg(describe(dialog)), step.where);
        dialog.reject();
    }
    // The attribute is put back so a dialog shown again later keeps its own modality. The result
    // is whatever accept, reject or done set, or 0 (Rejected) from showAsModal when the step set
    // none.
    dialog.setAttribute(Qt::WA_ShowModal, wasShowModal);
    return dialog.result();
}

void ModalScript::fail(const QString& message, std::source_location where) {
    failures_.push_back({message, where});
}

void ModalScript::failPendingSteps() {
    for (const Step& step : steps_)
        fail(QStringLiteral("The %1 expected here never opened").arg(step.className), step.where);
    steps_.clear();
}

bool ModalScript::verifyDone() {
    failPendingSteps();
    const bool ok = failures_.empty();
    for (const Failure& f : failures_)
        QTest::qFail(qPrintable(f.message), f.where.file_name(), int(f.where.line()));
    failures_.clear();
    return ok;
}

QStringList ModalScript::takeFailures() {
    failPendingSteps();
    QStringList messages;
    for (const Failure& f : failures_)
        messages << f.message;
    failures_.clear();
    return messages;
}
