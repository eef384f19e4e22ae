/*
 * Describes each record struct of schema.h as a stored table, and hands those tables and the
 * numbered layout steps to zelvoDatabase through registerSchema. Each descriptor is a
 * function-local static. It is built once, on the first call (C++ makes that first build
 * thread-safe), and every later call returns the same object by reference. A dbField pairs a
 * column name with the member it is read into and written from; a reference field also names the
 * table it points to. The layout steps for versions 2 to 5 each take the open database and run
 * their SQL through it.
 */
#include "core/db/schema.h"

#include "core/clock.h"
#include "core/quotationstatus.h"

// Each descriptor lists its fields in the declared order; the stored table
// has its columns in the same order.

const dbTableDescriptor& dbTable<ProductCategory>::descriptor() {
    // The column names are the strings, not the member names. The table name given first is the
    // one other descriptors repeat to point here; Product's category field names
    // "ProductCategory".
    static const dbTableDescriptor d{QStringLiteral("ProductCategory"),
                                     {
                                         dbField("name", &ProductCategory::name),
                                         dbField("position", &ProductCategory::position),
                                         dbField(dbRowVersionField, &ProductCategory::rowVersion),
                                     },
                                     false};
    return d;
}

const dbTableDescriptor& dbTable<Unit>::descriptor() {
    // Unit has the same three columns as ProductCategory: a name, a position and the shared
    // dbRowVersionField column.
    static const dbTableDescriptor d{QStringLiteral("Unit"),
                                     {
                                         dbField("name", &Unit::name),
                                         dbField("position", &Unit::position),
                                         dbField(dbRowVersionField, &Unit::rowVersion),
                                     },
                                     false};
    return d;
}

const dbTableDescriptor& dbTable<Product>::descriptor() {
    // category and unit carry a third argument, the referenced table's name, which must match the
    // name string of that table's descriptor. QuotationItem's own unit column, by contrast, is
    // plain text.
    static const dbTableDescriptor d{QStringLiteral("Product"),
                                     {
                                         dbField("name", &Product::name),
                                         dbField("price", &Product::price),
                                         dbField("category", &Product::category, "ProductCategory"),
                                         dbField("unit", &Product::unit, "Unit"),
                                         dbField("position", &Product::position),
                                         dbField(dbRowVersionField, &Product::rowVersion),
                                     },
                                     false};
    return d;
}

const dbTableDescriptor& dbTable<CustomerCategory>::descriptor() {
    static const dbTableDescriptor d{QStringLiteral("CustomerCategory"),
                                     {
                                         dbField("name", &CustomerCategory::name),
                                         dbField("position", &CustomerCategory::position),
                                         dbField(dbRowVersionField, &CustomerCategory::rowVersion),
                                     },
                                     false};
    return d;
}

const dbTableDescriptor& dbTable<Customer>::descriptor() {
    // Customer points to CustomerCategory, and Quotation points to Customer. These three
    // descriptors form the chain from a quotation to its customer's category.
    static const dbTableDescriptor d{QStringLiteral("Customer"),
                                     {
                                         dbField("name", &Customer::name),
                                         dbField("address", &Customer::address),
                                         dbField("telephone", &Customer::telephone),
                                         dbField("fax", &Customer::fax),
                                         dbField("email", &Customer::email),
                                         dbField("website", &Customer::website),
                                         dbField("remark", &Customer::remark),
                                         dbField("removed", &Customer::removed),
                                         dbField("category", &Customer::category, "CustomerCategory"),
                                         dbField("lastUpdate", &Customer::lastUpdate),
                                         dbField(dbRowVersionField, &Customer::rowVersion),
                                     },
                                     false};
    return d;
}

const dbTableDescriptor& dbTable<QuotationItem>::descriptor() {
    // childs refers back to QuotationItem itself, so an item's children are rows of the same
    // table. This is the only descriptor here whose third constructor argument is true.
    static const dbTableDescriptor d{QStringLiteral("QuotationItem"),
                                     {
                                         dbField("price", &QuotationItem::price),
                                         dbField("quantity", &QuotationItem::quantity),
                                         dbField("product", &QuotationItem::product, "Product"),
                                         dbField("childs", &QuotationItem::childs, "QuotationItem"),
                                         dbField("description", &QuotationItem::description),
                                         dbField("unit", &QuotationItem::unit),
                                         dbField(dbRowVersionField, &QuotationItem::rowVersion),
                                     },
                                     true};
    return d;
}

