// The status of a quotation: 未發出 (new), 已發出 (sent), 已接納 (accepted),
// 不成功 (lost), kept with the day it last changed. Stored as a number in
// Quotation.status; the texts are the program's own captions.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

enum class QuotationStatus : std::int8_t {
    New = 0, // the zero value: a quotation stored before statuses existed gets its status from the data step
    Sent = 1,
    Accepted = 2,
    Lost = 3,
};
constexpr int quotationStatusCount = 4;

// "未發出", "已發出", "已接納", "不成功".
QString quotationStatusText(QuotationStatus status);
// The four texts in the order of their numbers, for a drop-down list.
QStringList quotationStatusTexts();
// The status of a stored number; a number no status has (a file from a newer
// program, damaged data) reads as 已發出, which neither counts as decided nor
// sends it again.
QuotationStatus quotationStatusOf(std::int64_t stored);

// Still waiting for the customer's answer: not accepted and not lost.
inline bool isWaiting(QuotationStatus status) {
    return status == QuotationStatus::New || status == QuotationStatus::Sent;
}

// The status after the quotation was e-mailed: a new or sent quotation is
// sent (again, on the new day); an accepted or lost one keeps its outcome, so
// that mailing a copy never loses the customer's answer.
QuotationStatus statusAfterSending(QuotationStatus status);
