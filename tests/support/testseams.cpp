/*
 * The test seams answer from state the test sets beforehand and record what they were asked. The
 * file chooser takes one queued answer per call and logs each call with its arguments, and
 * MemoryKeyring finds and takes nothing while available is false.
 */
#include "support/testseams.h"

namespace {

template <class T> T takeFront(std::deque<T>& queue) {
    // An empty queue gives a default value, an empty string or list, which callers take as
    // cancelled.
    if (queue.empty())
        return T();
    T answer = std::move(queue.front());
    queue.pop_front();
    return answer;
}

} // namespace

bool RecordingShell::open(const QString& pathOrUrl) {
    opened << pathOrUrl;
    return result;
}

QString ScriptedFileChooser::openFileName(QWidget*, const QString& caption, const QString& folder,
                                          const QString& filter) {
    calls.append({QStringLiteral("open"), caption, folder, filter});
    return takeFront(openAnswers);
}

QStringList ScriptedFileChooser::openFileNames(QWidget*, const QString& caption, const QString& folder,
                                               const QString& filter) {
    calls.append({QStringLiteral("openMany"), caption, folder, filter});
    return takeFront(openManyAnswers);
}

QString ScriptedFileChooser::openAnyFileName(QWidget*, const QString& caption, const QString& folder,
                                             const QString& filter) {
    calls.append({QStringLiteral("openAny"), caption, folder, filter});
    // openAnyFileName shares openAnswers with openFileName, so answers queued for both are taken
    // in call order.
    return takeFront(openAnswers);
}

QString ScriptedFileChooser::saveFileName(QWidget*, const QString& caption, const QString& fileName,
                                          const QString& filter) {
    calls.append({QStringLiteral("save"), caption, fileName, filter});
    return takeFront(saveAnswers);
}

std::optional<QString> MemoryKeyring::read(const QString& key) {
    const auto found = entries.find(key);
    // While unavailable, nothing is found even when entries holds the key.
    if (!available || found == entries.end())
        return std::nullopt;
    return found->second;
}

bool MemoryKeyring::write(const QString& key, const QString& password) {
    if (!available)
        return false;
    entries[key] = password;
    return true;
}

bool MemoryKeyring::remove(const QString& key) {
    if (available)
        entries.erase(key);
    // Reports success for an absent key too, as long as the keyring is available.
    return available;
}
