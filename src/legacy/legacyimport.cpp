#include "legacy/legacyimport.h"

#include "core/db/schema.h"
#include "gui/dialogs.h"
#include "legacy/zelreader.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>
#include <new>
#include <unordered_map>

namespace {
using legacy::Field;
using legacy::Record;
using legacy::Table;
using legacy::ZelFile;

// One record of the old file while it is converted: the table's field list,
// the record and the text decoder; fields are looked up by name.
class OldRow {
public:
    OldRow(const Table& t, const Record& r, legacy::TextDecoder& decode) : t_(t), r_(r), decode_(decode) {}
    QString text(const char* name) const { return decode_(r_.bytes(field(name))); }
    std::int64_t integer(const char* name) const { return r_.integer(field(name)); }
    bool boolean(const char* name) const { return r_.boolean(field(name)); }
    double real(const char* name) const { return r_.real(field(name)); }
    // References keep their old identifiers until the record is written.
    template <class T> dbReference<T> reference(const char* name) const {
        return dbReference<T>(r_.reference(field(name)));
    }
    dbArray<dbReference<QuotationItem>> items(const char* name) const {
        dbArray<dbReference<QuotationItem>> out;
        for (std::uint32_t oid : r_.references(field(name)))
            out.emplace_back(oid);
        return out;
    }
    dbDateTime date(const char* name) const { return dbDateTime(r_.stamp(t_.dateField(QLatin1String(name)))); }

private:
    const Field* field(const char* name) const { return t_.field(QLatin1String(name)); }
    const Table& t_;
    const Record& r_;
    legacy::TextDecoder& decode_;
};

// Old identifiers of one table's records and the new ones they were given.
using OidMap = std::unordered_map<std::uint32_t, oid_t>;

// A reference that does not lead to a record of its table (removed, or an
// identifier reused by another table since) becomes the null reference.
template <class T> dbReference<T> remap(const OidMap& map, dbReference<T> old) {
    const auto it = map.find(std::uint32_t(old.getOid()));
    return it == map.end() ? dbReference<T>() : dbReference<T>(it->second);
}

// Item arrays keep their blank-line (0) and page-break (1) markers where they
// are; an entry whose item no longer exists is left out.
dbArray<dbReference<QuotationItem>> remapItems(const OidMap& items, const dbArray<dbReference<QuotationItem>>& old) {
    dbArray<dbReference<QuotationItem>> out;
    out.reserve(old.size());
    for (const auto& r : old) {
        if (r.getOid() == 0 || r.getOid() == 1)
            out.push_back(r);
        else if (const auto it = items.find(std::uint32_t(r.getOid())); it != items.end())
            out.emplace_back(it->second);
    }
    return out;
}

template <class T> struct Rows {
    std::vector<std::uint32_t> oids;
    std::vector<T> records;
};

// What the import reads of each table of the old program, and as what. The
// old program declares all fourteen tables and FastDB adds every declared
// table and field to a file when it opens it, so a file of the old program
// has them all; only fields that a data-version step fills were missing
// before that step's version.
enum class OldKind { Text, Integer, Real, Reference, Items, Date };
struct OldField {
    const char* name;
    OldKind kind;
    const char* table = nullptr; // the table a reference leads to
    int since = 0;               // the data version from which the field is always there
};
struct OldTable {
    const char* name;
    std::vector<OldField> fields;
};

const std::vector<OldTable>& oldTables() {
    using K = OldKind;
    static const std::vector<OldTable> tables{
        {"ProductCategory", {{"name", K::Text}, {"position", K::Integer}}},
        {"Unit", {{"name", K::Text}, {"position", K::Integer}}},
        {"Product",
         {{"name", K::Text},
          {"price", K::Real},
          {"category", K::Reference, "ProductCategory"},
          {"unit", K::Reference, "Unit"},
          {"position", K::Integer}}},
        {"CustomerCategory", {{"name", K::Text}, {"position", K::Integer}}},
        {"Customer",
         {{"name", K::Text},
          {"address", K::Text},
          {"telephone", K::Text},
          {"fax", K::Text},
          {"email", K::Text},
          {"website", K::Text},
          {"remark", K::Text},
          {"removed", K::Integer},
          {"category", K::Reference, "CustomerCategory"},
          {"lastUpdate", K::Date}}},
        {"QuotationItem",
         {{"price", K::Real},
          {"quantity", K::Real},
          {"product", K::Reference, "Product"},
          {"childs", K::Items, "QuotationItem"},
          {"description", K::Text, nullptr, 4},
          {"unit", K::Text, nullptr, 4}}},
        {"Quotation",
         {{"transDate", K::Date, nullptr, 5},
          {"id", K::Text},
          {"customer", K::Reference, "Customer"},
          {"quotationItems", K::Items, "QuotationItem"},
          {"remark", K::Text},
          {"title", K::Text},
          {"discount", K::Real}}},
        {"TreeColumnWidth",
         {{"col0", K::Integer},
          {"col1", K::Integer},
          {"col2", K::Integer},
          {"col3", K::Integer},
          {"col4", K::Integer}}},
        {"QuotationConfig",
         {{"company", K::Text},
          {"menu", K::Integer},
          {"signature", K::Integer},
          {"main", K::Integer},
          {"sub", K::Integer}}},
        {"BackupRecord",
         {{"lastBackupDate", K::Date},
          {"everytime", K::Integer},
          {"everyday", K::Integer},
          {"lastBackup", K::Integer},
          {"totalBackup", K::Integer},
          {"path", K::Text},
          {"path2", K::Text},
          {"backupPath", K::Integer},
          {"backupPath2", K::Integer},
          {"everyhour", K::Integer},
          {"hour", K::Integer},
          {"isEveryTime", K::Integer}}},
        {"Mail",
         {{"name", K::Text},
          {"subject", K::Text},
          {"greetingHead", K::Text},
          {"greetingTail", K::Text},
          {"body", K::Text},
          {"html", K::Integer},
          {"attachment", K::Text}}},
        {"MailSetup",
         {{"smtpServer", K::Text},
          {"port", K::Integer},
          {"username", K::Text},
          {"password", K::Text},
          {"sender", K::Text},
          {"subject", K::Text},
          {"greetingHead", K::Text},
          {"greetingTail", K::Text},
          {"body", K::Text},
          {"html", K::Integer},
          {"delay", K::Integer},
          {"attachment", K::Text},
          {"dns", K::Text}}},
        {"PrintPreviewSetup", {{"pageSize", K::Integer}, {"pageHeight", K::Real}, {"pageWidth", K::Real}}},
        {"AboutConfig", {{"regName", K::Text}, {"version", K::Integer}}},
    };
    return tables;
}

// Whether the file's field can be read as what the import takes it for.
bool readableAs(const Table& t, const Field& f, const OldField& want) {
    switch (want.kind) {
    case OldKind::Text:
        return f.type == legacy::TypeString;
    case OldKind::Integer:
        return f.type >= legacy::TypeBool && f.type <= legacy::TypeInt8;
    case OldKind::Real:
        return f.type == legacy::TypeReal4 || f.type == legacy::TypeReal8;
    case OldKind::Reference:
        return f.type == legacy::TypeReference && f.size == 4 && f.referencedTable == QLatin1String(want.table);
    case OldKind::Items: {
        const Field* element = t.field(f.name + QStringLiteral("[]"));
        return f.type == legacy::TypeArray && element && element->type == legacy::TypeReference && element->size == 4 &&
               element->referencedTable == QLatin1String(want.table);
    }
    case OldKind::Date: {
        const Field* stamp = t.dateField(f.name);
        return (stamp->type == legacy::TypeInt4 || stamp->type == legacy::TypeStructure) && stamp->size == 4;
    }
    }
    return false;
}

// The data version the old file says it holds; a file that was never
// started has no AboutConfig record yet and counts as version 1.
int oldDataVersion(const ZelFile& file) {
    const Table* about = file.table(QStringLiteral("AboutConfig"));
    const std::vector<Record> rows = file.rows(*about);
    return rows.empty() ? 1 : int(rows.front().integer(about->field(QStringLiteral("version"))));
}

// Why the file is not one the old program wrote (a FastDB file of another
// program, or one whose table descriptions are damaged); empty when every
// table and field the import reads is there and readable.
QString notTheOldProgramsTables(const ZelFile& file) {
    for (const OldTable& want : oldTables())
        if (!file.table(QLatin1String(want.name)))
            return QStringLiteral("缺少資料表 %1.").arg(QLatin1String(want.name));
    // Fields every version has first: the data version is read from one.
    const auto check = [&file](bool versioned, int version) -> QString {
        for (const OldTable& want : oldTables()) {
            const Table& t = *file.table(QLatin1String(want.name));
            for (const OldField& w : want.fields) {
                if ((w.since > 0) != versioned)
                    continue;
                const Field* f = t.field(QLatin1String(w.name));
                if (!f && version < w.since)
                    continue; // added later; the data-version step fills it
                if (!f)
                    return QStringLiteral("資料表 %1 缺少欄位 %2.").arg(t.name, QLatin1String(w.name));
                if (!readableAs(t, *f, w))
                    return QStringLiteral("資料表 %1 的欄位 %2 類型不符 (類型 %3).").arg(t.name, f->name).arg(f->type);
            }
        }
        return {};
    };
    if (QString why = check(false, 0); !why.isEmpty())
        return why;
    return check(true, oldDataVersion(file));
}

// The whole old file, converted in memory before anything is written.
class OldData {
public:
    explicit OldData(const ZelFile& file) : file_(file) {
        read(productCategories, "ProductCategory", [](const OldRow& r) {
            return ProductCategory{r.text("name"), std::int32_t(r.integer("position"))};
        });
        read(units, "Unit", [](const OldRow& r) { return Unit{r.text("name"), std::int32_t(r.integer("position"))}; });
        read(products, "Product", [](const OldRow& r) {
            Product p;
            p.name = r.text("name");
            p.price = r.real("price");
            p.category = r.reference<ProductCategory>("category");
            p.unit = r.reference<Unit>("unit");
            p.position = std::int32_t(r.integer("position"));
            return p;
        });
        read(customerCategories, "CustomerCategory", [](const OldRow& r) {
            return CustomerCategory{r.text("name"), std::int32_t(r.integer("position"))};
        });
        read(customers, "Customer", [](const OldRow& r) {
            Customer c;
            c.name = r.text("name");
            c.address = r.text("address");
            c.telephone = r.text("telephone");
            c.fax = r.text("fax");
            c.email = r.text("email");
            c.website = r.text("website");
            c.remark = r.text("remark");
            c.removed = r.boolean("removed");
            c.category = r.reference<CustomerCategory>("category");
            c.lastUpdate = r.date("lastUpdate");
            return c;
        });
        read(items, "QuotationItem", [](const OldRow& r) {
            QuotationItem i;
            i.price = r.real("price");
            i.quantity = r.real("quantity");
            i.product = r.reference<Product>("product");
            i.childs = r.items("childs");
            i.description = r.text("description");
            i.unit = r.text("unit");
            return i;
        });
        read(quotations, "Quotation", [](const OldRow& r) {
            Quotation q;
            q.transDate = r.date("transDate");
            q.id = r.text("id");
            q.customer = r.reference<Customer>("customer");
            q.quotationItems = r.items("quotationItems");
            q.remark = r.text("remark");
            q.title = r.text("title");
            q.discount = r.real("discount");
            return q;
        });
        read(columnWidths, "TreeColumnWidth", [](const OldRow& r) {
            return TreeColumnWidth{std::int16_t(r.integer("col0")), std::int16_t(r.integer("col1")),
                                   std::int16_t(r.integer("col2")), std::int16_t(r.integer("col3")),
                                   std::int16_t(r.integer("col4"))};
        });
        read(quotationConfigs, "QuotationConfig", [](const OldRow& r) {
            return QuotationConfig{r.text("company"), r.boolean("menu"), r.boolean("signature"), r.boolean("main"),
                                   r.boolean("sub")};
        });
        read(backupRecords, "BackupRecord", [](const OldRow& r) {
            BackupRecord b;
            b.lastBackupDate = r.date("lastBackupDate");
            b.everytime = r.boolean("everytime");
            b.everyday = r.boolean("everyday");
            b.lastBackup = std::int8_t(r.integer("lastBackup"));
            b.totalBackup = std::int8_t(r.integer("totalBackup"));
            b.path = r.text("path");
            b.path2 = r.text("path2");
            b.backupPath = r.boolean("backupPath");
            b.backupPath2 = r.boolean("backupPath2");
            b.everyhour = r.boolean("everyhour");
            b.hour = std::int8_t(r.integer("hour"));
            b.isEveryTime = r.boolean("isEveryTime");
            return b;
        });
        read(mails, "Mail", [](const OldRow& r) {
            return Mail{r.text("name"), r.text("subject"), r.text("greetingHead"), r.text("greetingTail"),
                        r.text("body"), r.boolean("html"), r.text("attachment")};
        });
        read(mailSetups, "MailSetup", [](const OldRow& r) {
            MailSetup m;
            m.smtpServer = r.text("smtpServer");
            m.port = std::int16_t(r.integer("port"));
            m.username = r.text("username");
            m.password = r.text("password");
            m.sender = r.text("sender");
            m.subject = r.text("subject");
            m.greetingHead = r.text("greetingHead");
            m.greetingTail = r.text("greetingTail");
            m.body = r.text("body");
            m.html = r.boolean("html");
            m.delay = std::int16_t(r.integer("delay"));
            m.attachment = r.text("attachment");
            m.dns = r.text("dns");
            return m;
        });
        read(previewSetups, "PrintPreviewSetup", [](const OldRow& r) {
            return PrintPreviewSetup{std::int8_t(r.integer("pageSize")), r.real("pageHeight"), r.real("pageWidth")};
        });
        read(aboutConfigs, "AboutConfig", [](const OldRow& r) {
            return AboutConfig{r.text("regName"), std::int16_t(r.integer("version"))};
        });
        placeEveryItemOnce();
    }

