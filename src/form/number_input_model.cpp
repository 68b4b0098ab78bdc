/*
 * Filters typed text and arrow presses before they reach the owner: a read-only model or an empty
 * callback drops them, and m_number stays as it was.
 */
#include "form/number_input_model.h"

#include <QRegularExpression>

namespace form {

std::optional<int> NumberInputModel::parseInteger(const QString &text)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?\\d+$"));
    const QString trimmed = text.trimmed();
    if (!integer.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The pattern sets no length limit, so toInt still has to refuse overflow: "2147483648"
    // matches but gives no value.
    const int value = trimmed.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

void NumberInputModel::textChanged(const QString &text) const
{
    if (m_readOnly)
        return;
    // Tests the untrimmed text: "" is reported as emptied, while a lone space goes on to
    // parseInteger, which rejects it, and nothing is reported.
    if (text.isEmpty()) {
        if (m_callbacks.onDecrement)
            m_callbacks.onDecrement(true);
        return;
    }
    if (const auto value = parseInteger(text); value && m_callbacks.onChanged)
        m_callbacks.onChanged(*value);
}

void NumberInputModel::up() const
{
    if (!m_readOnly && m_callbacks.onIncrement)
        m_callbacks.onIncrement();
}

void NumberInputModel::down() const
{
    if (!m_readOnly && m_callbacks.onDecrement)
        m_callbacks.onDecrement(false);
}

} // namespace form
