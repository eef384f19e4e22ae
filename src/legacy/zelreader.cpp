#include "legacy/zelreader.h"

#include <QFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace legacy {

namespace {
// The old files are little-endian images of the program's memory; read every
// value byte by byte so that no alignment is assumed.
template <class T> T readAt(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::uint32_t loadU32(const QByteArray& b, int offset) {
    return readAt<std::uint32_t>(reinterpret_cast<const unsigned char*>(b.constData()) + offset);
}

// Where the header keeps what the reader needs, for one layout.
struct HeaderLayout {
    int width = 0;    // bytes of a file offset: 4 (as 32-bit builds write) or 8
    int currAt = 0;   // which of the two roots holds the committed state
    int rootAt = 0;   // the first root
    int rootSize = 0; // index, shadow index, then four 32-bit counts
    int needed = 0;   // header bytes the layout needs
};

// The header starts with size, curr, dirty, initialized and the two roots.
// With 8-byte offsets "initialized" (always 1) sits at 16; with 4-byte
// offsets it sits at 12, and 16 holds either the first root's index offset
// or, in headers padded by some versions, a zero pad word.
bool headerLayout(const QByteArray& h, HeaderLayout& out) {
    if (h.size() < 80)
        return false;
    HeaderLayout l;
    std::uint32_t dirty = 0;
    if (loadU32(h, 16) == 1) {
        l = {8, 8, 24, 32, 24 + 2 * 32};
        dirty = loadU32(h, 12);
    } else if (loadU32(h, 12) == 1) {
        const bool padded = loadU32(h, 16) == 0;
        l = {4, 4, padded ? 20 : 16, 24, (padded ? 20 : 16) + 2 * 24};
        dirty = loadU32(h, 8);
    } else {
        return false;
    }
    if (h.size() < l.needed || dirty > 1)
        return false;
    const std::uint32_t curr = loadU32(h, l.currAt);
    if (curr > 1)
        return false;
    const int root = l.rootAt + int(curr) * l.rootSize;
    const std::uint64_t index =
        l.width == 8 ? readAt<std::uint64_t>(reinterpret_cast<const unsigned char*>(h.constData()) + root)
                     : loadU32(h, root);
    if (index == 0)
        return false;
    out = l;
    return true;
}

// The shortest decimal that reads back as the same single-precision value,
// as a double: 12.34f gives 12.34, not 12.340000152587890625.
double shortestDecimal(float f) {
    if (!std::isfinite(f))
        return 0;
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, f);
    double d = 0;
    std::from_chars(buffer, written.ptr, d);
    return d;
}
} // namespace

// ---------------------------------------------------------------------------

const Field* Table::field(const QString& name) const {
    for (const Field& f : fields)
        if (f.name == name)
            return &f;
    return nullptr;
}

const Field* Table::dateField(const QString& name) const {
    if (const Field* stamp = field(name + QStringLiteral(".stamp")))
        return stamp;
    return field(name);
}

// ---------------------------------------------------------------------------

void Record::fail(const Field& f, const QString& what) const {
    throw FormatError(QStringLiteral("資料表 %1 的記錄 %2: 欄位 %3 %4.").arg(table_->name).arg(oid_).arg(f.name, what));
}

void Record::need(const Field& f, std::uint64_t offset, std::uint64_t length) const {
    if (offset > size_ || length > size_ - offset)
        fail(f, QStringLiteral("超出記錄範圍"));
}

template <class T> T Record::at(std::uint64_t offset) const {
    return readAt<T>(data_ + offset);
}

std::int64_t Record::integer(const Field* f) const {
    if (!f)
        return 0;
    switch (f->type) {
    case TypeBool:
        need(*f, f->offset, 1);
        return at<std::uint8_t>(f->offset) != 0;
    case TypeInt1:
        need(*f, f->offset, 1);
        return at<std::int8_t>(f->offset);
    case TypeInt2:
        need(*f, f->offset, 2);
        return at<std::int16_t>(f->offset);
    case TypeInt4:
        need(*f, f->offset, 4);
        return at<std::int32_t>(f->offset);
    case TypeInt8:
        need(*f, f->offset, 8);
        return at<std::int64_t>(f->offset);
    case TypeStructure:
        // A date-time stored without its component list: one int4 stamp.
        if (f->size == 4) {
            need(*f, f->offset, 4);
            return at<std::int32_t>(f->offset);
        }
        break;
    default:
        break;
    }
    fail(*f, QStringLiteral("不是整數 (類型 %1)").arg(f->type));
}