    // Writes everything into db's open transaction, lookup tables before the
    // records that refer to them. Returns the records written per table.
    std::map<QString, int> write(zelvoDatabase& db) const {
        std::map<QString, int> counts;
        OidMap productCategoryIds, unitIds, productIds, customerCategoryIds, customerIds, itemIds, notReferenced;
        const auto keep = [](auto&) {};
        writeAll(db, productCategories, productCategoryIds, counts, keep);
        writeAll(db, units, unitIds, counts, keep);
        writeAll(db, products, productIds, counts, [&](Product& p) {
            p.category = remap(productCategoryIds, p.category);
            p.unit = remap(unitIds, p.unit);
        });
        writeAll(db, customerCategories, customerCategoryIds, counts, keep);
        writeAll(db, customers, customerIds, counts,
                 [&](Customer& c) { c.category = remap(customerCategoryIds, c.category); });
        // Items refer to each other: written first without their sub-lines,
        // which are filled in once every item has its new identifier.
        writeAll(db, items, itemIds, counts, [&](QuotationItem& i) {
            i.product = remap(productIds, i.product);
            i.childs.clear();
        });
        for (std::size_t k = 0; k < items.records.size(); ++k) {
            QuotationItem item = items.records[k];
            if (item.childs.empty())
                continue;
            item.product = remap(productIds, item.product);
            item.childs = remapItems(itemIds, item.childs);
            updateRecord(dbReference<QuotationItem>(itemIds.at(items.oids[k])), item, db);
        }
        writeAll(db, quotations, notReferenced, counts, [&](Quotation& q) {
            q.customer = remap(customerIds, q.customer);
            q.quotationItems = remapItems(itemIds, q.quotationItems);
        });
        // The old program kept no status: the quotations start as an older
        // file's do.
        startQuotationStatuses(db);
        writeAll(db, columnWidths, notReferenced, counts, keep);
        writeAll(db, quotationConfigs, notReferenced, counts, keep);
        writeAll(db, backupRecords, notReferenced, counts, keep);
        writeAll(db, mails, notReferenced, counts, keep);
        writeAll(db, mailSetups, notReferenced, counts, keep);
        writeAll(db, previewSetups, notReferenced, counts, keep);
        writeAll(db, aboutConfigs, notReferenced, counts, keep);
        return counts;
    }

