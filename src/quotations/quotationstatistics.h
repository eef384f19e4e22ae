// The figures of the statistics window, without widgets: for a period and
// optionally one customer category, the quoted total of each month split
// into accepted, lost and waiting; the ten customers with the highest quoted
// totals and their acceptance rates; and the overall figures. Read from the
// data file with one store query (QuotationStore::facts) and added up here.
#pragma once

#include "core/db/database.h"
#include "core/stores/quotationstore.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

// The periods the window offers.
enum class StatisticsPeriod {
    ThisMonth,    // the first of this month to its last day
    ThisYear,     // 1 January to 31 December of this year
    Last12Months, // this month and the eleven before it, whole
    DateRange,    // the days the user gives
};

struct DateSpan {
    QDate from; // inclusive
    QDate to;   // inclusive
};

// The days of a period for today; `range` serves DateRange only (its ends
// swapped when given the wrong way round).
DateSpan statisticsSpan(StatisticsPeriod period, const QDate& today, const DateSpan& range = {});

struct MonthTotals {
    QDate month; // its first day
    int count = 0;
    double accepted = 0;
    double lost = 0;
    double waiting = 0; // 未發出 and 已發出
    double quoted() const { return accepted + lost + waiting; }
};

struct CustomerTotals {
    oid_t customer = 0;
    QString name;
    bool removed = false; // the user's "已被刪除" mark
    int count = 0;
    int acceptedCount = 0;
    double quoted = 0;
    double accepted = 0;
    // The share of its quotations that were accepted, 0 .. 1.
    double acceptanceRate() const { return count > 0 ? double(acceptedCount) / count : 0; }
};

struct StatisticsFigures {
    int count = 0;
    int acceptedCount = 0;
    double quoted = 0;
    double accepted = 0;
    // None while there is nothing to divide by.
    std::optional<double> rateByCount() const;
    std::optional<double> rateByAmount() const;
    std::optional<double> average() const;
};

struct QuotationStatistics {
    DateSpan span;
    std::vector<MonthTotals> months;          // every month of the span, in order, empty ones included
    std::vector<CustomerTotals> topCustomers; // at most ten, highest quoted total first
    StatisticsFigures figures;
};

constexpr int topCustomerCount = 10;

// Adds up the quotations of the span. Quotations without a customer (or
// whose customer record is gone) count in the months and the figures but
// rank among no customers. Ties in the ranking go by name, then record.
QuotationStatistics addUpStatistics(const QuotationFacts& facts, const DateSpan& span);

// Reads the quotations of the span (of the customer category, when not 0)
// and adds them up.
QuotationStatistics quotationStatistics(const DateSpan& span, oid_t customerCategory = 0,
                                        zelvoDatabase& db = mainDatabase);

// The figures as the window shows, prints and exports them: caption and
// text, amounts formatted as amounts, rates as percentages with one decimal,
// "-" where there is nothing to divide by.
struct FigureText {
    QString caption;
    QString text;
};
std::vector<FigureText> figureTexts(const StatisticsFigures& figures);
// A rate as shown: "42.5%".
QString percentText(double rate);
// A month as the charts and exports name it: "2024年3月".
QString monthText(const QDate& month);
// A ranked customer as its bar names it: the name, "(已被刪除)" for one
// marked removed, and its acceptance rate.
QString customerText(const CustomerTotals& customer);