const dbTableDescriptor& dbTable<Quotation>::descriptor() {
    // The id column holds the quotation number that rowVersionsAndSeats indexes as unique on a
    // server. status and statusDate are the two columns that startQuotationStatuses fills.
    static const dbTableDescriptor d{QStringLiteral("Quotation"),
                                     {
                                         dbField("transDate", &Quotation::transDate),
                                         dbField("id", &Quotation::id),
                                         dbField("customer", &Quotation::customer, "Customer"),
                                         dbField("quotationItems", &Quotation::quotationItems, "QuotationItem"),
                                         dbField("remark", &Quotation::remark),
                                         dbField("title", &Quotation::title),
                                         dbField("discount", &Quotation::discount),
                                         dbField("status", &Quotation::status),
                                         dbField("statusDate", &Quotation::statusDate),
                                         dbField(dbRowVersionField, &Quotation::rowVersion),
                                     },
                                     false};
    return d;
}

const dbTableDescriptor& dbTable<TreeColumnWidth>::descriptor() {
    // TreeColumnWidth, MailSetup and PrintPreviewSetup are the only descriptors with a seat
    // column, which keeps one seat's settings apart from another's. None of these three has a
    // rowVersion column.
    static const dbTableDescriptor d{QStringLiteral("TreeColumnWidth"),
                                     {
                                         dbField("col0", &TreeColumnWidth::col0),
                                         dbField("col1", &TreeColumnWidth::col1),
                                         dbField("col2", &TreeColumnWidth::col2),
                                         dbField("col3", &TreeColumnWidth::col3),
                                         dbField("col4", &TreeColumnWidth::col4),
                                         dbField("seat", &TreeColumnWidth::seat),
                                     },
                                     false};
    return d;
}

const dbTableDescriptor& dbTable<QuotationConfig>::descriptor() {
    // QuotationConfig has neither a rowVersion nor a seat column.
    static const dbTableDescriptor d{QStringLiteral("QuotationConfig"),
                                     {
                                         dbField("company", &QuotationConfig::company),
                                         dbField("menu", &QuotationConfig::menu),
                                         dbField("signature", &QuotationConfig::signature),
                                         dbField("main", &QuotationConfig::main),
                                         dbField("sub", &QuotationConfig::sub),
                                     },
                                     false};
    return d;
}

const dbTableDescriptor& dbTable<BackupRecord>::descriptor() {
    // BackupRecord and AboutConfig are the only two descriptors that pass a second trailing true.
    static const dbTableDescriptor d{QStringLiteral("BackupRecord"),
                                     {
                                         dbField("lastBackupDate", &BackupRecord::lastBackupDate),
                                         dbField("everytime", &BackupRecord::everytime),
                                         dbField("everyday", &BackupRecord::everyday),
                                         dbField("lastBackup", &BackupRecord::lastBackup),
                                         dbField("totalBackup", &BackupRecord::totalBackup),
                                         dbField("path", &BackupRecord::path),
                                         dbField("path2", &BackupRecord::path2),
                                         dbField("backupPath", &BackupRecord::backupPath),
                                         dbField("backupPath2", &BackupRecord::backupPath2),
                                         dbField("everyhour", &BackupRecord::everyhour),
                                         dbField("hour", &BackupRecord::hour),
                                         dbField("isEveryTime", &BackupRecord::isEveryTime),
                                     },
                                     false,
                                     true}; // read by every start-up
    return d;
}