    Rows<ProductCategory> productCategories;
    Rows<Unit> units;
    Rows<Product> products;
    Rows<CustomerCategory> customerCategories;
    Rows<Customer> customers;
    Rows<QuotationItem> items;
    Rows<Quotation> quotations;
    Rows<TreeColumnWidth> columnWidths;
    Rows<QuotationConfig> quotationConfigs;
    Rows<BackupRecord> backupRecords;
    Rows<Mail> mails;
    Rows<MailSetup> mailSetups;
    Rows<PrintPreviewSetup> previewSetups;
    Rows<AboutConfig> aboutConfigs;
    QStringList warnings; // damage the import repaired, for the user

private:
    // Every item gets at most one place in all item trees, its first in
    // display order. A damaged file may list an item among its own
    // sub-lines (a tree that loops back on itself) or in two places; those
    // repeated entries are left out, so that the new file holds only
    // finite trees and every line belongs to one quotation.
    void placeEveryItemOnce() {
        using Items = dbArray<dbReference<QuotationItem>>;
        std::unordered_map<std::uint32_t, std::size_t> at;
        for (std::size_t k = 0; k < items.oids.size(); ++k)
            at.emplace(items.oids[k], k);
        std::vector<bool> placed(items.records.size());
        // Depth first over one tree; returns whether an entry was left out.
        const auto prune = [&](Items& top) {
            bool repeated = false;
            std::vector<std::pair<Items*, std::size_t>> stack{{&top, 0}};
            while (!stack.empty()) {
                auto& [list, next] = stack.back();
                if (next == list->size()) {
                    stack.pop_back();
                    continue;
                }
                const oid_t oid = (*list)[next].getOid();
                const auto it = oid > 1 ? at.find(std::uint32_t(oid)) : at.end();
                if (it == at.end()) { // a marker, or an item that no longer exists
                    ++next;
                } else if (placed[it->second]) {
                    list->erase(list->begin() + std::ptrdiff_t(next));
                    repeated = true;
                } else {
                    placed[it->second] = true;
                    ++next;
                    stack.emplace_back(&items.records[it->second].childs, 0);
                }
            }
            return repeated;
        };
        for (Quotation& q : quotations.records)
            if (prune(q.quotationItems))
                warnings << QStringLiteral("報價單 %1 的項目重複出現或互相包含, 重複之處已略去.").arg(q.id);
        // Lines of no quotation are carried over, as finite trees too: first
        // from the lines no other line lists, then what is left (lines that
        // only a loop reaches) from the last stored, as a heading is stored
        // after its sub-lines.
        std::vector<bool> listed(items.records.size());
        for (const QuotationItem& item : items.records)
            for (const auto& r : item.childs)
                if (const auto it = r.getOid() > 1 ? at.find(std::uint32_t(r.getOid())) : at.end(); it != at.end())
                    listed[it->second] = true;
        bool orphansRepeated = false;
        const auto placeFrom = [&](std::size_t k) {
            if (placed[k])
                return;
            placed[k] = true;
            orphansRepeated = prune(items.records[k].childs) || orphansRepeated;
        };
        for (std::size_t k = 0; k < items.records.size(); ++k)
            if (!listed[k])
                placeFrom(k);
        for (std::size_t k = items.records.size(); k-- > 0;)
            placeFrom(k);
        if (orphansRepeated)
            warnings << QStringLiteral("不屬於任何報價單的項目重複出現或互相包含, 重複之處已略去.");
    }

