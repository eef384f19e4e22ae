// Reads the data files of the old Windows program (FastDB database images,
// ".zel") without changing them: tables and fields are found by name in the
// file's own descriptions, and every offset and length is checked against
// the file before it is used.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <vector>

namespace legacy {

// The file cannot be read completely; the text says what was wrong.
class FormatError : public std::exception {
public:
    explicit FormatError(const QString& message) : message_(message), what_(message.toStdString()) {}
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString message_;
    std::string what_;
};

// Field type codes as the file stores them.
enum FieldType : int {
    TypeBool = 0,
    TypeInt1 = 1,
    TypeInt2 = 2,
    TypeInt4 = 3,
    TypeInt8 = 4,
    TypeReal4 = 5,
    TypeReal8 = 6,
    TypeString = 7,
    TypeReference = 8,
    TypeArray = 9,
    TypeStructure = 19,
};

struct Field {
    QString name; // "price", "lastUpdate.stamp", "childs[]"
    int type = 0;
    std::uint32_t offset = 0; // from the record's start
    std::uint32_t size = 0;
    QString referencedTable; // references and array elements
};

struct Table {
    QString name;
    std::uint32_t oid = 0;
    std::uint32_t fixedSize = 0;
    std::uint32_t rowCount = 0;
    std::uint32_t firstRow = 0;
    std::uint32_t lastRow = 0;
    std::vector<Field> fields; // flat, in declaration order

    // nullptr when the file's table has no such field.
    const Field* field(const QString& name) const;
    // A date-time field: its "stamp" component, or the field itself.
    const Field* dateField(const QString& name) const;
};

// One stored record. Each accessor checks the field against the record's
// bounds and type; a missing field (nullptr) reads as its zero value.
class Record {
public:
    Record(std::uint32_t oid, const Table& table, const unsigned char* data, std::uint32_t size)
        : oid_(oid), table_(&table), data_(data), size_(size) {}
    std::uint32_t oid() const { return oid_; }

    std::int64_t integer(const Field* f) const; // bool, int1 … int8
    bool boolean(const Field* f) const { return integer(f) != 0; }
    // real4 as the shortest decimal that reads back to the same single value
    // (12.34, not 12.3400001525879); real8 as stored. Not finite reads as 0.
    double real(const Field* f) const;
    QByteArray bytes(const Field* f) const;        // a text's bytes, up to its end or first NUL
    std::uint32_t reference(const Field* f) const; // 0 for the null reference
    std::vector<std::uint32_t> references(const Field* f) const;
    std::int64_t stamp(const Field* f) const; // date-time seconds; -1 unset

private:
    [[noreturn]] void fail(const Field& f, const QString& what) const;
    void need(const Field& f, std::uint64_t offset, std::uint64_t length) const;
    template <class T> T at(std::uint64_t offset) const;

    std::uint32_t oid_;
    const Table* table_;
    const unsigned char* data_;
    std::uint32_t size_;
};

class ZelFile {
public:
    // Whether these first bytes of a file are the old program's header.
    static bool hasLegacyHeader(const QByteArray& firstBytes);
    // The same for a file on disk; reads only its first bytes.
    static bool hasLegacyHeader(const QString& path);
    static constexpr int headerProbeSize = 112;

    // Reads the header, the object index and the table descriptions of a
    // file's whole content. Throws FormatError.
    explicit ZelFile(std::vector<unsigned char> content);
    // The same over bytes the caller keeps alive and unchanged.
    explicit ZelFile(std::span<const unsigned char> content);
    // data_ points into content_ (or the caller's bytes): moving keeps the
    // buffer, copying would not.
    ZelFile(ZelFile&&) = default;
    ZelFile& operator=(ZelFile&&) = default;
    ZelFile(const ZelFile&) = delete;
    ZelFile& operator=(const ZelFile&) = delete;
    // Reads the file (opened read-only) and parses it. Throws FormatError.
    static ZelFile load(const QString& path);

    int offsetWidth() const { return width_; } // 4 or 8 bytes
    const std::vector<Table>& tables() const { return tables_; }
    const Table* table(const QString& name) const; // nullptr when absent

    // A table's records in storage order. Throws FormatError.
    std::vector<Record> rows(const Table& t) const;

private:
    struct Span {
        std::uint64_t offset;
        std::uint32_t size;
    };
    [[noreturn]] static void fail(const QString& message);
    std::uint64_t word(std::uint64_t offset) const; // an offs_t
    std::uint32_t u32(std::uint64_t offset) const;
    Span record(std::uint32_t oid, const QString& table) const;
    std::vector<Record> walk(const Table& t) const;
    void readMetatable();
    QString varyingName(std::uint64_t recordStart, std::uint32_t recordSize, std::uint64_t at,
                        std::uint64_t origin) const;

    void parse();

    std::vector<unsigned char> content_; // the file, when read by load()
    const unsigned char* data_ = nullptr;
    std::uint64_t fileSize_ = 0;
    int width_ = 4;
    std::uint64_t index_ = 0;
    std::uint32_t indexUsed_ = 0;
    std::vector<Table> tables_;
};

// Texts of the old program: Big5 (code page 950) to Unicode, CR LF kept.
class TextDecoder {
public:
    QString operator()(const QByteArray& big5);

private:
    QStringDecoder decoder_{"windows-950", QStringDecoder::Flag::Stateless};
};

} // namespace legacy