const dbTableDescriptor& dbTable<Mail>::descriptor() {
    // Mail keeps a rowVersion column, unlike the other mail and setup tables.
    static const dbTableDescriptor d{QStringLiteral("Mail"),
                                     {
                                         dbField("name", &Mail::name),
                                         dbField("subject", &Mail::subject),
                                         dbField("greetingHead", &Mail::greetingHead),
                                         dbField("greetingTail", &Mail::greetingTail),
                                         dbField("body", &Mail::body),
                                         dbField("html", &Mail::html),
                                         dbField("attachment", &Mail::attachment),
                                         dbField(dbRowVersionField, &Mail::rowVersion),
                                     },
                                     false};
    return d;
}

const dbTableDescriptor& dbTable<MailSetup>::descriptor() {
    // allowPlain and seat are listed last, in the order their layout versions added them (2, then
    // 5), so an evolved table and a new one list their columns alike.
    static const dbTableDescriptor d{QStringLiteral("MailSetup"),
                                     {
                                         dbField("smtpServer", &MailSetup::smtpServer),
                                         dbField("port", &MailSetup::port),
                                         dbField("username", &MailSetup::username),
                                         dbField("password", &MailSetup::password),
                                         dbField("sender", &MailSetup::sender),
                                         dbField("subject", &MailSetup::subject),
                                         dbField("greetingHead", &MailSetup::greetingHead),
                                         dbField("greetingTail", &MailSetup::greetingTail),
                                         dbField("body", &MailSetup::body),
                                         dbField("html", &MailSetup::html),
                                         dbField("delay", &MailSetup::delay),
                                         dbField("attachment", &MailSetup::attachment),
                                         dbField("dns", &MailSetup::dns),
                                         dbField("allowPlain", &MailSetup::allowPlain),
                                         dbField("seat", &MailSetup::seat),
                                     },
                                     false};
    return d;
}

const dbTableDescriptor& dbTable<PrintPreviewSetup>::descriptor() {
    // pageSize is a small integer column, and pageHeight and pageWidth are doubles; the seat
    // column follows them.
    static const dbTableDescriptor d{QStringLiteral("PrintPreviewSetup"),
                                     {
                                         dbField("pageSize", &PrintPreviewSetup::pageSize),
                                         dbField("pageHeight", &PrintPreviewSetup::pageHeight),
                                         dbField("pageWidth", &PrintPreviewSetup::pageWidth),
                                         dbField("seat", &PrintPreviewSetup::seat),
                                     },
                                     false};
    return d;
}

const dbTableDescriptor& dbTable<AboutConfig>::descriptor() {
    // AboutConfig holds just two columns, regName and version.
    static const dbTableDescriptor d{QStringLiteral("AboutConfig"),
                                     {
                                         dbField("regName", &AboutConfig::regName),
                                         dbField("version", &AboutConfig::version),
                                     },
                                     false,
                                     true}; // read by every start-up
    return d;
}

const dbTableDescriptor& dbTable<ImportSetup>::descriptor() {
    // ImportSetup is the table that layout version 4 brings in, and registerSchema registers it
    // next to that step.
    static const dbTableDescriptor d{QStringLiteral("ImportSetup"),
                                     {
                                         dbField("descriptionColumn", &ImportSetup::descriptionColumn),
                                         dbField("categoryColumn", &ImportSetup::categoryColumn),
                                         dbField("unitColumn", &ImportSetup::unitColumn),
                                         dbField("priceColumn", &ImportSetup::priceColumn),
                                         dbField("headingRow", &ImportSetup::headingRow),
                                         dbField("encoding", &ImportSetup::encoding),
                                         dbField("duplicates", &ImportSetup::duplicates),
                                     },
                                     false};
    return d;
}

