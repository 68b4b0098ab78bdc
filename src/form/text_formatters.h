#pragma once

// Input formatters: pure functions from the text before an edit and the text the edit
// made to the text to keep. Editors apply them on every edit, in order.

#include "form/text_editing_controller.h"

#include <QRegularExpression>

#include <functional>
#include <vector>

namespace form {

using TextFormatter = std::function<EditedText(const EditedText &oldValue, const EditedText &newValue)>;
using TextFormatters = std::vector<TextFormatter>;

// Keeps only the parts of the new text that `allowed` matches, joined; the selection moves
// left by the characters dropped before it.
TextFormatter allowListFormatter(QRegularExpression allowed);
// Digits, optionally followed by a dot and more digits: signs, commas, letters and a
// leading dot are dropped ("1.2.3" keeps "1.23").
const TextFormatter &digitsAndDotOnly();
// Letters, digits, "-", line feed, "," and blank.
const TextFormatter &commaAndDashOnly();
// ASCII letters, digits, "@", "." and "-".
const TextFormatter &emailAddressOnly();
// At most `maxLength` characters; a longer edit is cut at the limit.
TextFormatter lengthLimit(int maxLength);

// Accepts only decimal numbers with at most `decimalPlaces` places; commas are removed.
class DecimalTextInputFormatter {
public:
    explicit DecimalTextInputFormatter(int decimalPlaces) : m_decimalPlaces(decimalPlaces) {}

    EditedText formatEditUpdate(const EditedText &oldValue, const EditedText &newValue) const;
    operator TextFormatter() const
    {
        return [*this](const EditedText &o, const EditedText &n) { return formatEditUpdate(o, n); };
    }

private:
    int m_decimalPlaces;
};

EditedText applyFormatters(const TextFormatters &formatters, const EditedText &oldValue, EditedText newValue);

} // namespace form
