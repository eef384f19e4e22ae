#include "catalogue/catalogueimport.h"

#include "core/blanks.h"
#include "core/formatting.h"
#include "core/linebreaks.h"
#include "core/stores/importstore.h"
#include "core/stores/lookupstore.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

// Headings that name each field, compared without case and blanks.
const QStringList headingNames[importFieldCount] = {
    {QStringLiteral("描述"), QStringLiteral("description"), QStringLiteral("項目"), QStringLiteral("項目摘要"),
     QStringLiteral("品名"), QStringLiteral("名稱")},
    {QStringLiteral("類別"), QStringLiteral("category")},
    {QStringLiteral("單位"), QStringLiteral("unit")},
    {QStringLiteral("價格"), QStringLiteral("price"), QStringLiteral("單價")},
};

// The heading is looked for among the sheet's first rows with values: a
// title or two above it is common.
constexpr int headingSearchRows = 20;

int fieldOfHeading(const QString& text) {
    const QString heading = trimmedOfBlanks(text).toLower();
    for (int f = 0; f < importFieldCount; ++f)
        if (headingNames[f].contains(heading))
            return f;
    return -1;
}

// The product as it is found again: its stored description and category.
using DuplicateKey = std::pair<QString, oid_t>;

template <class T> QHash<QString, oid_t> idsByName(zelvoDatabase& db) {
    QHash<QString, oid_t> ids;
    for (const auto& [id, name] : LookupStore<T>(db).records())
        if (!ids.contains(name))
            ids.insert(name, id);
    return ids;
}

QHash<DuplicateKey, oid_t> existingProducts(zelvoDatabase& db) {
    QHash<DuplicateKey, oid_t> products;
    for (ProductKey& key : ImportStore(db).productKeys())
        if (!products.contains({key.name, key.category}))
            products.insert({std::move(key.name), key.category}, key.id);
    return products;
}

// The records of the names, in their order: found, or added after the
// others. With `add` false a name not found is -1.
template <class T> std::vector<oid_t> lookupIds(const QStringList& names, bool add, zelvoDatabase& db) {
    const QHash<QString, oid_t> found = idsByName<T>(db);
    std::vector<oid_t> ids;
    ids.reserve(std::size_t(names.size()));
    for (const QString& name : names)
        ids.push_back(found.contains(name) ? found.value(name) : add ? LookupStore<T>(db).add(name).getOid() : -1);
    return ids;
}

// Whether UTF-8 text holds nothing but blanks (isBlank's), read a character
// at a time: the first that is not decides, without making a QString.
bool isBlankUtf8(QByteArrayView text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        char32_t c = *p;
        int follow = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        c &= follow == 0 ? 0x7F : follow == 1 ? 0x1F : follow == 2 ? 0x0F : 0x07;
        if (end - p <= follow)
            return false;
        for (int k = 1; k <= follow; ++k)
            c = (c << 6) | (p[k] & 0x3F);
        p += follow + 1;
        if (c > 0xFFFF || !isBlank(QChar(char16_t(c))))
            return false;
    }
    return true;
}

// The common price as a spreadsheet holds it: digits, grouped by commas or
// not, and decimals ("1,234.50"); nothing when it is anything else, which
// the full reading then reads.
std::optional<double> plainPrice(QByteArrayView text) {
    char digits[32];
    int n = 0;
    int group = 0; // digits since the last comma, or since the start
    int commas = 0;
    bool point = false; // past the decimal point
    for (const char c : text) {
        if (n == int(sizeof digits) - 1)
            return std::nullopt;
        if (c >= '0' && c <= '9') {
            digits[n++] = c;
            ++group;
        } else if (c == ',' && !point) {
            if (group == 0 || group > 3 || (commas > 0 && group != 3))
                return std::nullopt;
            ++commas;
            group = 0;
        } else if (c == '.' && !point && n > 0) {
            if (commas > 0 && group != 3)
                return std::nullopt;
            point = true;
            digits[n++] = '.';
        } else {
            return std::nullopt;
        }
    }
    if (n == 0 || (commas > 0 && !point && group != 3))
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(digits, digits + n, value);
    if (error != std::errc() || end != digits + n || isTooLarge(value))
        return std::nullopt;
    return value;
}

// Whether every line break of the text is CR LF, as descriptions are stored.
bool hasStoredLines(QByteArrayView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n')
            return false;
        if (text[i] == '\r') {
            if (i + 1 == text.size() || text[i + 1] != '\n')
                return false;
            ++i;
        }
    }
    return true;
}

// Keeps each category (or unit) of a check once: the cells as they are
// read find their entry without making a text, a new spelling of a name
// finds the name.
class NameList {
public:
    explicit NameList(QStringList& names) : names_(names) {}

