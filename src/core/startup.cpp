#include "core/startup.h"

#include "core/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

const QString defaultCompanyName = QStringLiteral("示範有限公司");
QString companyName;

QString normalizedStartFolder(const QString& currentFolder) {
    QString f = QDir::cleanPath(QDir(currentFolder).absolutePath());
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    return f;
}

QString databaseNameFor(const QString& startFolder) {
    const QString last = startFolder.mid(startFolder.lastIndexOf(QLatin1Char('/')) + 1);
    return last.isEmpty() ? QStringLiteral("ZelQuotation") : last;
}

QString pathInFolder(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString resolveDataFile(const QString& startFolder, const QString& baseName) {
    const auto in = [&](const QString& name) { return pathInFolder(startFolder, name); };
    const QString legacy = in(QStringLiteral("ZelQuotation.zel"));
    const QString legacy2 = in(QStringLiteral("ZelQuoation2.zel"));
    const QString target = in(baseName + QStringLiteral(".zel"));

    if (QFileInfo::exists(legacy2) && !QFileInfo::exists(legacy))
        QFile::rename(legacy2, legacy);
    if (!QFileInfo::exists(target) && QFileInfo::exists(legacy))
        QFile::rename(legacy, target);
    if (!QFileInfo::exists(target)) {
        // Name order makes the choice repeatable when several files exist.
        const QStringList others =
            QDir(startFolder)
                .entryList({QStringLiteral("*.zel")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        if (!others.isEmpty())
            QFile::rename(in(others.first()), target);
    }
    return target;
}

namespace {
// 2 to 3: positions 1, 2, 3 ... in storage order, table by table.
template <class T> void renumberPositions() {
    dbCursor<T> c(dbCursorForUpdate);
    const int n = c.select();
    for (int i = 0; i < n; ++i) {
        c.moveToIndex(i);
        c->position = i + 1;
        c.update();
    }
}

// 3 to 4: each item's texts from its product. An item whose product or unit
// is missing keeps empty texts.
void copyItemTextsFromProducts() {
    dbCursor<QuotationItem> items(dbCursorForUpdate);
    zelvoCursor<Product> product;
    zelvoCursor<Unit> unit;
    const int n = items.select();
    for (int i = 0; i < n; ++i) {
        items.moveToIndex(i);
        items->description.clear();
        items->unit.clear();
        if (product.at(items->product)) {
            items->description = product->name;
            if (unit.at(product->unit))
                items->unit = unit->name;
        }
        items.update();
    }
}

void stampQuotationsNow() {
    const dbDateTime now = dbDateTime::current();
    dbCursor<Quotation> q(dbCursorForUpdate);
    const int n = q.select();
    for (int i = 0; i < n; ++i) {
        q.moveToIndex(i);
        q->transDate = now;
        q.update();
    }
}
} // namespace

bool dataNeedsUpgrade() {
    dbCursor<AboutConfig> about;
    return about.select() == 0 || about->version < currentDataVersion;
}

QString upgradeData(const std::function<void()>& openHelpIndex) {
    {
        dbCursor<AboutConfig> probe;
        if (probe.select() == 0)
            insert(AboutConfig{defaultCompanyName, 1});
    }
    dbCursor<AboutConfig> about(dbCursorForUpdate);
    about.select();
    // Each step first records its new version, then changes the data.
    if (about->version == 1) {
        about->version = 2;
        about->regName = defaultCompanyName;
        about.update();
        if (openHelpIndex)
            openHelpIndex();
    }
    if (about->version == 2) {
        about->version = 3;
        about.update();
        renumberPositions<Product>();
        renumberPositions<ProductCategory>();
        renumberPositions<Unit>();
        renumberPositions<CustomerCategory>();
    }
    if (about->version == 3) {
        about->version = 4;
        about.update();
        copyItemTextsFromProducts();
    }
    if (about->version == 4) {
        about->version = std::int16_t(currentDataVersion);
        about.update();
        stampQuotationsNow();
    }
    return about->regName;
}

QString readOnlyUpgradeMessage() {
    return QStringLiteral(
        "資料庫開啟錯誤.\n資料檔由舊版本的報價系統寫入, 需要更新, 但資料檔唯讀; 請讓資料檔可以寫入後再開啟.");
}

QString openErrorMessage(dbOpenError error) {
    const QString message = QStringLiteral("資料庫開啟錯誤.");
    switch (error) {
    case dbOpenError::NewerVersion:
        return message + QStringLiteral("\n資料檔由較新版本的報價系統寫入, 請用新版本開啟.");
    case dbOpenError::Damaged:
        return message + QStringLiteral("\n資料檔已損壞, 請還原備份.");
    case dbOpenError::InUse:
        return message + QStringLiteral("\n資料檔正被另一個報價系統使用.");
    default:
        return message;
    }
}