namespace {
// Layout version 2: MailSetup gains allowPlain ("容許不加密連線"). A login
// goes only over an encrypted connection unless the user allows otherwise,
// so every setup stored before starts with it off.
void mailSetupAllowPlain(zelvoDatabase& db) {
    // The check keeps addColumn from being asked for a column that already exists. That happens
    // when the table was made from the current descriptor, which already lists allowPlain.
    if (!db.hasColumn(QStringLiteral("MailSetup"), QStringLiteral("allowPlain")))
        db.addColumn(QStringLiteral("MailSetup"), QStringLiteral("allowPlain"), dbFieldKind::Bool);
    // The update has no where clause, so every stored MailSetup row ends with allowPlain at 0.
    // This includes rows that already had the column before the step ran.
    db.execute(QStringLiteral("update MailSetup set allowPlain=0"));
}
// Layout version 4: the table ImportSetup, which the layout evolution has
// just created empty; a file of this version is one that may hold it, so an
// older program refuses the file instead of dropping the remembered choices.
void importSetupTable(zelvoDatabase&) {}
// Layout version 5: the business tables count the changes of each record
// (rowVersion) and the settings of each seat are kept apart (seat); the
// layout evolution has added both columns, at 0 and empty. On a server,
// where several seats add quotations at once, a quotation number is stored
// once only: the database refuses a second.
void rowVersionsAndSeats(zelvoDatabase& db) {
    // A local data file gets no index here. "if not exists" lets the step meet a database that
    // already has the index. The index can only be built while the stored quotation numbers are
    // distinct.
    if (db.isServer())
        db.execute(QStringLiteral("create unique index if not exists QuotationNumber on Quotation(id)"));
}
} // namespace

// Also the layout step of version 3, which adds the columns before it runs.
void startQuotationStatuses(zelvoDatabase& db) {
    // The date comes from currentClock(), so the split between old and new quotations follows
    // whatever the clock reports.
    const QDate today = currentClock().now().date();
    // startOfDay is midnight at the start of today in local time. A quotation dated yesterday at
    // 23:59 compares below it and becomes Sent, while one dated today at 00:01 becomes New.
    const dbDateTime startOfToday = dbDateTime::fromDateTime(today.startOfDay());
    // The casts give the server the status's type; it cannot infer one from a
    // parameter that only a case expression takes.
    db.execute(QStringLiteral("update Quotation set status=case when transDate < ? then cast(? as bigint)"
                              " else cast(? as bigint) end,"
                              " statusDate=transDate"),
               {startOfToday, int(QuotationStatus::Sent), int(QuotationStatus::New)});
}

// Tables and version steps are registered in one fixed sequence, which keeps every registered
// table and step in the same order on each run.
void registerSchema() {
    // The first fourteen registrations run in the same order as the descriptors are defined above.
    zelvoDatabase::registerTable(dbTable<ProductCategory>::descriptor());
    zelvoDatabase::registerTable(dbTable<Unit>::descriptor());
    zelvoDatabase::registerTable(dbTable<Product>::descriptor());
    zelvoDatabase::registerTable(dbTable<CustomerCategory>::descriptor());
    zelvoDatabase::registerTable(dbTable<Customer>::descriptor());
    zelvoDatabase::registerTable(dbTable<QuotationItem>::descriptor());
    zelvoDatabase::registerTable(dbTable<Quotation>::descriptor());
    zelvoDatabase::registerTable(dbTable<TreeColumnWidth>::descriptor());
    zelvoDatabase::registerTable(dbTable<QuotationConfig>::descriptor());
    zelvoDatabase::registerTable(dbTable<BackupRecord>::descriptor());
    zelvoDatabase::registerTable(dbTable<Mail>::descriptor());
    zelvoDatabase::registerTable(dbTable<MailSetup>::descriptor());
    zelvoDatabase::registerTable(dbTable<PrintPreviewSetup>::descriptor());
    zelvoDatabase::registerTable(dbTable<AboutConfig>::descriptor());
    // Step 2 adds and clears MailSetup.allowPlain. The steps carry the numbers 2 to 5; no step 1
    // is registered here.
    zelvoDatabase::registerVersionStep(2, &mailSetupAllowPlain);
    // The same function also serves the import of an old program's file, so registering it as step
    // 3 reuses that code instead of copying it.
    zelvoDatabase::registerVersionStep(3, &startQuotationStatuses);
    // ImportSetup is registered after step 3 and just before step 4, the step that introduces it.
    zelvoDatabase::registerTable(dbTable<ImportSetup>::descriptor());
    zelvoDatabase::registerVersionStep(4, &importSetupTable);
    // Step 5, the last one, gives version 5 as the newest layout among these steps.
    zelvoDatabase::registerVersionStep(5, &rowVersionsAndSeats);
}
