/*
 * Writes and reads zip archives through libarchive, using callbacks that spread the bytes over
 * volume files. Backup uses a VolumeWriter, which starts volume 1 at the archive path and asks
 * OnNeedDisk for each further volume when MaxSize is reached. Every volume is a QSaveFile,
 * committed only after libarchive has closed the archive. Restore and FirstEntryName use a
 * VolumeReader, which gathers the archive path and volumes 2, 3, ... up to the first missing one
 * and feeds them to libarchive as one stream. OnProgress gets percentages of source bytes read
 * when writing and of volume bytes consumed when reading.
 */
#include "maintenance/backupfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace {

// Buffer size for reading sources and volumes: 262144 bytes.
constexpr qint64 chunkSize = 256 * 1024;

struct WriteArchiveDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct ReadArchiveDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct EntryDeleter {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// Receives the archive's bytes from libarchive and spreads them over volume
// files of at most MaxSize bytes each. Nothing is renamed into place until
// the whole archive is written.
class VolumeWriter {
public:
    VolumeWriter(TBackupFile& owner, const QString& archivePath)
        : owner_(owner), archivePath_(archivePath), baseName_(volumeBaseNameOf(archivePath)) {}

    bool startVolume() {
        // Volumes are numbered from 1 in the order they are started; volume 1 is the archive path
        // itself.
        const int disk = int(volumes_.size()) + 1;
        auto file = std::make_unique<QSaveFile>(disk == 1 ? archivePath_ : volumePath(baseName_, disk));
        if (!file->open(QIODevice::WriteOnly))
            return false;
        volumes_.push_back(std::move(file));
        // The limit is read now, so a MaxSize set by OnNeedDisk applies to this volume.
        limit_ = owner_.MaxSize;
        used_ = 0;
        return true;
    }

    la_ssize_t write(const void* data, size_t size) {
        // After a failure nothing more is written or asked for, even when
        // libarchive tries to finish the archive while it is freed.
        if (failed_)
            return -1;
        const char* p = static_cast<const char*>(data);
        qint64 left = qint64(size);
        while (left > 0) {
            // A next volume is asked for only when more bytes arrive for a full one, so no empty
            // volume is started at the end. Example: with limit 100, used 90 and 30 bytes, 10 go
            // to the current volume, then volume 2 is asked for and takes the other 20.
            if (limit_ > 0 && used_ >= limit_) {
                const int next = int(volumes_.size()) + 1;
                if (!owner_.OnNeedDisk || !owner_.OnNeedDisk(next) || !startVolume())
                    return fail();
            }
            // Without a limit the whole buffer goes to the current volume.
            const qint64 n = limit_ > 0 ? std::min(left, limit_ - used_) : left;
            if (volumes_.back()->write(p, n) != n)
                return fail();
            p += n;
            left -= n;
            used_ += n;
        }
        // Either the whole size or -1 is returned, never a short count.
        return la_ssize_t(size);
    }

    // Renames every volume into place; on a failure removes those already
    // renamed, so that no part of the archive is left.
    bool commit() {
        std::vector<QString> done;
        for (auto& v : volumes_) {
            const QString name = v->fileName();
            // commit renames the temporary file into place; volumes after a failed one stay
            // uncommitted and are discarded with the writer.
            if (!v->commit()) {
                for (const QString& d : done)
                    QFile::remove(d);
                return false;
            }
            done.push_back(name);
        }
        return true;
    }

private:
    la_ssize_t fail() {
        failed_ = true;
        return -1;
    }

    TBackupFile& owner_;
    QString archivePath_;
    QString baseName_;
    std::vector<std::unique_ptr<QSaveFile>> volumes_; // unfinished ones are discarded with them
    qint64 limit_ = 0;
    qint64 used_ = 0;
    bool failed_ = false;
};

la_ssize_t writeVolumes(archive*, void* context, const void* data, size_t size) {
    return static_cast<VolumeWriter*>(context)->write(data, size);
}

// Hands libarchive the bytes of the archive's volumes one after the other:
// the archive path itself, then volume 2, 3, ... while they exist.
class VolumeReader {
public:
    // Volumes are probed in order and the search stops at the first missing number, so volumes
    // after a gap are not read. total_ is their combined size, the base of the progress.
    VolumeReader(const QString& archivePath) : baseName_(volumeBaseNameOf(archivePath)) {
        for (int disk = 1;; ++disk) {
            const QString path = disk == 1 ? archivePath : volumePath(baseName_, disk);
            const QFileInfo info(path);
            if (!info.isFile())
                break;
            paths_.push_back(path);
            total_ += info.size();
        }
        buffer_.resize(chunkSize);
    }

