/*
 * Maps each quotation status to its caption and back from its stored number, and gives the status
 * a quotation takes after it is mailed.
 */
#include "core/quotationstatus.h"

QString quotationStatusText(QuotationStatus status) {
    switch (status) {
    case QuotationStatus::New:
        return QStringLiteral("未發出");
    case QuotationStatus::Sent:
        return QStringLiteral("已發出");
    case QuotationStatus::Accepted:
        return QStringLiteral("已接納");
    case QuotationStatus::Lost:
        return QStringLiteral("不成功");
    }
    return QString();
}

QStringList quotationStatusTexts() {
    QStringList texts;
    // Relies on the statuses being numbered 0 to quotationStatusCount - 1 without gaps.
    for (int s = 0; s < quotationStatusCount; ++s)
        texts << quotationStatusText(static_cast<QuotationStatus>(s));
    return texts;
}

QuotationStatus quotationStatusOf(std::int64_t stored) {
    // A stored 7 or -1 reads as Sent.
    if (stored < 0 || stored >= quotationStatusCount)
        return QuotationStatus::Sent;
    return static_cast<QuotationStatus>(stored);
}

QuotationStatus statusAfterSending(QuotationStatus status) {
    return isWaiting(status) ? QuotationStatus::Sent : status;
}