    int indexOf(QByteArrayView cell) {
        const std::string_view key(cell.data(), std::size_t(cell.size()));
        if (const auto it = byCell_.find(key); it != byCell_.end())
            return it->second;
        const QString name = trimmedOfBlanks(QString::fromUtf8(cell));
        int index = -1;
        if (!name.isEmpty()) {
            index = int(byName_.value(name, names_.size()));
            if (index == names_.size()) {
                names_ << name;
                byName_.insert(name, index);
            }
        }
        byCell_.emplace(key, index);
        return index;
    }

private:
    QStringList& names_;
    std::unordered_map<std::string_view, int> byCell_; // views into the sheet's text
    QHash<QString, int> byName_;
};

} // namespace

QString importFieldName(ImportField field) {
    return headingNames[int(field)].first();
}

std::optional<ImportMapping> mappingFromHeading(const PriceListSheet& sheet) {
    const int rows = std::min(int(sheet.rows.size()), headingSearchRows);
    for (int r = 0; r < rows; ++r) {
        const SheetRow& row = sheet.rows[std::size_t(r)];
        ImportMapping mapping;
        for (int c = 0; c < row.cellCount; ++c) {
            const int f = fieldOfHeading(sheet.cell(row, c));
            if (f >= 0 && mapping.columns[f] < 0)
                mapping.columns[f] = c;
        }
        if (mapping.column(ImportField::Description) >= 0) {
            mapping.headingRow = row.number;
            return mapping;
        }
    }
    return std::nullopt;
}

bool readPriceText(const QString& text, double& value) {
    QString s = trimmedOfBlanks(asciiNumberText(text)).replace(QChar(0xFF04), QLatin1Char('$'));
    QString sign;
    if (s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+'))) {
        sign = s.left(1);
        s = trimmedOfBlanks(s.mid(1));
    }
    if (s.startsWith(QLatin1String("HK$"), Qt::CaseInsensitive))
        s = trimmedOfBlanks(s.mid(3));
    else if (s.startsWith(QLatin1Char('$')))
        s = trimmedOfBlanks(s.mid(1));
    // Commas only where they group thousands: "1,234.50", not "1,2" or "12,34".
    static const QRegularExpression grouped(QStringLiteral("^[0-9]{1,3}(,[0-9]{3})+(\\.[0-9]*)?$"));
    if (s.contains(QLatin1Char(','))) {
        if (!grouped.match(s).hasMatch())
            return false;
        s.remove(QLatin1Char(','));
    }
    return readNumber(sign + s, value);
}

QByteArrayView ImportCheck::descriptionUtf8(const ImportRow& row) const {
    const bool own = (row.description & ImportRow::ownText) != 0;
    return QByteArrayView((own ? ownText : sheetText).constData() + (row.description & ~ImportRow::ownText));
}

QString ImportCheck::description(const ImportRow& row) const {
    return QString::fromUtf8(descriptionUtf8(row));
}

ImportCheck checkImportRows(const PriceListSheet& sheet, const ImportMapping& mapping) {
    ImportCheck check;
    check.sheetText = sheet.text;
    check.rows.reserve(sheet.rows.size());
    NameList categories(check.categories);
    NameList units(check.units);
    // Each row's cells up to the last imported column, read in one pass.
    const int columns = 1 + *std::max_element(mapping.columns, mapping.columns + importFieldCount);
    std::vector<QByteArrayView> cells(std::size_t(columns) + 1);
    const auto cell = [&](ImportField f) {
        return mapping.column(f) < 0 ? QByteArrayView() : cells[std::size_t(mapping.column(f))];
    };
    for (const SheetRow& row : sheet.rows) {
        if (row.number <= mapping.headingRow)
            continue;
        sheet.cellsUtf8(row, cells.data(), columns);
        const QByteArrayView description = cell(ImportField::Description);
        const QByteArrayView category = cell(ImportField::Category);
        const QByteArrayView unit = cell(ImportField::Unit);
        const QByteArrayView price = cell(ImportField::Price);
        const bool noDescription = isBlankUtf8(description);
        if (noDescription && isBlankUtf8(category) && isBlankUtf8(unit) && isBlankUtf8(price))
            continue; // nothing of this row is imported
        // The product editor's checks, in its order; the description is
        // stored untrimmed, its line breaks as the editor stores them.
        if (noDescription) {
            check.errors.push_back({row.number, QStringLiteral("請輸入項目")});
            continue;
        }
        ImportRow good;
        good.row = row.number;
        if (mapping.column(ImportField::Price) >= 0) {
            const std::optional<double> plain = plainPrice(price);
            if (plain)
                good.price = *plain;
            else if (!readPriceText(QString::fromUtf8(price), good.price)) {
                check.errors.push_back({row.number, QStringLiteral("價格錯誤.")});
                continue;
            }
        }
        good.category = categories.indexOf(category);
        good.unit = units.indexOf(unit);
        if (hasStoredLines(description)) {
            good.description = quint32(description.data() - sheet.text.constData());
        } else {
            good.description = quint32(check.ownText.size()) | ImportRow::ownText;
            check.ownText += storedLines(QString::fromUtf8(description)).toUtf8();
            check.ownText += '\0';
        }
        check.rows.push_back(good);
    }
    return check;
}

