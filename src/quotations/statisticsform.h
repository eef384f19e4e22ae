// "報價統計": how the business is going, for a period (this month, this year,
// the last 12 months or a date range) and optionally one customer category:
// the quoted total of each month as a bar split into accepted, lost and
// waiting; the ten customers with the highest quoted totals as horizontal
// bars with their acceptance rates; and the figures. F11 prints the charts
// and figures through the print preview; F5 saves the charts as a PNG
// picture and the figures as a workbook. The figures come from
// quotationStatistics; this window only shows them.
#pragma once

#include "quotations/quotationstatistics.h"

#include <QDialog>
#include <QImage>
#include <QString>

#include <vector>

class PageModel;
class QAction;
class QChart;
class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;

class TStatisticsForm : public QDialog {
    Q_OBJECT
public:
    // Lists the customer categories and shows the last 12 months.
    explicit TStatisticsForm(QWidget* owner = nullptr);

    // Adds up the chosen period and category again and shows the result.
    void showStatistics();
    const QuotationStatistics& statistics() const { return statistics_; }
    // The period and category as a line of text: "2024/03/01 至 2024/03/31  客戶類別: 所有".
    QString choiceText() const;

    // Both charts as shown, the months above the customers, as one
    // picture: what F11 prints and F5 saves.
    QImage chartPicture() const;

    QComboBox* period; // 本月, 本年, 過去十二個月, 日期範圍
    QDateEdit* fromDate;
    QDateEdit* toDate;   // both enabled for 日期範圍 only
    QComboBox* category; // "所有", then the customer categories; each entry's data its record's identifier
    QChartView* monthChartView;
    QChartView* customerChartView;
    QChart* monthChart;    // one stacked bar per month: 已接納, 不成功, 待定
    QChart* customerChart; // one horizontal bar per ranked customer, the highest on top
    // The figures, in the order of figureTexts.
    std::vector<QLabel*> figureLabels;

    QPushButton* exportButton;
    QPushButton* printButton;
    QPushButton* helpButton;
    QPushButton* closeButton;
    QAction* exportAction; // F5
    QAction* printAction;  // F11
    QAction* helpAction;   // F1
    QAction* closeAction;  // F12

    void exportActionExecute();
    void printActionExecute();
    void helpActionExecute();

private:
    void periodChanged();
    void showMonths();
    void showCustomers();
    void showFigures();
    // The current period's days.
    DateSpan chosenSpan() const;

    QuotationStatistics statistics_;
};

// Lays the statistics out on the pages: the company name, the caption and
// the choice, the charts as one picture, the figures and the ranked
// customers as text.
void layOutStatistics(PageModel& pages, const QuotationStatistics& statistics, const QString& choice,
                      const QImage& charts);
