/*
 * Offers the server's compare operators in a combo box and reports the user's choice through a
 * callback. The constructor starts load(), which waits for the description and hands it to fill();
 * until then the box is empty. m_filling is set while code changes the items or the selection, and
 * chosen() ignores what arrives meanwhile.
 */
#include "query/views/compare_operator_dropdown.h"

#include "query/compare_operator_enumeration.h"

#include <QPointer>

namespace query {

CompareOperatorDropdown::CompareOperatorDropdown(Callback onChanged, miravolt_api::CompareOperator current,
                                                 miravolt_api::ValueType valueType, OperatorMode mode, QWidget *parent)
    : QComboBox(parent), m_onChanged(std::move(onChanged)), m_current(current), m_valueType(valueType), m_mode(mode)
{
    setObjectName(QStringLiteral("compareOperatorDropdown"));
    setPlaceholderText(operatorHint);
    connect(this, &QComboBox::activated, this, &CompareOperatorDropdown::chosen);
    load();
}

QCoro::Task<void> CompareOperatorDropdown::load()
{
    // The box can be destroyed during the wait; the guarded pointer then turns null and no member
    // is touched.
    QPointer<CompareOperatorDropdown> self(this);
    const auto state = co_await compareOperatorEnumeration().stateWithValue();
    if (!self || !state->value())
        co_return;
    self->fill(*state->value());
}

void CompareOperatorDropdown::fill(const miravolt_api::Enumeration &enumeration)
{
    std::vector<int> described;
    for (const miravolt_api::EnumerationItem &item : enumeration.values())
        described.push_back(item.value());
    m_offered = offeredOperators(described, m_valueType, m_mode);
    m_filling = true;
    clear();
    for (const miravolt_api::EnumerationItem &item : enumeration.values()) {
        if (std::find(m_offered.begin(), m_offered.end(), item.value()) != m_offered.end())
            addItem(enumerationItemLabel(item), item.value());
    }
    // An operator that is not offered gives index -1, which shows the placeholder while m_current
    // keeps its value.
    setCurrentIndex(findData(int(m_current)));
    m_filling = false;
    Q_EMIT loaded();
}

void CompareOperatorDropdown::setCurrentOperator(miravolt_api::CompareOperator current)
{
    // Stored first, so a call made before loading still takes effect when fill() selects
    // m_current.
    m_current = current;
    m_filling = true;
    setCurrentIndex(findData(int(current)));
    m_filling = false;
}

void CompareOperatorDropdown::chosen(int index)
{
    if (m_filling)
        return;
    const QVariant number = itemData(index);
    // An item without data passes no number, and chosenOperator settles the operator with the
    // value type's help.
    const miravolt_api::CompareOperator op =
        chosenOperator(number.isValid() ? std::optional<int>(number.toInt()) : std::nullopt, m_valueType);
    m_current = op;
    if (m_onChanged)
        m_onChanged(op);
}

} // namespace query

#include "moc_compare_operator_dropdown.cpp"
