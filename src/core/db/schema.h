// The tables of the data file: record structs, fields in declared order.
#pragma once

#include "core/db/database.h"

#include <cstdint>

struct ProductCategory {
    QString name; // unique within the table
    std::int32_t position = 0;
    std::int32_t rowVersion = 0; // see dbRowVersionField
};

struct Unit {
    QString name; // unique within the table
    std::int32_t position = 0;
    std::int32_t rowVersion = 0; // see dbRowVersionField
};

struct Product {
    QString name; // may hold several lines
    double price = 0;
    dbReference<ProductCategory> category;
    dbReference<Unit> unit;
    std::int32_t position = 0;
    std::int32_t rowVersion = 0; // see dbRowVersionField
};

struct CustomerCategory {
    QString name; // unique within the table
    std::int32_t position = 0;
    std::int32_t rowVersion = 0; // see dbRowVersionField
};

struct Customer {
    QString name;
    QString address;
    QString telephone;
    QString fax;
    QString email; // lower case
    QString website;
    QString remark;
    bool removed = false; // the user's "已被刪除" mark
    dbReference<CustomerCategory> category;
    dbDateTime lastUpdate;
    std::int32_t rowVersion = 0; // see dbRowVersionField
};

struct QuotationItem {
    double price = 0;
    double quantity = 0;
    dbReference<Product> product;               // legacy; written null, read only by the 3-to-4 data step
    dbArray<dbReference<QuotationItem>> childs; // 0 = blank line, 1 = page break
    QString description;
    QString unit;
    std::int32_t rowVersion = 0; // see dbRowVersionField
};

struct Quotation {
    dbDateTime transDate;
    QString id; // quotation number, upper case
    dbReference<Customer> customer;
    dbArray<dbReference<QuotationItem>> quotationItems; // 0 = blank line, 1 = page break
    QString remark;
    QString title;
    double discount = 0;         // net amount after discount; 0 = none
    std::int8_t status = 0;      // QuotationStatus (core/quotationstatus.h)
    dbDateTime statusDate;       // when the status last changed
    std::int32_t rowVersion = 0; // see dbRowVersionField
};

struct TreeColumnWidth {
    std::int16_t col0 = 0;
    std::int16_t col1 = 0;
    std::int16_t col2 = 0;
    std::int16_t col3 = 0;
    std::int16_t col4 = 0;
    QString seat{}; // whose settings: the seat (zelvoDatabase::seat()) or empty
};

struct QuotationConfig {
    QString company;
    bool menu = false;
    bool signature = false;
    bool main = false;
    bool sub = false;
};

struct BackupRecord {
    dbDateTime lastBackupDate;
    bool everytime = false;
    bool everyday = false;
    std::int8_t lastBackup = 0;
    std::int8_t totalBackup = 0;
    QString path;
    QString path2;
    bool backupPath = false;
    bool backupPath2 = false;
    bool everyhour = false;
    std::int8_t hour = 0;
    bool isEveryTime = false;
};

struct Mail {
    QString name;
    QString subject;
    QString greetingHead;
    QString greetingTail;
    QString body;
    bool html = false;
    QString attachment;          // paths joined by CR LF
    std::int32_t rowVersion = 0; // see dbRowVersionField
};

struct MailSetup {
    QString smtpServer;
    std::int16_t port = 0;
    QString username;
    QString password;
    QString sender;
    QString subject;
    QString greetingHead;
    QString greetingTail;
    QString body;
    bool html = false;
    std::int16_t delay = 0;
    QString attachment;
    QString dns;
    bool allowPlain = false; // "容許不加密連線": a login may go over a connection without TLS
    QString seat{};          // whose settings: the seat (zelvoDatabase::seat()) or empty
};

struct PrintPreviewSetup {
    std::int8_t pageSize = 0;
    double pageHeight = 0;
    double pageWidth = 0;
    QString seat{}; // whose settings: the seat (zelvoDatabase::seat()) or empty
};

struct AboutConfig {
    QString regName;
    std::int16_t version = 0;
};

// The choices of the last price-list import (one record): which column of
// the sheet holds each field (1-based; 0 when none is imported), the sheet
// row of the heading (0: none), how a comma-separated file is read and what
// is done with a product the catalogue already has.
struct ImportSetup {
    std::int16_t descriptionColumn = 0;
    std::int16_t categoryColumn = 0;
    std::int16_t unitColumn = 0;
    std::int16_t priceColumn = 0;
    std::int32_t headingRow = 0;
    std::int8_t encoding = 0;   // 0 automatic, 1 UTF-8, 2 Big5
    std::int8_t duplicates = 0; // 0 skip, 1 update price and unit, 2 add anyway
};

#define ZQ_DECLARE_TABLE(T)                                                                                            \
    template <> struct dbTable<T> { static const dbTableDescriptor& descriptor(); };
ZQ_DECLARE_TABLE(ProductCategory)
ZQ_DECLARE_TABLE(Unit)
ZQ_DECLARE_TABLE(Product)
ZQ_DECLARE_TABLE(CustomerCategory)
ZQ_DECLARE_TABLE(Customer)
ZQ_DECLARE_TABLE(QuotationItem)
ZQ_DECLARE_TABLE(Quotation)
ZQ_DECLARE_TABLE(TreeColumnWidth)
ZQ_DECLARE_TABLE(QuotationConfig)
ZQ_DECLARE_TABLE(BackupRecord)
ZQ_DECLARE_TABLE(Mail)
ZQ_DECLARE_TABLE(MailSetup)
ZQ_DECLARE_TABLE(PrintPreviewSetup)
ZQ_DECLARE_TABLE(AboutConfig)
ZQ_DECLARE_TABLE(ImportSetup)
#undef ZQ_DECLARE_TABLE

// Gives every stored quotation its first status, for quotations made before
// statuses existed (layout version 3, and the import of an old program's
// file): one dated before today (by the clock seam) was presumably sent and
// is 已發出, one of today or later 未發出; either status dates from the
// quotation's own date.
void startQuotationStatuses(zelvoDatabase& db);

// Registers the tables and the layout version steps with the
// database layer; the open creates and evolves exactly these. Safe to call
// more than once.
void registerSchema();
