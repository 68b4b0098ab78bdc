#pragma once

// The operators of a value type, as the server describes them, in one drop-down. Which
// operators it offers depends on where it stands (OperatorMode); it shows nothing until the
// description has loaded.

#include "query/criterion_rules.h"

#include <QComboBox>

#include <functional>

namespace query {

class CompareOperatorDropdown final : public QComboBox {
    Q_OBJECT

public:
    using Callback = std::function<void(miravolt_api::CompareOperator)>;

    CompareOperatorDropdown(Callback onChanged, miravolt_api::CompareOperator current,
                            miravolt_api::ValueType valueType, OperatorMode mode, QWidget *parent = nullptr);

    // The operators offered, in the description's order; empty until it has loaded.
    const std::vector<miravolt_api::CompareOperator> &offered() const { return m_offered; }
    void setCurrentOperator(miravolt_api::CompareOperator current);

    static miravolt_api::CompareOperator getDefault(miravolt_api::ValueType valueType)
    {
        return defaultOperator(valueType);
    }

Q_SIGNALS:
    // The description has loaded and the items are shown.
    void loaded();

private:
    QCoro::Task<void> load();
    void fill(const miravolt_api::Enumeration &enumeration);
    void chosen(int index);

    Callback m_onChanged;
    miravolt_api::CompareOperator m_current;
    miravolt_api::ValueType m_valueType;
    OperatorMode m_mode;
    std::vector<miravolt_api::CompareOperator> m_offered;
    bool m_filling = false;
};

} // namespace query