double Record::real(const Field* f) const {
    if (!f)
        return 0;
    if (f->type == TypeReal4) {
        need(*f, f->offset, 4);
        return shortestDecimal(at<float>(f->offset));
    }
    if (f->type == TypeReal8) {
        need(*f, f->offset, 8);
        const double d = at<double>(f->offset);
        return std::isfinite(d) ? d : 0;
    }
    return double(integer(f));
}

// A text is stored as its bytes and one terminating zero, in the record's
// variable part. A length or offset that does not describe exactly that is
// damage: reading up to the first zero, or up to the length, would import a
// cut or padded text as if it were whole.
QByteArray Record::bytes(const Field* f) const {
    if (!f)
        return {};
    if (f->type != TypeString)
        fail(*f, QStringLiteral("不是文字 (類型 %1)").arg(f->type));
    need(*f, f->offset, 8);
    const std::uint32_t length = at<std::uint32_t>(f->offset);
    const std::uint32_t offset = at<std::uint32_t>(f->offset + 4);
    need(*f, offset, length);
    if (offset < table_->fixedSize)
        fail(*f, QStringLiteral("的文字位置不對"));
    const auto* begin = reinterpret_cast<const char*>(data_ + offset);
    if (length == 0 || std::memchr(begin, 0, length) != begin + length - 1)
        fail(*f, QStringLiteral("的文字長度與結尾不符"));
    return QByteArray(begin, qsizetype(length - 1));
}

std::uint32_t Record::reference(const Field* f) const {
    if (!f)
        return 0;
    if (f->type != TypeReference)
        fail(*f, QStringLiteral("不是參照 (類型 %1)").arg(f->type));
    need(*f, f->offset, 4);
    return at<std::uint32_t>(f->offset);
}

std::vector<std::uint32_t> Record::references(const Field* f) const {
    if (!f)
        return {};
    if (f->type != TypeArray)
        fail(*f, QStringLiteral("不是參照陣列 (類型 %1)").arg(f->type));
    need(*f, f->offset, 8);
    const std::uint32_t count = at<std::uint32_t>(f->offset);
    const std::uint32_t offset = at<std::uint32_t>(f->offset + 4);
    if (count == 0)
        return {};
    need(*f, offset, std::uint64_t(count) * 4);
    if (offset < table_->fixedSize || offset % 4 != 0)
        fail(*f, QStringLiteral("的陣列位置不對"));
    std::vector<std::uint32_t> out(count);
    std::memcpy(out.data(), data_ + offset, std::size_t(count) * 4);
    return out;
}

std::int64_t Record::stamp(const Field* f) const {
    return f ? integer(f) : -1;
}

// ---------------------------------------------------------------------------

bool ZelFile::hasLegacyHeader(const QByteArray& firstBytes) {
    HeaderLayout l;
    return headerLayout(firstBytes, l);
}

bool ZelFile::hasLegacyHeader(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return hasLegacyHeader(f.read(headerProbeSize));
}

void ZelFile::fail(const QString& message) {
    throw FormatError(message);
}

ZelFile ZelFile::load(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("無法開啟 %1: %2").arg(path, f.errorString()));
    std::vector<unsigned char> content(std::size_t(f.size()));
    if (f.read(reinterpret_cast<char*>(content.data()), qint64(content.size())) != qint64(content.size()))
        fail(QStringLiteral("無法讀取 %1: %2").arg(path, f.errorString()));
    return ZelFile(std::move(content));
}

ZelFile::ZelFile(std::vector<unsigned char> content) : content_(std::move(content)) {
    data_ = content_.data();
    fileSize_ = std::uint64_t(content_.size());
    parse();
}

ZelFile::ZelFile(std::span<const unsigned char> content) {
    data_ = content.data();
    fileSize_ = std::uint64_t(content.size());
    parse();
}

void ZelFile::parse() {
    HeaderLayout l;
    const auto* head = reinterpret_cast<const char*>(data_);
    if (!headerLayout(QByteArray::fromRawData(head, qsizetype(std::min<std::uint64_t>(fileSize_, headerProbeSize))), l))
        fail(QStringLiteral("檔頭不是舊版資料檔的檔頭."));
    width_ = l.width;
    const std::uint64_t root = std::uint64_t(l.rootAt) + u32(std::uint64_t(l.currAt)) * std::uint64_t(l.rootSize);
    index_ = word(root);
    indexUsed_ = u32(root + 2 * std::uint64_t(width_) + 8);
    if (indexUsed_ < 2 || index_ > fileSize_ || std::uint64_t(indexUsed_) * std::uint64_t(width_) > fileSize_ - index_)
        fail(QStringLiteral("物件索引 (位置 %1, %2 項) 超出檔案範圍 (%3 位元組); 檔案可能不完整.")
                 .arg(index_)
                 .arg(indexUsed_)
                 .arg(fileSize_));
    readMetatable();
}