int countDuplicates(const ImportCheck& check, zelvoDatabase& db) {
    const QHash<DuplicateKey, oid_t> products = existingProducts(db);
    if (products.isEmpty())
        return 0;
    const std::vector<oid_t> categories = lookupIds<ProductCategory>(check.categories, false, db);
    int count = 0;
    for (const ImportRow& row : check.rows) {
        const oid_t category = row.category < 0 ? 0 : categories[std::size_t(row.category)];
        if (category >= 0 && products.contains({check.description(row), category}))
            ++count;
    }
    return count;
}

QString ImportSummary::text() const {
    return QStringLiteral("已匯入 %1 項, 更新 %2 項, 略過 %3 項.").arg(added).arg(updated).arg(skipped);
}

ImportSummary storeImport(const ImportCheck& check, DuplicateChoice choice, const std::optional<ImportSetup>& remember,
                          zelvoDatabase& db) {
    ImportSummary summary;
    summary.skipped = int(check.errors.size());
    try {
        // A list of 100,000 products is written in one go: the transaction
        // keeps no record of each row for setting changes aside.
        db.beginBulkIfNeeded();
        // Only products that were there before the import count as found
        // again: the rows of one list are all the list's own.
        const QHash<DuplicateKey, oid_t> products =
            choice == DuplicateChoice::AddAnyway ? QHash<DuplicateKey, oid_t>() : existingProducts(db);
        // Missing categories and units are added first, in the order the
        // rows name them; every row then finds its own by number.
        const std::vector<oid_t> categories = lookupIds<ProductCategory>(check.categories, true, db);
        const std::vector<oid_t> units = lookupIds<Unit>(check.units, true, db);
        ImportStore store(db);
        Product product;
        // Each description is decoded into the one text, which keeps its
        // room from row to row.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        for (const ImportRow& row : check.rows) {
            const QByteArrayView description = check.descriptionUtf8(row);
            product.name.resize(description.size());
            product.name.truncate(utf8.appendToBuffer(product.name.data(), description) - product.name.constData());
            product.price = row.price;
            product.category =
                dbReference<ProductCategory>(row.category < 0 ? 0 : categories[std::size_t(row.category)]);
            product.unit = dbReference<Unit>(row.unit < 0 ? 0 : units[std::size_t(row.unit)]);
            if (!products.isEmpty()) {
                if (const auto found = products.constFind({product.name, product.category.getOid()});
                    found != products.constEnd()) {
                    if (choice == DuplicateChoice::Skip) {
                        ++summary.skipped;
                    } else if (store.updatePriceAndUnit(dbReference<Product>(found.value()), product.price,
                                                        product.unit)) {
                        ++summary.updated;
                    }
                    continue;
                }
            }
            store.addProduct(product);
            ++summary.added;
        }
        if (remember)
            store.save(*remember);
        db.commit();
    } catch (...) {
        db.rollback();
        throw;
    }
    return summary;
}

ImportMapping mappingOf(const ImportSetup& setup) {
    ImportMapping mapping;
    mapping.column(ImportField::Description) = setup.descriptionColumn - 1;
    mapping.column(ImportField::Category) = setup.categoryColumn - 1;
    mapping.column(ImportField::Unit) = setup.unitColumn - 1;
    mapping.column(ImportField::Price) = setup.priceColumn - 1;
    mapping.headingRow = std::max(0, int(setup.headingRow));
    return mapping;
}

ImportSetup setupOf(const ImportMapping& mapping, TextEncoding encoding, DuplicateChoice choice) {
    ImportSetup setup;
    setup.descriptionColumn = std::int16_t(mapping.column(ImportField::Description) + 1);
    setup.categoryColumn = std::int16_t(mapping.column(ImportField::Category) + 1);
    setup.unitColumn = std::int16_t(mapping.column(ImportField::Unit) + 1);
    setup.priceColumn = std::int16_t(mapping.column(ImportField::Price) + 1);
    setup.headingRow = mapping.headingRow;
    setup.encoding = std::int8_t(encoding);
    setup.duplicates = std::int8_t(choice);
    return setup;
}
