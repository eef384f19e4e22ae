#include "catalogue/catalogueimport.h"

#include "core/blanks.h"
#include "core/formatting.h"
#include "core/linebreaks.h"
#include "core/stores/importstore.h"
#include "core/stores/lookupstore.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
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

// The record of the lookup name: found, or added after the others (once).
template <class T> oid_t lookupId(const QString& name, QHash<QString, oid_t>& ids, zelvoDatabase& db) {
    if (name.isEmpty())
        return 0;
    if (const auto it = ids.constFind(name); it != ids.constEnd())
        return it.value();
    const oid_t id = LookupStore<T>(db).add(name).getOid();
    ids.insert(name, id);
    return id;
}

} // namespace

QString importFieldName(ImportField field) {
    return headingNames[int(field)].first();
}

std::optional<ImportMapping> mappingFromHeading(const PriceListSheet& sheet) {
    const int rows = std::min(int(sheet.rows.size()), headingSearchRows);
    for (int r = 0; r < rows; ++r) {
        const SheetRow& row = sheet.rows[std::size_t(r)];
        ImportMapping mapping;
        for (int c = 0; c < row.cells.size(); ++c) {
            const int f = fieldOfHeading(row.cells.at(c));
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

ImportCheck checkImportRows(const PriceListSheet& sheet, const ImportMapping& mapping) {
    ImportCheck check;
    const auto cell = [&](const SheetRow& row, ImportField f) { return sheet.cell(row, mapping.column(f)); };
    for (const SheetRow& row : sheet.rows) {
        if (row.number <= mapping.headingRow)
            continue;
        ImportRow good;
        good.row = row.number;
        good.description = cell(row, ImportField::Description);
        good.category = trimmedOfBlanks(cell(row, ImportField::Category));
        good.unit = trimmedOfBlanks(cell(row, ImportField::Unit));
        const QString price = cell(row, ImportField::Price);
        if (trimmedOfBlanks(good.description).isEmpty() && good.category.isEmpty() && good.unit.isEmpty() &&
            trimmedOfBlanks(price).isEmpty())
            continue; // nothing of this row is imported
        // The product editor's checks, in its order; the description is
        // stored untrimmed, its line breaks as the editor stores them.
        if (trimmedOfBlanks(good.description).isEmpty()) {
            check.errors.push_back({row.number, QStringLiteral("請輸入項目")});
            continue;
        }
        if (mapping.column(ImportField::Price) >= 0 && !readPriceText(price, good.price)) {
            check.errors.push_back({row.number, QStringLiteral("價格錯誤.")});
            continue;
        }
        good.description = storedLines(good.description);
        check.rows.push_back(std::move(good));
    }
    return check;
}

int countDuplicates(const ImportCheck& check, zelvoDatabase& db) {
    const QHash<DuplicateKey, oid_t> products = existingProducts(db);
    if (products.isEmpty())
        return 0;
    const QHash<QString, oid_t> categories = idsByName<ProductCategory>(db);
    int count = 0;
    for (const ImportRow& row : check.rows) {
        const oid_t category = row.category.isEmpty() ? 0 : categories.value(row.category, -1);
        if (category >= 0 && products.contains({row.description, category}))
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
        db.beginIfNeeded();
        // Only products that were there before the import count as found
        // again: the rows of one list are all the list's own.
        const QHash<DuplicateKey, oid_t> products =
            choice == DuplicateChoice::AddAnyway ? QHash<DuplicateKey, oid_t>() : existingProducts(db);
        QHash<QString, oid_t> categories = idsByName<ProductCategory>(db);
        QHash<QString, oid_t> units = idsByName<Unit>(db);
        ImportStore store(db);
        std::vector<Product> added;
        added.reserve(check.rows.size());
        for (const ImportRow& row : check.rows) {
            Product product;
            product.name = row.description;
            product.price = row.price;
            product.category = dbReference<ProductCategory>(lookupId<ProductCategory>(row.category, categories, db));
            product.unit = dbReference<Unit>(lookupId<Unit>(row.unit, units, db));
            if (const auto found = products.constFind({product.name, product.category.getOid()});
                found != products.constEnd()) {
                if (choice == DuplicateChoice::Skip) {
                    ++summary.skipped;
                } else if (store.updatePriceAndUnit(dbReference<Product>(found.value()), product.price, product.unit)) {
                    ++summary.updated;
                }
                continue;
            }
            added.push_back(std::move(product));
        }
        summary.added = store.addProducts(added);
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