    // Every table is there (checked before); a field that a later data
    // version added reads as its zero value in a file older than that.
    template <class T, class Convert> void read(Rows<T>& rows, const char* name, Convert convert) {
        const Table* t = file_.table(QLatin1String(name));
        if (!t)
            return;
        for (const Record& r : file_.rows(*t)) {
            rows.oids.push_back(r.oid());
            rows.records.push_back(convert(OldRow(*t, r, decode_)));
        }
    }

    template <class T, class Remap>
    static void writeAll(zelvoDatabase& db, const Rows<T>& rows, OidMap& ids, std::map<QString, int>& counts,
                         Remap remapRecord) {
        for (std::size_t k = 0; k < rows.records.size(); ++k) {
            T record = rows.records[k];
            remapRecord(record);
            ids.emplace(rows.oids[k], insert(record, db).getOid());
        }
        counts[dbTable<T>::descriptor().name] = int(rows.records.size());
    }

    const ZelFile& file_;
    legacy::TextDecoder decode_;
};

// Reads every table of the new file back through the data layer and
// compares the counts with what was written.
bool recordsMatch(zelvoDatabase& db, const std::map<QString, int>& expected) {
    const std::map<QString, int> found{
        {QStringLiteral("ProductCategory"), countRecords<ProductCategory>(db)},
        {QStringLiteral("Unit"), countRecords<Unit>(db)},
        {QStringLiteral("Product"), countRecords<Product>(db)},
        {QStringLiteral("CustomerCategory"), countRecords<CustomerCategory>(db)},
        {QStringLiteral("Customer"), countRecords<Customer>(db)},
        {QStringLiteral("QuotationItem"), countRecords<QuotationItem>(db)},
        {QStringLiteral("Quotation"), countRecords<Quotation>(db)},
        {QStringLiteral("TreeColumnWidth"), countRecords<TreeColumnWidth>(db)},
        {QStringLiteral("QuotationConfig"), countRecords<QuotationConfig>(db)},
        {QStringLiteral("BackupRecord"), countRecords<BackupRecord>(db)},
        {QStringLiteral("Mail"), countRecords<Mail>(db)},
        {QStringLiteral("MailSetup"), countRecords<MailSetup>(db)},
        {QStringLiteral("PrintPreviewSetup"), countRecords<PrintPreviewSetup>(db)},
        {QStringLiteral("AboutConfig"), countRecords<AboutConfig>(db)},
    };
    return found == expected;
}

// Imports into target, an empty file that exists (the temporary name).
LegacyImportResult importInto(const QString& oldFile, const QString& target) {
    LegacyImportResult result;
    try {
        const ZelFile file = ZelFile::load(oldFile);
        if (const QString why = notTheOldProgramsTables(file); !why.isEmpty()) {
            result.error = QStringLiteral("%1 不是舊版報價系統的資料檔, 沒有匯入任何資料:\n%2").arg(oldFile, why);
            return result;
        }
        const OldData data(file);
        registerSchema();
        const QString name = QFileInfo(target).completeBaseName();
        {
            zelvoDatabase db;
            if (!db.open(name, target)) {
                result.error = QStringLiteral("無法建立新資料檔 %1.").arg(target);
                return result;
            }
            result.records = data.write(db);
            result.warnings = data.warnings;
            db.commit();
        }
        // Read back: SQLite's integrity check, then every table's count.
        zelvoDatabase check;
        if (!zelvoDatabase::isSoundDataFile(target) || !check.open(name, target) ||
            !recordsMatch(check, result.records)) {
            result.error = QStringLiteral("新資料檔 %1 讀回的記錄與舊版資料檔不符.").arg(target);
            return result;
        }
        result.ok = true;
    } catch (const legacy::FormatError& e) {
        result.error = QStringLiteral("舊版資料檔無法完整讀取, 沒有匯入任何資料:\n%1").arg(e.message());
    } catch (const dbException& e) {
        // Only the temporary file was written; it is removed by the caller.
        result.error = QStringLiteral("寫入新資料檔時出錯, 沒有匯入任何資料:\n%1").arg(e.getMessage());
    } catch (const std::bad_alloc&) {
        result.error = QStringLiteral("舊版資料檔太大, 記憶體不足, 沒有匯入任何資料.");
    }
    return result;
}

// A temporary file beside target, so that the final rename stays on one
// file system. Removed when it goes out of scope unless kept.
std::unique_ptr<QTemporaryFile> temporaryBeside(const QString& target, QString& error) {
    auto temp = std::make_unique<QTemporaryFile>(target + QStringLiteral(".import-XXXXXX"));
    if (!temp->open()) {
        error = QStringLiteral("無法在 %1 建立暫存檔: %2").arg(QFileInfo(target).absolutePath(), temp->errorString());
        return nullptr;
    }
    temp->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                         QFileDevice::ReadOther);
    temp->close();
    return temp;
}

