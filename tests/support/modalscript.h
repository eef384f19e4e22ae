// Drives the program's modal dialogs in tests: each dialog that opens through
// execModal is answered by the next queued step, and anything unexpected (a
// dialog of another class, a dialog with no step left, a step that leaves its
// dialog open, a step that never came) fails the test.
#pragma once

#include "gui/seams.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <source_location>

class QWidget;

// Delivers a key press and release so that the window's QAction shortcuts
// fire as they would for a user: activates the window of w and sends the key
// to its focus widget (to w itself when w is not a window).
void pressKey(QWidget& w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Shows a dialog as exec() would, without an event loop of its own, and makes
// it the active window so that its shortcuts work under the offscreen platform.
void showAsModal(QDialog& dialog);

class ModalScript {
public:
    // Installs the script as the modal handler; the destructor restores the
    // previous one and reports every failure not yet reported.
    explicit ModalScript(std::source_location where = std::source_location::current());
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    // The next dialog must be a D; the step answers it (and must close it).
    template <class D>
    ModalScript& expect(std::function<void(D&)> step, std::source_location where = std::source_location::current()) {
        Step s;
        s.className = QString::fromLatin1(D::staticMetaObject.className());
        s.where = where;
        s.matches = [](QDialog& d) { return dynamic_cast<D*>(&d) != nullptr; };
        s.run = [step = std::move(step)](QDialog& d) { step(*dynamic_cast<D*>(&d)); };
        steps_.push_back(std::move(s));
        return *this;
    }

    // The next dialog must be a D; it is answered with one key.
    template <class D> ModalScript& expectKey(int key, std::source_location where = std::source_location::current()) {
        return expect<D>([key](D& d) { pressKey(d, key); }, where);
    }

    // Steps queued and not yet run.
    int pending() const { return int(steps_.size()); }

    // Turns every step that never came into a failure, reports each failure
    // not yet reported as a test failure, and returns true when there were none.
    bool verifyDone();
    // For tests of the script itself: turns the steps that never came into
    // failures and returns all failures, reporting none of them.
    QStringList takeFailures();

    // The handler: answers one dialog and returns its result.
    int run(QDialog& dialog);

private:
    struct Step {
        QString className;
        std::source_location where;
        std::function<bool(QDialog&)> matches;
        std::function<void(QDialog&)> run;
    };
    struct Failure {
        QString message;
        std::source_location where;
    };

    void fail(const QString& message, std::source_location where);
    void failPendingSteps();

    std::deque<Step> steps_;
    std::vector<Failure> failures_;
    std::source_location where_;
    ModalHandler previous_;
};
