// The old program's data files the legacy tests read: they are kept in the
// repository under tests/fixtures/legacy-zel, some gzipped, with the
// generator that made them and their record lists.
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QString>

#include <cstdint>
#include <cstring>
#include <span>

namespace legacyfixtures {

inline QString folder() {
    return QStringLiteral(ZQ_SOURCE_DIR "/tests/fixtures/legacy-zel");
}

// Empty when the folder is incomplete; the tests then fail with this text.
inline QString missingReason() {
    return QFile::exists(folder() + QStringLiteral("/small32.zel"))
               ? QString()
               : QStringLiteral("the legacy fixtures are missing: expected them in %1").arg(folder());
}

// A plain fixture's bytes. Empty on failure.
inline QByteArray bytes(const QString& name) {
    QFile f(folder() + QLatin1Char('/') + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Copies a fixture to path; a ".gz" one is unpacked there by gzip.
inline bool copyTo(const QString& name, const QString& path) {
    const QString source = folder() + QLatin1Char('/') + name;
    if (!name.endsWith(QLatin1String(".gz")))
        return QFile::copy(source, path) && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QProcess gzip;
    gzip.setStandardOutputFile(path);
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), source});
    return gzip.waitForFinished(120000) && gzip.exitStatus() == QProcess::NormalExit && gzip.exitCode() == 0;
}

inline bool write(const QString& path, const QByteArray& content) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

inline QByteArray sha256(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

inline std::uint32_t u32(const QByteArray& b, qsizetype at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

inline std::span<const unsigned char> span(const QByteArray& b) {
    return {reinterpret_cast<const unsigned char*>(b.constData()), std::size_t(b.size())};
}

inline void setU32(QByteArray& b, qsizetype at, std::uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}

// In a file with 4-byte offsets and an unpadded header: where the object
// index starts, and where an object's index entry and record are.
inline std::uint32_t indexAt(const QByteArray& b) {
    return u32(b, 16 + qsizetype(u32(b, 4)) * 24);
}
inline qsizetype indexEntryAt(const QByteArray& b, std::uint32_t oid) {
    return indexAt(b) + qsizetype(oid) * 4;
}
inline qsizetype recordAt(const QByteArray& b, std::uint32_t oid) {
    return u32(b, indexEntryAt(b, oid));
}

// Where the i-th field description (44 bytes each) of a table's description
// record starts.
inline qsizetype fieldEntryAt(const QByteArray& b, std::uint32_t tableOid, int i) {
    const qsizetype table = recordAt(b, tableOid);
    return table + qsizetype(u32(b, table + 24)) + qsizetype(i) * 44;
}

// The body of a text or array field of a record: its first byte.
inline qsizetype bodyAt(const QByteArray& b, std::uint32_t oid, int fieldOffset) {
    const qsizetype record = recordAt(b, oid);
    return record + qsizetype(u32(b, record + fieldOffset + 4));
}

// Replaces the first name `from` (with its NUL) inside a record by `to`, of
// the same length. False when the record holds no such name.
inline bool renameInRecord(QByteArray& b, std::uint32_t oid, const QByteArray& from, const QByteArray& to) {
    const qsizetype start = recordAt(b, oid);
    const qsizetype at = b.indexOf(from + '\0', start);
    if (from.size() != to.size() || at < start || at >= start + qsizetype(u32(b, start)))
        return false;
    b.replace(at, from.size(), to);
    return true;
}

} // namespace legacyfixtures