std::uint64_t ZelFile::word(std::uint64_t offset) const {
    if (offset > fileSize_ || std::uint64_t(width_) > fileSize_ - offset)
        fail(QStringLiteral("位置 %1 超出檔案範圍.").arg(offset));
    return width_ == 8 ? readAt<std::uint64_t>(data_ + offset) : readAt<std::uint32_t>(data_ + offset);
}

std::uint32_t ZelFile::u32(std::uint64_t offset) const {
    if (offset > fileSize_ || 4 > fileSize_ - offset)
        fail(QStringLiteral("位置 %1 超出檔案範圍.").arg(offset));
    return readAt<std::uint32_t>(data_ + offset);
}

ZelFile::Span ZelFile::record(std::uint32_t oid, const QString& table) const {
    if (oid == 0 || oid >= indexUsed_)
        fail(QStringLiteral("資料表 %1 指向物件 %2, 不在物件索引內.").arg(table).arg(oid));
    const std::uint64_t entry = word(index_ + std::uint64_t(oid) * std::uint64_t(width_));
    const std::uint64_t freeMarker = std::uint64_t(1) << (width_ * 8 - 1);
    if (entry & freeMarker)
        fail(QStringLiteral("資料表 %1 指向已刪除的物件 %2.").arg(table).arg(oid));
    if ((entry & 7) != 0 || entry == 0)
        fail(QStringLiteral("資料表 %1 指向物件 %2, 它不是記錄.").arg(table).arg(oid));
    if (entry > fileSize_ || 12 > fileSize_ - entry)
        fail(QStringLiteral("物件 %1 (資料表 %2) 的記錄超出檔案範圍; 檔案可能不完整.").arg(oid).arg(table));
    const std::uint32_t size = readAt<std::uint32_t>(data_ + entry);
    if (size < 12 || size > fileSize_ - entry)
        fail(QStringLiteral("物件 %1 (資料表 %2) 的記錄長度 %3 不對; 檔案可能不完整.").arg(oid).arg(table).arg(size));
    return {entry, size};
}

// The rows of a table form a list in insertion order from firstRow to
// lastRow; a file that was not closed may have a last row whose "next" leads
// to uncommitted data, hence the stop at lastRow.
std::vector<Record> ZelFile::walk(const Table& t) const {
    std::vector<Record> out;
    if (t.rowCount == 0)
        return out;
    if (t.rowCount >= indexUsed_)
        fail(QStringLiteral("資料表 %1 的記錄數 %2 不可能.").arg(t.name).arg(t.rowCount));
    out.reserve(t.rowCount);
    std::unordered_set<std::uint32_t> seen;
    std::uint32_t oid = t.firstRow;
    std::uint32_t previous = 0;
    for (;;) {
        if (out.size() == t.rowCount || oid == 0)
            fail(QStringLiteral("資料表 %1 的記錄鏈損壞: 描述說有 %2 筆記錄.").arg(t.name).arg(t.rowCount));
        const Span s = record(oid, t.name);
        if (s.size < t.fixedSize)
            fail(QStringLiteral("物件 %1 (資料表 %2) 的記錄比其欄位短.").arg(oid).arg(t.name));
        const std::uint32_t next = readAt<std::uint32_t>(data_ + s.offset + 4);
        const std::uint32_t prev = readAt<std::uint32_t>(data_ + s.offset + 8);
        if ((!out.empty() && prev != previous) || !seen.insert(oid).second)
            fail(QStringLiteral("資料表 %1 的記錄鏈在物件 %2 損壞.").arg(t.name).arg(oid));
        out.emplace_back(oid, t, data_ + s.offset, s.size);
        if (oid == t.lastRow)
            break;
        previous = oid;
        oid = next;
    }
    if (out.size() != t.rowCount)
        fail(QStringLiteral("資料表 %1 有 %2 筆記錄, 描述說有 %3 筆.").arg(t.name).arg(out.size()).arg(t.rowCount));
    return out;
}

std::vector<Record> ZelFile::rows(const Table& t) const {
    return walk(t);
}

const Table* ZelFile::table(const QString& name) const {
    for (const Table& t : tables_)
        if (t.name == name)
            return &t;
    return nullptr;
}

