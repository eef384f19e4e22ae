// The window that shows an automatic backup at work: "資料庫備份中，請稍後.... "
// and the progress of the archive, shown without modality for the length of
// a run, also while the main window is hidden at exit.
#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

class TBackupBusyWindow : public QWidget {
    Q_OBJECT
public:
    explicit TBackupBusyWindow(QWidget* owner = nullptr);

    QLabel* autoBackupPanel;
    QProgressBar* ProgressBar1;

    // Shows the window, centred on the screen, and paints it at once.
    void showBusy();
    void setProgress(int percent);
};