    bool exists() const { return !paths_.empty(); }
    qint64 total() const { return total_; }
    qint64 consumed() const { return consumed_; }

    la_ssize_t read(const void** data) {
        for (;;) {
            // A volume is opened only once the previous one is read to its end; returning 0 after
            // the last one ends the stream for libarchive.
            if (!file_.isOpen()) {
                if (next_ >= paths_.size())
                    return 0;
                file_.setFileName(paths_[next_++]);
                if (!file_.open(QIODevice::ReadOnly))
                    return -1;
            }
            const qint64 n = file_.read(buffer_.data(), buffer_.size());
            if (n < 0)
                return -1;
            // At the end of a volume it is closed and reading goes on with the next in the same
            // call, so libarchive sees no break between volumes.
            if (n == 0) {
                file_.close();
                continue;
            }
            consumed_ += n;
            *data = buffer_.constData();
            return la_ssize_t(n);
        }
    }

private:
    QString baseName_;
    std::vector<QString> paths_;
    std::size_t next_ = 0;
    QFile file_;
    QByteArray buffer_;
    qint64 total_ = 0;
    qint64 consumed_ = 0;
};

la_ssize_t readVolumes(archive*, void* context, const void** data) {
    return static_cast<VolumeReader*>(context)->read(data);
}

// A reader of the archive's volumes; null when there is no archive there.
std::unique_ptr<archive, ReadArchiveDeleter> openForReading(VolumeReader& volumes) {
    if (!volumes.exists())
        return nullptr;
    std::unique_ptr<archive, ReadArchiveDeleter> a(archive_read_new());
    // The streamable zip reader takes entries from their local headers in order, which suits a
    // stream that cannot seek.
    if (!a || archive_read_support_format_zip_streamable(a.get()) != ARCHIVE_OK ||
        archive_read_open(a.get(), &volumes, nullptr, &readVolumes, nullptr) != ARCHIVE_OK)
        return nullptr;
    return a;
}

QString storedNameOf(archive_entry* entry) {
    const char* utf8 = archive_entry_pathname_utf8(entry);
    // Falls back to the raw pathname when libarchive has no UTF-8 form of it.
    return QString::fromUtf8(utf8 ? utf8 : archive_entry_pathname(entry));
}

int percentOf(qint64 part, qint64 whole) {
    // Example: 3 of 8 bytes gives 37. An empty whole counts as done.
    return whole > 0 ? int(std::min<qint64>(100, part * 100 / whole)) : 100;
}

} // namespace

QString volumeBaseNameOf(const QString& archivePath) {
    // Only the file name part is searched for a dot. Example: "/b/x.tar.gz" gives "/b/x." and
    // "/b/db" gives "/b/db.".
    const qsizetype slash = archivePath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = archivePath.indexOf(QLatin1Char('.'), slash + 1);
    return dot < 0 ? archivePath + QLatin1Char('.') : archivePath.left(dot + 1);
}

QString volumePath(const QString& volumeBaseName, int disk) {
    // Example: base "/b/x." with disk 2 gives "/b/x.002"; disk 1000 gives "/b/x.1000".
    return volumeBaseName + QStringLiteral("%1").arg(disk, 3, 10, QLatin1Char('0'));
}

std::int64_t volumeLimitFor(const QString& path) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(QFile::encodeName(path).toStdString()).parent_path();
    const std::filesystem::space_info info = std::filesystem::space(folder.empty() ? "." : folder, error);
    // An unreadable folder, or a reported free space equal to the largest unsigned value, gets
    // largestVolume.
    if (error || info.available == static_cast<std::uintmax_t>(-1))
        return largestVolume;
    // At least one byte: a volume with no room still asks for the next one.
    const std::int64_t free = std::int64_t(std::min<std::uintmax_t>(info.available, std::uintmax_t(largestVolume) * 2));
    return std::clamp<std::int64_t>(free - 1024, 1, largestVolume);
}

