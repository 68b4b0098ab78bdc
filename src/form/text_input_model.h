#pragma once

#include "form/text_editing_controller.h"
#include "form/text_input_configuration.h"
#include "meta/values/value.h"

#include <QObject>

#include <functional>
#include <optional>

namespace meta {
class FieldState;
}

namespace form {

// The rules of the text input of a record field: the text it shows, its caret, and the
// typed values it writes into the field state (or hands to a change callback). Currency
// fields read their text as a number and are formatted ("1,234.50") when first shown and
// whenever the editor loses focus.
class TextInputModel final : public QObject {
    Q_OBJECT
public:
    using ChangeCallback = std::function<void(meta::ValuePtr)>;

    // The field state belongs to the caller and outlives the model. Creating the model is
    // the input's first showing: it fills and formats the text, then starts listening.
    explicit TextInputModel(meta::FieldState &fieldState, std::optional<QString> suffix = std::nullopt,
                            ChangeCallback onChanged = {}, QObject *parent = nullptr);
    ~TextInputModel() override;

    TextEditingController &controller() { return m_controller; }
    const TextEditingController &controller() const { return m_controller; }
    TextInputConfiguration configuration() const;
    bool isCurrencyField() const { return m_currency; }

    // The editor lost focus: a currency text is formatted again.
    void focusLost();

    // "1234.5" → "1,234.50", "-1234.5" → "-1,234.50".
    static QString formatCurrency(double value);
    // Matches the currency shape ("1,234.50", "1234.50").
    static bool isFormattedValue(const QString &text);
    // Both parse once commas are removed and agree at two decimal places.
    static bool areCurrencyValuesEqual(const QString &a, const QString &b);

private:
    meta::LooseValue textValue(const QString &text) const;
    void formatTextValue();
    void onTextChanged();
    void onFieldChanged();

    meta::FieldState &m_fieldState;
    std::optional<QString> m_suffix;
    ChangeCallback m_onChanged;
    bool m_currency = false;
    // Set while the text follows a change of the field, which is no edit to write back.
    bool m_following = false;
    meta::ValuePtr m_lastCurrentValue;
    // The value and the text the last notice found agreeing.
    meta::ValuePtr m_agreedValue;
    QString m_agreedText;
    TextEditingController m_controller;
    int m_fieldListener = -1;
};

} // namespace form