// Clears a failed result of the records it counted.
LegacyImportResult failed(const QString& error) {
    LegacyImportResult r;
    r.error = error;
    return r;
}
} // namespace

LegacyImportResult importLegacyFile(const QString& oldFile, const QString& newFile) {
    if (!QFileInfo::exists(oldFile))
        return failed(QStringLiteral("找不到 %1.").arg(oldFile));
    if (!ZelFile::hasLegacyHeader(oldFile))
        return failed(QStringLiteral("%1 不是舊版報價系統的資料檔.").arg(oldFile));
    if (QFileInfo::exists(newFile))
        return failed(QStringLiteral("%1 已存在, 不會覆蓋.").arg(newFile));
    QString error;
    const auto temp = temporaryBeside(newFile, error);
    if (!temp)
        return failed(error);
    LegacyImportResult result = importInto(oldFile, temp->fileName());
    if (!result.ok)
        return failed(result.error);
    if (!QFile::rename(temp->fileName(), newFile))
        return failed(QStringLiteral("無法把暫存檔改名為 %1.").arg(newFile));
    temp->setAutoRemove(false);
    return result;
}

LegacyImportResult importLegacyFileInPlace(const QString& dataFile) {
    QString error;
    const auto temp = temporaryBeside(dataFile, error);
    if (!temp)
        return failed(error);
    LegacyImportResult result = importInto(dataFile, temp->fileName());
    if (!result.ok)
        return failed(result.error);
    QString kept = dataFile + QStringLiteral(".old");
    for (int n = 2; QFileInfo::exists(kept); ++n)
        kept = dataFile + QStringLiteral(".old%1").arg(n);
    if (!QFile::rename(dataFile, kept))
        return failed(QStringLiteral("無法把 %1 改名為 %2.").arg(dataFile, kept));
    if (!QFile::rename(temp->fileName(), dataFile)) {
        QFile::rename(kept, dataFile);
        return failed(QStringLiteral("無法把匯入的資料檔改名為 %1.").arg(dataFile));
    }
    temp->setAutoRemove(false);
    return result;
}

