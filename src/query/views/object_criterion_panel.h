#pragma once

// The find tool's editor of one condition: the field selector, the operator drop-down and
// the value input, stacked in a column. Each part appears once the condition allows it; the
// caller reads the edited condition from the holder.

#include "query/field_criterion_holder.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace query {

class CompareOperatorDropdown;
class CriterionInput;
class ViewFieldSelector;

class ObjectCriterionPanel final : public QWidget {
    Q_OBJECT

public:
    // 15 left and right, nothing above and below.
    static const QMargins defaultInputMargin;

    ObjectCriterionPanel(FieldCriterionHolder *holder, QMargins margin = defaultInputMargin, QWidget *parent = nullptr);

    ViewFieldSelector *fieldSelector() const { return m_selector; }
    CompareOperatorDropdown *operatorDropdown() const { return m_dropdown; }
    CriterionInput *valueInput() const { return m_input; }

private:
    // Brings the parts in line with the held condition, keeping those whose configuration
    // did not change (so typing keeps its input).
    void refresh();
    QWidget *wrapped(QWidget *part);

    QPointer<FieldCriterionHolder> m_holder;
    QMargins m_margin;
    QVBoxLayout *m_column;
    // The selector's own holder, with the current condition.
    FieldCriterionHolder *m_selectorHolder;

    // What the parts were built for.
    std::optional<miravolt_api::ObjectType> m_builtType;
    ViewFieldPtr m_builtField;
    bool m_inputShown = false;

    ViewFieldSelector *m_selector = nullptr;
    QWidget *m_selectorPart = nullptr;
    CompareOperatorDropdown *m_dropdown = nullptr;
    QWidget *m_dropdownPart = nullptr;
    CriterionInput *m_input = nullptr;
    QWidget *m_inputPart = nullptr;
};

} // namespace query
