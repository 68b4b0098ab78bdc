#pragma once

#include "form/text_formatters.h"
#include "meta/values/value_attributes.h"
#include "miravolt_software/api_v4/enums.pb.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace form {

// What one text editor edits and how: the value type (which chooses the formatters), the
// value's read-only flag, the length limit, the unit behind the text and the icon before it.
struct TextInputConfiguration {
    miravolt_api::ValueType valueType = miravolt_api::ValueType_String;
    std::optional<meta::ValueAttributes> attributes;
    std::optional<std::int64_t> maxLength;
    // The metadata's input type ("multiline" and the like); the editor does not read it.
    std::optional<QString> inputType;
    std::optional<QString> suffix;
    // The name of the icon shown before the text.
    std::optional<QString> prefixIcon;

    bool isReadOnly() const { return attributes && attributes->readOnly; }
    // digitsAndDotOnly for numbers, decimals, integers, codes and durations; commaAndDashOnly
    // for enumerations; none for the others.
    TextFormatters inputFormatters() const;
};

// The display rules of the one text editor every text-like input draws.
class TextEditorRules {
public:
    enum class Mode { ReadOnly, SingleLine, MultiLine };

    TextEditorRules(TextInputConfiguration configuration, bool obscure = false, bool singleLine = false)
        : m_configuration(std::move(configuration)), m_obscure(obscure), m_singleLine(singleLine)
    {
    }

    const TextInputConfiguration &configuration() const { return m_configuration; }
    Mode mode() const;
    bool obscure() const { return m_obscure; }
    int minimumLines() const { return 1; }
    int maximumLines() const { return mode() == Mode::MultiLine ? 20 : 1; }
    // A field whose type could not be told shows its text in red.
    bool unknownType() const { return m_configuration.valueType == miravolt_api::ValueType_Unknown; }
    // The limit and the counter: only for an editable input with a positive maximum length
    // while the editor has focus (or when it has no focus of its own to tell).
    bool lengthVisible(bool hasFocus, bool hasFocusNode = true) const;
    // The formatters in force, with the length limit while it is visible.
    TextFormatters formatters(bool hasFocus, bool hasFocusNode = true) const;
    // "n/max", or "" while the counter is hidden.
    QString counterText(const QString &text, bool hasFocus, bool hasFocusNode = true) const;
    // The text a read-only display shows: obscured text stays masked there too.
    QString readOnlyText(const QString &text) const;

private:
    TextInputConfiguration m_configuration;
    bool m_obscure;
    bool m_singleLine;
};

} // namespace form