bool offerLegacyImport(const QString& dataFile, QWidget* owner) {
    if (!ZelFile::hasLegacyHeader(dataFile))
        return false;
    if (!askYesNo(QStringLiteral("發現舊版資料檔, 要匯入嗎?"), owner))
        return false;
    LegacyImportResult result;
    {
        struct BusyCursor {
            BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
            ~BusyCursor() { QApplication::restoreOverrideCursor(); }
        } busy;
        result = importLegacyFileInPlace(dataFile);
    }
    if (!result.ok)
        showInfo(result.error, owner);
    else if (!result.warnings.isEmpty())
        showInfo(QStringLiteral("舊版資料檔已匯入, 但其中有損壞之處:\n%1").arg(result.warnings.join(QLatin1Char('\n'))),
                 owner);
    return result.ok;
}

int runLegacyImportCommand(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: zelquotation --import OLD.zel NEW.zel\n");
        return 2;
    }
    const LegacyImportResult result = importLegacyFile(args[2], args[3]);
    if (!result.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(result.error));
        return 1;
    }
    for (const QString& warning : result.warnings)
        std::fprintf(stderr, "%s\n", qPrintable(warning));
    int total = 0;
    for (const auto& [table, n] : result.records)
        total += n;
    std::printf("%s\n", qPrintable(QStringLiteral("已匯入 %1 筆記錄到 %2.").arg(total).arg(args[3])));
    return 0;
}
