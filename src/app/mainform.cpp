#include "app/mainform.h"

#include "core/passwordstore.h"

#include "catalogue/productlistform.h"
#include "core/db/schema.h"
#include "core/passwordstore.h"
#include "core/startfolder.h"
#include "core/startup.h"
#include "core/stores/cataloguestore.h"
#include "core/stores/companystore.h"
#include "customers/customerlistform.h"
#include "gui/dialogs.h"
#include "gui/errorreport.h"
#include "gui/formactions.h"
#include "gui/seams.h"
#include "legacy/legacyimport.h"
#include "maintenance/automaticbackup.h"
#include "maintenance/backupbusywindow.h"
#include "maintenance/backupform.h"
#include "quotations/quotationlistform.h"
#include "quotations/statisticsform.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

TMainForm::TMainForm(QWidget* parent) : QWidget(parent) {
    // The program was started in its start folder: the title names it from
    // the first frame on, when it is not the default one.
    setWindowTitle(mainWindowTitle(normalizedStartFolder(QDir::currentPath()), QDir::homePath()));
    setObjectName(QStringLiteral("MainForm"));

    regName = new QLabel(defaultCompanyName, this);
    regName->setAlignment(Qt::AlignCenter);
    QFont big = regName->font();
    big.setPointSize(companyNamePointSize);
    big.setBold(true);
    regName->setFont(big);
    regName->setToolTip(QStringLiteral("連按兩下可更改公司名稱"));
    regName->installEventFilter(this);
    Label2 = new QLabel(this);
    Label2->setAlignment(Qt::AlignCenter);

    helpAction = makeAction(QStringLiteral("說明 F1"), Qt::Key_F1, &TMainForm::helpActionExecute);
    productAction = makeAction(QStringLiteral("項目設定 F2"), Qt::Key_F2, &TMainForm::productActionExecute);
    customerAction = makeAction(QStringLiteral("客戶設定 F3"), Qt::Key_F3, &TMainForm::customerActionExecute);
    quotationAction = makeAction(QStringLiteral("報價單 F4"), Qt::Key_F4, &TMainForm::quotationActionExecute);
    systemAction = makeAction(QStringLiteral("資料庫維護 F5"), Qt::Key_F5, &TMainForm::systemActionExecute);
    exitAction = makeAction(QStringLiteral("退出 F12"), Qt::Key_F12, &TMainForm::exitActionExecute);
    statisticsAction = addFormAction(this, QStringLiteral("統計 F6"), Qt::Key_F6, QStringLiteral("報價統計"));
    connect(statisticsAction, &QAction::triggered, this, &TMainForm::statisticsActionExecute);

    const auto button = [this](QAction* action) {
        QPushButton* b = actionButton(action, this);
        b->setMinimumSize(170, 48);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QFont f = b->font();
        f.setPointSize(13);
        b->setFont(f);
        return b;
    };
    accCatButton = button(productAction);
    exitButton = button(exitAction);
    addGeneralLedgerButton = button(customerAction);
    helpButton = button(helpAction);
    backupButton = button(systemAction);
    backupButton->setFocusPolicy(Qt::NoFocus);
    BitBtn2 = button(quotationAction);
    statisticsButton = button(statisticsAction);

    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    grid->addWidget(accCatButton, 0, 0);
    grid->addWidget(addGeneralLedgerButton, 0, 1);
    grid->addWidget(BitBtn2, 1, 0);
    grid->addWidget(backupButton, 1, 1);
    grid->addWidget(helpButton, 2, 0);
    grid->addWidget(exitButton, 2, 1);
    grid->addWidget(statisticsButton, 3, 0, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(16);
    layout->addWidget(regName);
    layout->addWidget(Label2);
    layout->addLayout(grid);

    setTabOrder(accCatButton, exitButton);
    setTabOrder(exitButton, addGeneralLedgerButton);
    setTabOrder(addGeneralLedgerButton, helpButton);
    setTabOrder(helpButton, BitBtn2);
    setTabOrder(BitBtn2, statisticsButton);

    adjustSize();
    setFixedSize(sizeHint().expandedTo(QSize(440, 300)));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QAction* TMainForm::makeAction(const QString& caption, Qt::Key key, void (TMainForm::*handler)()) {
    QAction* a = addFormAction(this, caption, key);
    connect(a, &QAction::triggered, this, handler);
    return a;
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        // Let the window appear before the data file is worked on.
        QTimer::singleShot(0, this, [this] {
            if (!startUp())
                close();
        });
    }
}

bool TMainForm::startUp() {
    if (startUpDone_)
        return true; // start-up runs once per program run
    setStartFolder(normalizedStartFolder(QDir::currentPath()));
    const QString base = databaseNameFor(startFolder());
    registerSchema();
    if (const QString connection = connectionFileFor(startFolder(), base); QFileInfo::exists(connection)) {
        if (!openServerDatabase(base, connection))
            return false;
    } else {
        const QString file = resolveDataFile(startFolder(), base);
        // An old program's data file would be refused by the open: offer to import it first.
        offerLegacyImport(file, this);
        if (!openDataFile(base, file))
            return false;
    }
    try {
        // The greeting of a new file is no request: without a browser it stays silent.
        companyName = upgradeData([] {
            if (const QString index = helpPagePath(QStringLiteral("index.htm")); !index.isEmpty())
                shell().open(index);
        });
    } catch (...) {
        // A data step that fails half way must not be committed later (by
        // the exit, say): the file keeps its old version and data, and the
        // next start tries again. The error box then shows the error.
        mainDatabase.rollback();
        throw;
    }
    showCompanyName(companyName);
    mainDatabase.commit();
    // The automatic backups keep their counter in the database; a file
    // opened for reading cannot record it, so they wait for a writable one.
    if (!mainDatabase.isReadOnly())
        runAutomaticBackup(false);
    startUpDone_ = true;
    return true;
}

void TMainForm::runAutomaticBackup(bool atExit) {
    // The busy window appears only when an archive is written, and goes
    // when the run ends.
    std::unique_ptr<TBackupBusyWindow> busy;
    const auto owner = [&]() -> QWidget* { return busy ? static_cast<QWidget*>(busy.get()) : this; };
    AutomaticBackup backup;
    backup.onBusy = [&] {
        if (!busy)
            busy = std::make_unique<TBackupBusyWindow>(this);
        busy->showBusy();
    };
    backup.onProgress = [&](int percent) {
        if (busy)
            busy->setProgress(percent);
    };
    backup.onMessage = [&](const QString& message) { showInfo(message, owner()); };
    backup.onNeedDisk = [&](int disk) { return askForDisk(disk, owner()); };
    if (atExit)
        backup.runExit();
    else
        backup.runStart();
}

bool TMainForm::openDataFile(const QString& base, const QString& file) {
    if (!mainDatabase.open(base, file)) {
        // Refused files stay as they were; the program ends with an error.
        exitCode_ = 1;
        showInfo(openErrorMessage(mainDatabase.openError()), this);
        return false;
    }
    if (mainDatabase.isReadOnly()) {
        // A file of an earlier version cannot be brought up to this one
        // without writing it; shown as it is, its quotations would miss
        // texts. The program ends, the file untouched.
        if (dataNeedsUpgrade()) {
            exitCode_ = 1;
            showInfo(readOnlyUpgradeMessage(), this);
            mainDatabase.close();
            return false;
        }
        showInfo(readOnlyMessage(), this);
    }
    return true;
}

bool TMainForm::openServerDatabase(const QString& base, const QString& connectionFile) {
    QString error;
    std::optional<dbServerConnection> connection = readConnectionFile(connectionFile, error);
    if (!connection) {
        exitCode_ = 1;
        showInfo(QStringLiteral("資料庫開啟錯誤.\n") + error, this);
        return false;
    }
    // A server that trusts the seat, or a password kept for libpq or in the
    // desktop's keyring, needs no question; otherwise the password is asked,
    // kept in the keyring where there is one, and never written to the
    // connection file. A kept password the server no longer takes is asked
    // again.
    const QString key = passwordKey(connectionFile, QStringLiteral("server.password"));
    bool fromKeyring = false;
    if (connection->password.isEmpty())
        if (const std::optional<QString> kept = passwordStore().read(key); kept && !kept->isEmpty()) {
            connection->password = *kept;
            fromKeyring = true;
        }
    bool opened = mainDatabase.openServer(base, *connection);
    bool asked = false;
    if (!opened && mainDatabase.openError() == dbOpenError::LoginRefused &&
        (connection->password.isEmpty() || fromKeyring)) {
        QString password;
        if (!inputPassword(QStringLiteral("請輸入資料庫使用者 %1 的密碼:").arg(connection->user), password, this)) {
            exitCode_ = 1;
            return false;
        }
        connection->password = password;
        asked = true;
        opened = mainDatabase.openServer(base, *connection);
    }
    if (!opened) {
        exitCode_ = 1;
        showInfo(serverOpenErrorMessage(mainDatabase.openError(), *connection), this);
        return false;
    }
    if (asked)
        passwordStore().write(key, connection->password); // without a keyring nothing is kept
    return true;
}

// A long company name is set in smaller type until it fits the window's
// width; one that does not fit even at the smallest size is cut at its end,
// with the whole name in the tooltip.
void TMainForm::showCompanyName(const QString& name) {
    const QMargins margins = layout()->contentsMargins();
    const int available = width() - margins.left() - margins.right();
    QFont font = regName->font();
    int size = companyNamePointSize;
    for (; size > 10; --size) {
        font.setPointSize(size);
        if (QFontMetrics(font).horizontalAdvance(name) <= available)
            break;
    }
    font.setPointSize(size);
    regName->setFont(font);
    const QFontMetrics metrics(font);
    const QString hint = QStringLiteral("連按兩下可更改公司名稱");
    if (metrics.horizontalAdvance(name) <= available) {
        regName->setText(name);
        regName->setToolTip(hint);
    } else {
        regName->setText(metrics.elidedText(name, Qt::ElideRight, available));
        regName->setToolTip(name + QLatin1Char('\n') + hint);
    }
}

void TMainForm::helpActionExecute() {
    openHelpPage(QStringLiteral("index.htm"));
}

void TMainForm::productActionExecute() {
    {
        TProductListForm form(this);
        execModal(form);
    }
    mainDatabase.commit();
}

void TMainForm::customerActionExecute() {
    TCustomerListForm form(this);
    execModal(form);
}

void TMainForm::quotationActionExecute() {
    if (!CatalogueStore().anyProduct()) {
        showInfo(QStringLiteral("請先按 [項目設定] 鈕制輸入項目."), this);
        return;
    }
    TQuotationListForm form(this);
    execModal(form);
}

void TMainForm::systemActionExecute() {
    bool mustEnd = false;
    {
        TBackupForm form(this);
        execModal(form);
        mustEnd = form.programMustEnd();
    }
    // After a restore the data file is closed: the window closes without the
    // exit question or backup, and the program ends normally.
    if (mustEnd)
        close();
}

void TMainForm::statisticsActionExecute() {
    TStatisticsForm form(this);
    execModal(form);
}

void TMainForm::exitActionExecute() {
    close();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (!mainDatabase.isOpen()) {
        event->accept();
        return;
    }
    if (!askYesNo(QStringLiteral("關閉系統?"), this)) {
        event->ignore();
        return;
    }
    hide();
    for (QAction* a : actions())
        a->setEnabled(false);
    if (!mainDatabase.isReadOnly())
        runAutomaticBackup(true);
    mainDatabase.commit();
    event->accept();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == regName && event->type() == QEvent::MouseButtonDblClick && startUpDone_) {
        changeCompanyName();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TMainForm::changeCompanyName() {
    if (refusedAsReadOnly(this))
        return;
    QString name = companyName;
    if (!inputString(QStringLiteral("請輸入公司名稱:"), name, this))
        return;
    const std::optional<QString> stored = CompanyStore().rename(name.trimmed());
    if (!stored)
        return;
    mainDatabase.commit();
    companyName = *stored;
    showCompanyName(companyName);
}
