/*
 * Gathers a field state and the caller's flags into one set of plain inputs, from which the fill,
 * frame, arrow and long-press answers are worked out on demand. `of` copies what it reads, so the
 * rules hold no pointer to the field state and show later changes only once built again.
 */
#include "form/compact_form_field_item_rules.h"

#include "meta/metadata/object_attribute.h"
#include "meta/records/field_state.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"

namespace form {

CompactFormFieldItemRules CompactFormFieldItemRules::of(const meta::FieldState *fieldState, Flags flags)
{
    Inputs inputs{.highlighted = flags.highlighted,
                  .readOnly = flags.readOnly,
                  .hideDecoration = flags.hideDecoration,
                  .showDropDownArrow = flags.showDropDownArrow};
    if (fieldState) {
        inputs.hasFieldState = true;
        inputs.fieldStateReadOnly = fieldState->readOnly();
        inputs.valueType = fieldState->field().valueType();
        // Without an attribute the path stays unset, so the path exceptions below don't apply.
        if (const auto attribute = fieldState->field().objectAttribute())
            inputs.fieldPath = attribute->path();
    }
    return CompactFormFieldItemRules(std::move(inputs));
}

CompactFormFieldItemRules::Background CompactFormFieldItemRules::background() const
{
    // Highlight wins: a field both highlighted and read-only gets the highlighted fill.
    if (m_in.highlighted)
        return Background::Highlighted;
    return m_in.readOnly ? Background::ReadOnly : Background::None;
}

bool CompactFormFieldItemRules::isDropDownInput() const
{
    if (!m_in.valueType)
        return false;
    switch (*m_in.valueType) {
    case miravolt_api::ValueType_Hierarchy:
    case miravolt_api::ValueType_ObjectKey:
        return true;
    case miravolt_api::ValueType_CodeList:
        // An unset path differs from both names, so such a code list counts as a drop-down.
        return m_in.fieldPath != "CMPPCActioningOfficer" && m_in.fieldPath != "CMPPCCompleteList";
    default:
        return false;
    }
}

bool CompactFormFieldItemRules::shouldHideBoxDecoration() const
{
    // Tested before the value type: a Date field whose path contains "ActualQuantity" keeps its
    // frame.
    if (m_in.fieldPath && (m_in.fieldPath->find("EstQuantity") != std::string::npos ||
                           m_in.fieldPath->find("ActualQuantity") != std::string::npos))
        return false;
    // With a field state the flag is ignored here and the value type decides; `bareInput` still
    // heeds it.
    if (!m_in.hasFieldState && m_in.hideDecoration)
        return true;
    if (!m_in.valueType)
        return false;
    switch (*m_in.valueType) {
    case miravolt_api::ValueType_Boolean:
    case miravolt_api::ValueType_Date:
    case miravolt_api::ValueType_DateTime:
    case miravolt_api::ValueType_Code:
        return true;
    default:
        return false;
    }
}

std::optional<std::string> CompactFormFieldItemRules::longPressText() const
{
    if (!m_in.fieldPath || m_in.fieldPath->empty())
        return std::nullopt;
    return m_in.fieldPath;
}

bool compactViewEnabled() { return meta::getSetting(&meta::showCompactView).value_or(false); }

} // namespace form