// A name held in the varying at `at` (length with its NUL, offset counted
// from origin), which must lie inside the record and end with its NUL.
QString ZelFile::varyingName(std::uint64_t recordStart, std::uint32_t recordSize, std::uint64_t at,
                             std::uint64_t origin) const {
    const std::uint32_t length = readAt<std::uint32_t>(data_ + at);
    const std::int32_t offset = readAt<std::int32_t>(data_ + at + 4);
    const std::uint64_t end = recordStart + recordSize;
    if (length == 0)
        return {}; // no name at all: a table or field by that name is then missing
    if (offset < 0 || origin + std::uint64_t(offset) > end || length > end - origin - std::uint64_t(offset))
        fail(QStringLiteral("資料表描述的名稱超出記錄範圍 (位置 %1).").arg(at));
    const auto* begin = reinterpret_cast<const char*>(data_ + origin + std::uint64_t(offset));
    if (std::memchr(begin, 0, length) != begin + length - 1)
        fail(QStringLiteral("資料表描述的名稱長度與結尾不符 (位置 %1).").arg(at));
    return QString::fromLatin1(begin, qsizetype(length - 1));
}

// The metatable (object 1) is itself a table whose rows describe the tables:
// name and field list varyings at 12 and 20, then fixedSize, nRows,
// nColumns, firstRow and lastRow. Each field entry takes 44 bytes: name,
// referenced table and inverse varyings (offsets from the entry), the type
// in the low byte of the next word, then offset and size.
void ZelFile::readMetatable() {
    constexpr std::uint32_t tableHeader = 48;
    constexpr std::uint32_t fieldEntry = 44;
    const Span m = record(1, QStringLiteral("Metatable"));
    if (m.size < tableHeader)
        fail(QStringLiteral("資料表總表太短."));
    Table meta;
    meta.name = QStringLiteral("Metatable");
    meta.oid = 1;
    meta.fixedSize = tableHeader;
    meta.rowCount = readAt<std::uint32_t>(data_ + m.offset + 32);
    meta.firstRow = readAt<std::uint32_t>(data_ + m.offset + 40);
    meta.lastRow = readAt<std::uint32_t>(data_ + m.offset + 44);
    for (const Record& r : walk(meta)) {
        const Span s = record(r.oid(), meta.name);
        Table t;
        t.oid = r.oid();
        t.name = varyingName(s.offset, s.size, s.offset + 12, s.offset);
        const std::uint32_t fieldCount = readAt<std::uint32_t>(data_ + s.offset + 20);
        const std::uint32_t fieldsAt = readAt<std::uint32_t>(data_ + s.offset + 24);
        t.fixedSize = readAt<std::uint32_t>(data_ + s.offset + 28);
        t.rowCount = readAt<std::uint32_t>(data_ + s.offset + 32);
        t.firstRow = readAt<std::uint32_t>(data_ + s.offset + 40);
        t.lastRow = readAt<std::uint32_t>(data_ + s.offset + 44);
        if (fieldsAt > s.size || std::uint64_t(fieldCount) * fieldEntry > s.size - fieldsAt)
            fail(QStringLiteral("資料表 %1 的欄位描述超出記錄範圍.").arg(t.name));
        t.fields.reserve(fieldCount);
        for (std::uint32_t i = 0; i < fieldCount; ++i) {
            const std::uint64_t e = s.offset + fieldsAt + std::uint64_t(i) * fieldEntry;
            Field f;
            f.name = varyingName(s.offset, s.size, e, e);
            f.referencedTable = varyingName(s.offset, s.size, e + 8, e);
            f.type = int(readAt<std::uint32_t>(data_ + e + 24) & 0xFF);
            f.offset = readAt<std::uint32_t>(data_ + e + 28);
            f.size = readAt<std::uint32_t>(data_ + e + 32);
            // A field lies in the fixed part, after the record's own header;
            // an array's element ("childs[]") is placed relative to its body.
            if (!f.name.endsWith(QLatin1String("[]")) &&
                (f.offset < 12 || f.size > t.fixedSize || f.offset > t.fixedSize - f.size))
                fail(QStringLiteral("資料表 %1 的欄位 %2 超出記錄的固定部分.").arg(t.name, f.name));
            t.fields.push_back(std::move(f));
        }
        if (table(t.name))
            fail(QStringLiteral("資料表 %1 被描述了兩次.").arg(t.name));
        tables_.push_back(std::move(t));
    }
}

QString TextDecoder::operator()(const QByteArray& big5) {
    return decoder_.decode(big5);
}

} // namespace legacy