bool TBackupFile::Backup(const QList<Entry>& entries, const QString& archivePath) {
    qint64 total = 0;
    // The sum of the source sizes is the base of the progress percentages.
    for (const Entry& e : entries)
        total += QFileInfo(e.source).size();
    if (OnProgress)
        OnProgress(QString(), 0);

    // Declared before the archive so that it outlives it: freeing the archive on an early return
    // may still call writeVolumes on it.
    VolumeWriter volumes(*this, archivePath);
    if (!volumes.startVolume())
        return false;
    std::unique_ptr<archive, WriteArchiveDeleter> a(archive_write_new());
    if (!a || archive_write_set_format_zip(a.get()) != ARCHIVE_OK ||
        archive_write_set_options(a.get(), "zip:compression=deflate,zip:compression-level=1,zip:hdrcharset=UTF-8") !=
            ARCHIVE_OK ||
        archive_write_set_bytes_per_block(a.get(), 0) != ARCHIVE_OK ||
        archive_write_open2(a.get(), &volumes, nullptr, &writeVolumes, nullptr, nullptr) != ARCHIVE_OK)
        return false;

    qint64 done = 0;
    QByteArray buffer(chunkSize, Qt::Uninitialized);
    for (const Entry& e : entries) {
        QFile source(e.source);
        if (!source.open(QIODevice::ReadOnly))
            return false;
        // The compression is chosen per entry, before its header is written.
        if ((e.compress ? archive_write_zip_set_compression_deflate(a.get())
                        : archive_write_zip_set_compression_store(a.get())) != ARCHIVE_OK)
            return false;
        std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
        archive_entry_set_pathname_utf8(entry.get(), e.storedName.toUtf8().constData());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), source.size());
        archive_entry_set_mtime(entry.get(), QFileInfo(source).lastModified().toSecsSinceEpoch(), 0);
        if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK)
            return false;
        for (;;) {
            const qint64 n = source.read(buffer.data(), buffer.size());
            if (n < 0)
                return false;
            if (n == 0)
                break;
            // Any short write counts as a failure.
            if (archive_write_data(a.get(), buffer.constData(), size_t(n)) != n)
                return false;
            done += n;
            if (OnProgress)
                OnProgress(e.storedName, percentOf(done, total));
        }
    }
    // Closing writes the end of the zip; only after that are the volumes committed.
    if (archive_write_close(a.get()) != ARCHIVE_OK)
        return false;
    return volumes.commit();
}

bool TBackupFile::Restore(const QString& archivePath, const std::function<QIODevice*(const QString&)>& open) {
    VolumeReader volumes(archivePath);
    std::unique_ptr<archive, ReadArchiveDeleter> a = openForReading(volumes);
    if (!a)
        return false;
    if (OnProgress)
        OnProgress(QString(), 0);
    bool any = false;
    for (;;) {
        archive_entry* entry = nullptr;
        const int rc = archive_read_next_header(a.get(), &entry);
        if (rc == ARCHIVE_EOF)
            break;
        if (rc != ARCHIVE_OK)
            return false;
        any = true;
        const QString name = storedNameOf(entry);
        // Asked once per entry; with a null device the data is still read but not written.
        QIODevice* target = open(name);
        for (;;) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int r = archive_read_data_block(a.get(), &block, &size, &offset);
            if (r == ARCHIVE_EOF)
                break;
            if (r != ARCHIVE_OK)
                return false;
            // Each block is written at its offset, seeking only when it does not follow on from
            // the last write.
            if (target && target->pos() != offset && !target->seek(offset))
                return false;
            if (target && target->write(static_cast<const char*>(block), qint64(size)) != qint64(size))
                return false;
            if (OnProgress)
                OnProgress(name, percentOf(volumes.consumed(), volumes.total()));
        }
    }
    // A file that is no zip archive at all ends at once, with no entry.
    return any && archive_read_close(a.get()) == ARCHIVE_OK;
}

QString TBackupFile::FirstEntryName(const QString& archivePath) {
    VolumeReader volumes(archivePath);
    std::unique_ptr<archive, ReadArchiveDeleter> a = openForReading(volumes);
    archive_entry* entry = nullptr;
    // Only the first header is read; no entry data is touched.
    if (!a || archive_read_next_header(a.get(), &entry) != ARCHIVE_OK)
        return QString();
    return storedNameOf(entry);
}
