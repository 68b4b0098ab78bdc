/*
 * Builds the filters an edit passes before it is kept. Each takes the old and the proposed value
 * and returns the proposal, a reduced form of it, or the old value to reject the edit;
 * applyFormatters chains them. Since removing characters shifts positions, the filters adjust the
 * selection too.
 */
#include "form/text_formatters.h"

#include <algorithm>

namespace form {

namespace {

// The position `offset` takes once the characters outside `kept` (ranges of the old text,
// in order) are dropped.
int keptBefore(const std::vector<std::pair<int, int>> &kept, int offset)
{
    // For kept ranges (1,2) and (3,4), as of the digits in a1b2, offset 3 counts 1 from the first
    // range and stops at the second, giving 1.
    int count = 0;
    for (const auto &[start, end] : kept) {
        if (offset <= start)
            break;
        count += std::min(offset, end) - start;
    }
    return count;
}

} // namespace

TextFormatter allowListFormatter(QRegularExpression allowed)
{
    return [allowed = std::move(allowed)](const EditedText &, const EditedText &newValue) {
        std::vector<std::pair<int, int>> kept;
        QString text;
        auto matches = allowed.globalMatch(newValue.text);
        while (matches.hasNext()) {
            const auto match = matches.next();
            if (match.capturedLength() == 0)
                continue;
            kept.emplace_back(int(match.capturedStart()), int(match.capturedEnd()));
            text += match.captured();
        }
        if (text == newValue.text)
            return newValue;
        return EditedText{text, keptBefore(kept, newValue.base), keptBefore(kept, newValue.extent)};
    };
}

const TextFormatter &digitsAndDotOnly()
{
    // Matches are joined, so 1.2.3 yields 1.2 and then 3, giving 1.23, and .5 becomes 5. The
    // static is built once, which lets callers hold the reference.
    static const TextFormatter formatter = allowListFormatter(QRegularExpression(QStringLiteral("\\d+(\\.\\d*)?")));
    return formatter;
}

const TextFormatter &commaAndDashOnly()
{
    static const TextFormatter formatter = allowListFormatter(QRegularExpression(QStringLiteral("[a-zA-Z0-9\\-\\n, ]")));
    return formatter;
}

const TextFormatter &emailAddressOnly()
{
    static const TextFormatter formatter = allowListFormatter(QRegularExpression(QStringLiteral("[a-zA-Z0-9@.\\-]")));
    return formatter;
}

TextFormatter lengthLimit(int maxLength)
{
    return [maxLength](const EditedText &oldValue, const EditedText &newValue) {
        // With a limit of 5, abc pasted up to abcdefg keeps abcde, while abcde grown to abcdef
        // returns the old value, selection included.
        if (maxLength <= 0 || newValue.text.size() <= maxLength)
            return newValue;
        // An edit of a text already over the limit keeps the old text.
        if (oldValue.text.size() >= maxLength)
            return oldValue;
        EditedText cut = newValue;
        cut.text.truncate(maxLength);
        cut.base = std::min(cut.base, maxLength);
        cut.extent = std::min(cut.extent, maxLength);
        return cut;
    };
}

EditedText DecimalTextInputFormatter::formatEditUpdate(const EditedText &oldValue, const EditedText &newValue) const
{
    QString text = newValue.text;
    const int commas = int(text.count(QLatin1Char(',')));
    // Commas are dropped before the pattern is checked: 1,234 with the caret at 5 becomes 1234
    // with the caret at 4.
    text.remove(QLatin1Char(','));
    if (text.isEmpty())
        return EditedText{text, newValue.base, newValue.extent};
    static const QRegularExpression decimal(QStringLiteral("^\\d*\\.?\\d*$"));
    if (!decimal.match(text).hasMatch())
        return oldValue;
    const QStringList parts = text.split(QLatin1Char('.'));
    // With m_decimalPlaces at 2, 1.25 passes and 1.255 brings back the old value.
    if (parts.size() >= 2 && parts[1].size() > m_decimalPlaces)
        return oldValue;
    return EditedText{text, std::max(0, newValue.base - commas), std::max(0, newValue.extent - commas)};
}

EditedText applyFormatters(const TextFormatters &formatters, const EditedText &oldValue, EditedText newValue)
{
    // Each formatter sees the same old value but the previous one's result as the new; clamping at
    // the end covers offsets a formatter left beyond its text.
    for (const auto &formatter : formatters)
        newValue = formatter(oldValue, newValue);
    const int size = int(newValue.text.size());
    newValue.base = std::clamp(newValue.base, 0, size);
    newValue.extent = std::clamp(newValue.extent, 0, size);
    return newValue;
}

} // namespace form
