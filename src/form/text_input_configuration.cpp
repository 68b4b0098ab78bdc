/*
 * Turns a configuration into the behaviour of one editor: the filters an edit passes, the line
 * mode, the counter and what a read-only display reveals. mode() decides first and lengthVisible()
 * builds on it. The limit and the counter both ask lengthVisible(), so for the same focus flags
 * they come and go together.
 */
#include "form/text_input_configuration.h"

namespace form {

TextFormatters TextInputConfiguration::inputFormatters() const
{
    switch (valueType) {
    case miravolt_api::ValueType_Number:
    case miravolt_api::ValueType_Decimal:
    case miravolt_api::ValueType_Int32:
    case miravolt_api::ValueType_Int64:
    case miravolt_api::ValueType_Code:
    case miravolt_api::ValueType_Duration:
        return {digitsAndDotOnly()};
    case miravolt_api::ValueType_Enumeration:
        return {commaAndDashOnly()};
    default:
        return {};
    }
}

TextEditorRules::Mode TextEditorRules::mode() const
{
    if (m_configuration.isReadOnly())
        return Mode::ReadOnly;
    return m_obscure || m_singleLine ? Mode::SingleLine : Mode::MultiLine;
}

bool TextEditorRules::lengthVisible(bool hasFocus, bool hasFocusNode) const
{
    return mode() != Mode::ReadOnly && m_configuration.maxLength.value_or(0) > 0 && (hasFocus || !hasFocusNode);
}

TextFormatters TextEditorRules::formatters(bool hasFocus, bool hasFocusNode) const
{
    TextFormatters result = m_configuration.inputFormatters();
    // A true lengthVisible() implies that maxLength holds a positive value, so it can be
    // dereferenced. The limit goes last to count only what the filter kept: with a limit of 3,
    // "1a234" becomes "1234", then "123".
    if (lengthVisible(hasFocus, hasFocusNode))
        result.push_back(lengthLimit(int(*m_configuration.maxLength)));
    return result;
}

QString TextEditorRules::counterText(const QString &text, bool hasFocus, bool hasFocusNode) const
{
    if (!lengthVisible(hasFocus, hasFocusNode))
        return {};
    return QStringLiteral("%1/%2").arg(text.size()).arg(*m_configuration.maxLength);
}

QString TextEditorRules::readOnlyText(const QString &text) const
{
    // A secret must not show in clear, even where a caller made its input read-only.
    return m_obscure ? QString(text.size(), QChar(0x2022)) : text;
}

} // namespace form
