/*
 * Runs the catalogue import from a terminal in four stages, in order: it parses the options, reads
 * and checks the price list, opens the current folder's data file, then stores the rows. Each
 * stage can end the run. A bad command line returns 2. A refused list, data file or store prints
 * its reason to standard error and returns 1. Row errors are printed but do not stop the import.
 */
#include "app/importcommand.h"

#include "catalogue/catalogueimport.h"
#include "core/db/datasteps.h"
#include "core/db/schema.h"
#include "core/startfolder.h"
#include "core/startup.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

const char usage[] = "usage: zelquotation --import-catalogue FILE [--sheet N] [--duplicates skip|update|add]\n";

void printError(const QString& message) {
    std::fprintf(stderr, "zelquotation: %s\n", qPrintable(message));
}

} // namespace

int runCatalogueImportCommand(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // Drops the program name and "--import-catalogue", so only that command's own arguments are
    // walked.
    const QStringList args = QCoreApplication::arguments().mid(2);
    QString file;
    int sheet = 1;
    DuplicateChoice choice = DuplicateChoice::Skip;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // A "--sheet" or "--duplicates" with no value after it falls through to the usage branch
        // below.
        if (a == QLatin1String("--sheet") && i + 1 < args.size()) {
            bool ok = false;
            sheet = args[++i].toInt(&ok);
            if (!ok || sheet < 1) {
                std::fputs(usage, stderr);
                return 2;
            }
        } else if (a == QLatin1String("--duplicates") && i + 1 < args.size()) {
            const QString c = args[++i];
            if (c == QLatin1String("skip"))
                choice = DuplicateChoice::Skip;
            else if (c == QLatin1String("update"))
                choice = DuplicateChoice::UpdatePriceAndUnit;
            else if (c == QLatin1String("add"))
                choice = DuplicateChoice::AddAnyway;
            else {
                std::fputs(usage, stderr);
                return 2;
            }
        } else if (file.isEmpty() && !a.startsWith(QLatin1String("--"))) {
            file = a;
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (file.isEmpty()) {
        std::fputs(usage, stderr);
        return 2;
    }

    // The list is read before the data file is touched: a refused list
    // leaves no trace.
    PriceListSheet list;
    try {
        PriceListOptions options;
        // The command line counts sheets from 1 and the options from 0, so "--sheet 2" reads index
        // 1.
        options.sheet = sheet - 1;
        list = readPriceList(file, options);
    } catch (const PriceListError& e) {
        printError(e.message());
        return 1;
    }
    const std::optional<ImportMapping> mapping = mappingFromHeading(list);
    if (!mapping) {
        printError(QStringLiteral("找不到標題列: 須有一欄名為「描述」(或 description) 的標題, "
                                  "其他欄可為「類別」「單位」「價格」(category, unit, price)."));
        return 1;
    }
    const ImportCheck check = checkImportRows(list, *mapping);
    for (const ImportRowError& error : check.errors)
        std::fprintf(stderr, "%s\n", qPrintable(QStringLiteral("第 %1 列: %2").arg(error.row).arg(error.reason)));

    // The data file of the current folder, as a start from a terminal opens it.
    setStartFolder(normalizedStartFolder(QDir::currentPath()));
    const QString base = databaseNameFor(startFolder());
    const QString dataFile = resolveDataFile(startFolder(), base);
    registerSchema();
    if (!mainDatabase.open(base, dataFile)) {
        printError(openErrorMessage(mainDatabase.openError()));
        return 1;
    }
    if (mainDatabase.isReadOnly()) {
        printError(QStringLiteral("資料庫只可讀取, 不能匯入: %1").arg(dataFile));
        return 1;
    }
    try {
        // The upgrade is committed before the import, so a failed import's rollback leaves the
        // upgraded file in place.
        if (dataNeedsUpgrade()) {
            upgradeData();
            mainDatabase.commit();
        }
        const ImportSummary summary = storeImport(check, choice);
        std::printf("%s\n", qPrintable(summary.text()));
    } catch (const dbException& e) {
        // Rolls back the uncommitted import, which is what lets the message say the items are
        // unchanged.
        mainDatabase.rollback();
        printError(QStringLiteral("匯入失敗, 項目沒有改變: %1").arg(e.getMessage()));
        return 1;
    }
    mainDatabase.close();
    return 0;
}
