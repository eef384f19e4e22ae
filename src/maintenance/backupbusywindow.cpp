/*
 * A dialog window for an automatic backup at work. The constructor builds an enlarged message
 * label above a 0 to 100 progress bar. showBusy centres it on the primary screen and setProgress
 * moves the bar.
 */
#include "maintenance/backupbusywindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

TBackupBusyWindow::TBackupBusyWindow(QWidget* owner) : QWidget(owner, Qt::Dialog) {
    setWindowTitle(QStringLiteral("備份"));
    autoBackupPanel = new QLabel(QStringLiteral("資料庫備份中，請稍後.... "), this);
    autoBackupPanel->setAlignment(Qt::AlignCenter);
    QFont panelFont = autoBackupPanel->font();
    // The label's point size is raised by 6 over the default font.
    panelFont.setPointSize(panelFont.pointSize() + 6);
    autoBackupPanel->setFont(panelFont);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(autoBackupPanel, 1);
    layout->addWidget(ProgressBar1);
    setAutoFillBackground(true);
    resize(560, 220);
}

void TBackupBusyWindow::showBusy() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    // Painted at once, since the backup that follows may keep the event loop from painting before
    // it starts.
    repaint();
}

void TBackupBusyWindow::setProgress(int percent) {
    ProgressBar1->setValue(percent);
    // Only a visible bar is repainted, so progress set while hidden costs no painting.
    if (ProgressBar1->isVisible())
        ProgressBar1->repaint();
}
