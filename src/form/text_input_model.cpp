/*
 * Keeps an editor's text and a record field's value in step, in both directions. An edit reaches
 * onTextChanged(), is read as a typed value and goes to the callback or the field state. A notice
 * from the field reaches onFieldChanged(), which replaces the text only when it no longer reads
 * back as the current value; m_following keeps that replacement from counting as an edit. Currency
 * text also passes through formatTextValue(), at construction and on loss of focus.
 */
#include "form/text_input_model.h"

#include "form/field_write.h"
#include "meta/metadata/object_attribute.h"
#include "meta/records/field_state.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <typeinfo>

namespace form {

namespace {

bool currencyDataType(const meta::FieldState &fieldState)
{
    const auto attribute = fieldState.field().objectAttribute();
    if (!attribute || !attribute->metadata().dataType)
        return false;
    // A substring match in any case, so a data type such as "CurrencyAmount" counts too.
    return QString::fromStdString(*attribute->metadata().dataType).toLower().contains(QLatin1String("currency"));
}

std::optional<double> parseNumber(QString text)
{
    // Commas go wherever they stand, so "1,234.50" reads as 1234.5 and "1,2" as 12. Empty text
    // does not parse and gives no number.
    text.remove(QLatin1Char(','));
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// The unit of an attribute-set field: the code description of its dimension value.
std::optional<QString> dimensionSuffix(const meta::Field &field)
{
    const auto *setField = dynamic_cast<const miravolt_api::AttributeSetField *>(field.attributeSetField().get());
    if (!setField || !setField->has_dimensionvalue())
        return std::nullopt;
    return QString::fromStdString(setField->dimensionvalue().codedescription());
}

} // namespace

TextInputModel::TextInputModel(meta::FieldState &fieldState, std::optional<QString> suffix, ChangeCallback onChanged,
                               QObject *parent)
    : QObject(parent), m_fieldState(fieldState), m_suffix(std::move(suffix)), m_onChanged(std::move(onChanged)),
      m_currency(currencyDataType(fieldState))
{
    // The order matters: formatTextValue() compares with m_lastCurrentValue, and the controller is
    // connected only once its text is filled and formatted, so that showing a field does not write
    // to it.
    m_lastCurrentValue = m_fieldState.getCurrentValue();
    m_controller.setText(QString::fromStdString(m_lastCurrentValue->formattedValue()));
    formatTextValue();
    connect(&m_controller, &TextEditingController::changed, this, &TextInputModel::onTextChanged);
    m_fieldListener = m_fieldState.addListener([this] { onFieldChanged(); });
}

// The field state outlives the model and its listener captures this model, so a notice after
// destruction would call into freed memory if the listener stayed.
TextInputModel::~TextInputModel() { m_fieldState.removeListener(m_fieldListener); }

TextInputConfiguration TextInputModel::configuration() const
{
    TextInputConfiguration configuration;
    configuration.valueType = m_fieldState.field().valueType();
    configuration.attributes = meta::ValueAttributes{.readOnly = m_fieldState.readOnly(), .required = false};
    if (const auto attribute = m_fieldState.field().objectAttribute()) {
        configuration.maxLength = attribute->metadata().length;
        if (attribute->metadata().inputType)
            configuration.inputType = QString::fromStdString(*attribute->metadata().inputType);
    }
    // The caller's suffix wins whenever one was given, even an empty one: the test is on the
    // optional, not on its text.
    configuration.suffix = m_suffix ? m_suffix : dimensionSuffix(m_fieldState.field());
    if (m_currency)
        configuration.prefixIcon = QStringLiteral("attach_money_sharp");
    return configuration;
}

QString TextInputModel::formatCurrency(double value)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(value, 'f', 2);
}

bool TextInputModel::isFormattedValue(const QString &text)
{
    // Both alternatives demand two decimals and allow no sign: "1,234.50" and "1234.50" match,
    // while "1234", "1,234.5" and "-1.00" do not.
    static const QRegularExpression shape(QStringLiteral("^\\d{1,3}(,\\d{3})*(\\.\\d{2})$|^\\d+(\\.\\d{2})$"));
    return shape.match(text).hasMatch();
}

bool TextInputModel::areCurrencyValuesEqual(const QString &a, const QString &b)
{
    const auto first = parseNumber(a);
    const auto second = parseNumber(b);
    return first && second && QString::number(*first, 'f', 2) == QString::number(*second, 'f', 2);
}

meta::LooseValue TextInputModel::textValue(const QString &text) const
{
    if (!m_currency)
        return text.toStdString();
    if (const auto number = parseNumber(text))
        return *number;
    // Currency text that is no number, empty text included, gives an empty payload instead of the
    // raw string.
    return std::monostate();
}

void TextInputModel::formatTextValue()
{
    if (!m_currency)
        return;
    const QString trimmed = m_controller.text().trimmed();
    if (trimmed.isEmpty()) {
        m_controller.clear();
        return;
    }
    if (isFormattedValue(trimmed) &&
        areCurrencyValuesEqual(trimmed, QString::fromStdString(m_lastCurrentValue->formattedValue())))
        return;
    const auto number = parseNumber(trimmed);
    if (!number)
        return;
    const QString formatted = formatCurrency(*number);
    // The caret shifts by the change in length and so keeps its distance from the end: in "1234.5"
    // a caret at 4 moves to 6 in "1,234.50". The clamp matters when the text shrinks: "1.239"
    // becomes "1.24", and a caret at 0 would land at -1.
    const int caret = std::clamp(m_controller.caret() + int(formatted.size() - trimmed.size()), 0, int(formatted.size()));
    m_controller.setValue(EditedText::withCaret(formatted, caret));
}

void TextInputModel::focusLost() { formatTextValue(); }

void TextInputModel::onTextChanged()
{
    if (m_following || m_fieldState.hidden())
        return;
    const meta::ValuePtr current = m_fieldState.getCurrentValue();
    const meta::ValuePtr value = current->coerceOrNull(textValue(m_controller.text()));
    // Text that differs only in form writes nothing: "1234.5" and "1,234.50" both read as 1234.5.
    if (current->equalsValue(value->loosePayload()))
        return;
    // A callback takes the place of the write: the field state is then left for its receiver to
    // update.
    if (m_onChanged) {
        m_onChanged(value);
        return;
    }
    writeField(m_fieldState, value);
}

void TextInputModel::onFieldChanged()
{
    if (m_fieldState.hidden())
        return;
    // The value read once: the text's value is coerced to the current value's type.
    const meta::ValuePtr current = m_fieldState.getCurrentValue();
    // Most notices change another field: the same value (an unset one made anew) beside the
    // same text agrees as it did at the last notice, without coercing the text again.
    const bool sameValue = current == m_agreedValue ||
                           (m_agreedValue && current->isUnset() && m_agreedValue->isUnset() &&
                            typeid(*current) == typeid(*m_agreedValue));
    if (sameValue && m_controller.text() == m_agreedText)
        return;
    if (!current->equalsValue(current->coerceOrNull(textValue(m_controller.text()))->loosePayload())) {
        // A value whose text does not read back as it (a whole message) would otherwise be
        // written over with the unset value.
        m_following = true;
        m_controller.setText(QString::fromStdString(current->formattedValue()));
        m_following = false;
    }
    // Recorded whether or not the text was replaced. The text is kept beside the value because an
    // edit since the last notice must bring back the full comparison.
    m_agreedValue = current;
    m_agreedText = m_controller.text();
}

} // namespace form

#include "moc_text_input_model.cpp"
