/*
 * Turns a chosen period into whole days and adds up one store query's quotation facts over them:
 * each month's quoted total split by status, the overall figures, and at most topCustomerCount
 * customers ranked by quoted total. quotationStatistics converts the days into stored instants,
 * fetches the facts from QuotationStore and passes them to addUpStatistics, which reads no
 * database and can be given facts directly. The remaining functions turn the results into the
 * texts that the window, the printout and the export show.
 */
#include "quotations/quotationstatistics.h"

#include "core/formatting.h"

#include <algorithm>
#include <unordered_map>

namespace {

// Counts months from year 0, so the difference between two counts spans year ends: March 2024
// gives 2024*12+3-1 = 24290 and January 2025 gives 24300, so a span from March 2024 to January
// 2025 has 24300-24290+1 = 11 months.
int monthNumber(const QDate& d) {
    return d.year() * 12 + d.month() - 1;
}

} // namespace

DateSpan statisticsSpan(StatisticsPeriod period, const QDate& today, const DateSpan& range) {
    const QDate monthStart(today.year(), today.month(), 1);
    switch (period) {
    case StatisticsPeriod::ThisMonth:
        // Going one month forward and one day back gives the month's last day, whatever its
        // length: for any day in February 2024, 1 March less a day is 29 February.
        return {monthStart, monthStart.addMonths(1).addDays(-1)};
    case StatisticsPeriod::ThisYear:
        return {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    case StatisticsPeriod::Last12Months:
        // Eleven months back from the first of this month, through this month's last day: for a
        // day in May 2024, 1 June 2023 to 31 May 2024.
        return {monthStart.addMonths(-11), monthStart.addMonths(1).addDays(-1)};
    case StatisticsPeriod::DateRange:
        break;
    }
    // Ends are swapped only when both are valid; a range with an invalid end passes through
    // unchanged, and addUpStatistics then returns it with no months.
    if (range.from.isValid() && range.to.isValid() && range.to < range.from)
        return {range.to, range.from};
    return range;
}

std::optional<double> StatisticsFigures::rateByCount() const {
    if (count == 0)
        return std::nullopt;
    return double(acceptedCount) / count;
}

std::optional<double> StatisticsFigures::rateByAmount() const {
    // Written as a negated comparison, so a total of zero, a negative total or NaN all count as
    // nothing to divide by.
    if (!(quoted > 0))
        return std::nullopt;
    return accepted / quoted;
}

std::optional<double> StatisticsFigures::average() const {
    if (count == 0)
        return std::nullopt;
    return quoted / count;
}

QuotationStatistics addUpStatistics(const QuotationFacts& facts, const DateSpan& span) {
    QuotationStatistics out;
    out.span = span;
    // An invalid or reversed span returns the span with no months and zero figures, and no fact is
    // examined.
    if (!span.from.isValid() || !span.to.isValid() || span.to < span.from)
        return out;
    const int firstMonth = monthNumber(span.from);
    const int months = monthNumber(span.to) - firstMonth + 1;
    out.months.resize(std::size_t(months));
    for (int m = 0; m < months; ++m)
        out.months[std::size_t(m)].month = QDate(span.from.year(), span.from.month(), 1).addMonths(m);

    std::unordered_map<oid_t, CustomerTotals> customers;
    for (const QuotationFact& q : facts.quotations) {
        const int m = monthNumber(q.transDate.localDate()) - firstMonth;
        if (m < 0 || m >= months)
            continue; // outside the span: the query's range is the span's, so only a caller's mistake
        MonthTotals& month = out.months[std::size_t(m)];
        // Any status other than Accepted or Lost, including any status added later, counts as
        // waiting.
        const bool accepted = q.status == QuotationStatus::Accepted;
        ++month.count;
        if (accepted)
            month.accepted += q.amount;
        else if (q.status == QuotationStatus::Lost)
            month.lost += q.amount;
        else
            month.waiting += q.amount;

        ++out.figures.count;
        out.figures.quoted += q.amount;
        if (accepted) {
            ++out.figures.acceptedCount;
            out.figures.accepted += q.amount;
        }

        const auto named = facts.customers.find(q.customer);
        // A quotation without a customer, or whose customer has no entry in facts.customers, has
        // already counted in its month and the figures and is left out of the ranking only.
        if (q.customer == 0 || named == facts.customers.end())
            continue;
        CustomerTotals& c = customers[q.customer];
        // A count of 0 marks an entry that operator[] has only just created, so the name and
        // removed mark are copied once, from the customer's first quotation.
        if (c.count == 0) {
            c.customer = q.customer;
            c.name = named->second.name;
            c.removed = named->second.removed;
        }
        ++c.count;
        c.quoted += q.amount;
        if (accepted) {
            ++c.acceptedCount;
            c.accepted += q.amount;
        }
    }

    std::vector<CustomerTotals> ranked;
    ranked.reserve(customers.size());
    for (auto& [oid, totals] : customers)
        ranked.push_back(std::move(totals));
    // Ties are broken by name and then by record, so the ranking does not depend on the hash map's
    // iteration order.
    const auto higher = [](const CustomerTotals& a, const CustomerTotals& b) {
        if (a.quoted != b.quoted)
            return a.quoted > b.quoted;
        if (a.name != b.name)
            return a.name < b.name;
        return a.customer < b.customer;
    };
    const std::size_t kept = std::min<std::size_t>(ranked.size(), topCustomerCount);
    // Only the first kept entries are sorted; resize then drops the rest, which stay unsorted.
    std::partial_sort(ranked.begin(), ranked.begin() + std::ptrdiff_t(kept), ranked.end(), higher);
    ranked.resize(kept);
    out.topCustomers = std::move(ranked);
    return out;
}

QuotationStatistics quotationStatistics(const DateSpan& span, oid_t customerCategory, zelvoDatabase& db) {
    // Without both dates nothing is read, and the empty facts give an empty result for the span.
    if (!span.from.isValid() || !span.to.isValid())
        return addUpStatistics({}, span);
    // The span's days become instants from the start of the first day to 23:59:59 of the last, so
    // every quotation dated on either end day falls inside.
    const dbDateTime from = dbDateTime::fromDateTime(span.from.startOfDay());
    const dbDateTime to = dbDateTime::fromDateTime(QDateTime(span.to, QTime(23, 59, 59)));
    return addUpStatistics(QuotationStore(db).facts(from, to, customerCategory), span);
}

QString percentText(double rate) {
    // The rate is a fraction: 0.425 gives "42.5%".
    return QString::number(rate * 100, 'f', 1) + QLatin1Char('%');
}

std::vector<FigureText> figureTexts(const StatisticsFigures& figures) {
    const QString none = QStringLiteral("-");
    const auto rate = [&none](std::optional<double> r) { return r ? percentText(*r) : none; };
    const std::optional<double> average = figures.average();
    return {{QStringLiteral("報價數目"), QString::number(figures.count)},
            {QStringLiteral("報價總額"), formatAmount(figures.quoted)},
            {QStringLiteral("接納總額"), formatAmount(figures.accepted)},
            {QStringLiteral("接納率 (按數目)"), rate(figures.rateByCount())},
            {QStringLiteral("接納率 (按金額)"), rate(figures.rateByAmount())},
            {QStringLiteral("平均金額"), average ? formatAmount(*average) : none}};
}

QString monthText(const QDate& month) {
    // Neither the year nor the month is padded.
    return QStringLiteral("%1年%2月").arg(month.year()).arg(month.month());
}

QString customerText(const CustomerTotals& customer) {
    QString text = customer.name;
    if (customer.removed)
        text += QStringLiteral(" (已被刪除)");
    return text + QStringLiteral(" 接納率 ") + percentText(customer.acceptanceRate());
}
