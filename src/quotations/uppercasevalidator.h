// Forces letters to upper case as they are typed (quotation numbers and the
// quotation list's search texts).
#pragma once

#include <QValidator>

class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};
