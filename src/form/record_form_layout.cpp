/*
 * Decides how a record form is arranged and how its labels and inputs look, without making a
 * widget or keeping state: each answer is worked out from the arguments alone. The layout half
 * turns a width into a column count, sorts the flat item list into runs by group name, and decides
 * which headers, fields, margins and buttons appear. The other half maps a value type to an input
 * and reads a field's metadata and current change for its label's text, colour and highlight.
 * Hiding and spacing depend on each other, since the bottom margin skips the fields and blank
 * headers that are not shown.
 */
#include "form/record_form_layout.h"

#include "meta/metadata/bad_attribute.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/object_attribute.h"
#include "meta/records/change.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace form {

namespace {

// True for an empty string too, as all_of holds over no characters. The unsigned char parameter
// matters: isspace is undefined for the negative values a plain char can hold in UTF-8 text.
bool blank(const std::string &text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

// Null when the field has no such object or it is of another type. The pointer is borrowed, so use
// it only while the field lives.
const miravolt_api::AttributeSetField *attributeSetField(const meta::Field &field)
{
    return dynamic_cast<const miravolt_api::AttributeSetField *>(field.attributeSetField().get());
}

} // namespace

int RecordFormLayout::columnCount(double width, bool compactView)
{
    // The second column starts at 800 wide, or at 1000 in the compact view: 799 gives floor(1.99)
    // = 1 and 800 gives 2. The clamp keeps one column at width 0 and stops at two however wide the
    // form is.
    const int count = static_cast<int>(std::floor(width / (compactView ? 500.0 : 400.0)));
    return std::clamp(count, 1, 2);
}

bool RecordFormLayout::isFullWidthField(const record::FormFieldData &field)
{
    const auto attribute = field.field().objectAttribute();
    if (!attribute || !attribute->metadata().inputType)
        return false;
    return attribute->metadata().inputType->find("multiline") != std::string::npos;
}

// Returns positions in `items`, grouped by header name in order of first appearance. Headers that
// repeat a name share one run: A, x, B, y, A, z gives {0, 1, 4, 5} and {2, 3}. Items ahead of the
// first header go under the empty name.
std::vector<std::vector<std::size_t>> RecordFormLayout::runs(const std::vector<record::FormItemData> &items)
{
    std::vector<std::vector<std::size_t>> runs;
    std::map<std::string, std::size_t> byName;
    std::string current;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (const auto *header = std::get_if<record::FormHeaderData>(&items[i]))
            current = header->name;
        // Stores the index the new run is about to get, so the emplace_back below must follow at
        // once. An index stays good when the outer vector grows.
        auto [at, fresh] = byName.try_emplace(current, runs.size());
        if (fresh)
            runs.emplace_back();
        runs[at->second].push_back(i);
    }
    return runs;
}

bool RecordFormLayout::shouldHideGroupHeaderView(const record::FormHeaderData &header, miravolt_api::ObjectType type,
                                                 const FormSessionFacts &facts)
{
    if (header.name == " ")
        return true;
    return type == miravolt_api::ObjectType_StandardInspection && facts.serverAtLeast("4.4.3") &&
           header.name == "Standard Inspection Details";
}

bool RecordFormLayout::hidesField(const record::FormFieldData &field, const RecordFormRules &rules,
                                  const FormSessionFacts &facts)
{
    return facts.userIsContractor && !rules.isActionAssignedToContractor() &&
           field.field().attribute()->path() == "ActualCost";
}

// True when no shown field follows the header before the next named header or the end of the
// items, so a group with only hidden fields counts as empty.
bool RecordFormLayout::shouldAddBottomMarginForGroup(const std::vector<record::FormItemData> &items,
                                                     std::size_t position, const RecordFormRules &rules,
                                                     const FormSessionFacts &facts)
{
    for (std::size_t i = position + 1; i < items.size(); ++i) {
        if (const auto *header = std::get_if<record::FormHeaderData>(&items[i])) {
            if (header->name != " ")
                break;
            // A header named by a single space is not drawn, so the fields after it still appear
            // under this group and the scan goes on.
            continue;
        }
        if (const auto *field = std::get_if<record::FormFieldData>(&items[i])) {
            if (!hidesField(*field, rules, facts))
                return false;
        }
    }
    return true;
}

bool RecordFormLayout::showsControlButtons(const std::vector<record::FormItemData> &items)
{
    return std::any_of(items.begin(), items.end(), [](const record::FormItemData &item) {
        const auto *header = std::get_if<record::FormHeaderData>(&item);
        return header && !blank(header->name);
    });
}

std::vector<QString> RecordFormLayout::controlButtons(const std::optional<std::string> &tabID)
{
    std::vector<QString> labels{QStringLiteral("Refresh")};
    // An absent tab ID never equals the wrapped string, so it needs no check of its own.
    if (tabID == std::optional<std::string>("form_configuration"))
        labels.push_back(QStringLiteral("Preview Form"));
    labels.push_back(QStringLiteral("Expand All"));
    labels.push_back(QStringLiteral("Collapse All"));
    return labels;
}

QString RecordFormLayout::getFormHeaderName(miravolt_api::ObjectType type)
{
    return type == miravolt_api::ObjectType_StandardDefect ? QStringLiteral("Defect") : QStringLiteral("Action");
}

QString RecordFormLayout::previewTitle(miravolt_api::ObjectType type)
{
    return QStringLiteral("Preview ") + getFormHeaderName(type) + QStringLiteral(" Form");
}

bool RecordFormLayout::excludePadding(const meta::RecordKey &key) { return key.typeParameter() == "reports"; }

bool RecordFormLayout::forcedReadOnly(const RecordFormInputs &inputs, const RecordFormRules &rules)
{
    return inputs.isPreviewDialog || (rules.isActionRecord() && !rules.canUserEditAction());
}

RecordInputChoice selectRecordInput(miravolt_api::ValueType type)
{
    switch (type) {
    case miravolt_api::ValueType_Date:
        return {RecordInputKind::Date, false};
    case miravolt_api::ValueType_DateTime:
        return {RecordInputKind::DateTime, false};
    case miravolt_api::ValueType_Boolean:
        return {RecordInputKind::Boolean, false};
    case miravolt_api::ValueType_Code:
        return {RecordInputKind::Code, true};
    case miravolt_api::ValueType_CodeList:
        return {RecordInputKind::CodeList, true};
    case miravolt_api::ValueType_Enumeration:
        return {RecordInputKind::Enumeration, false};
    case miravolt_api::ValueType_Hierarchy:
        return {RecordInputKind::Hierarchy, true};
    case miravolt_api::ValueType_ObjectKey:
        return {RecordInputKind::ObjectKey, true};
    case miravolt_api::ValueType_Style:
        return {RecordInputKind::Style, false};
    // Value types without a case of their own are edited as text.
    default:
        return {RecordInputKind::Text, true};
    }
}

bool RecordLabelRules::hasNoLabel(const meta::Field &field)
{
    const auto attribute = field.formAttribute();
    return attribute && attribute->path() == "AssetValuationTransactions";
}

bool RecordLabelRules::isBad(const meta::Field &field)
{
    return dynamic_cast<const meta::BadAttribute *>(field.attribute().get()) != nullptr;
}

// The caption wins whenever there is a form attribute, even an empty one. Otherwise the label
// shows the bad attribute's message, or "<error: missing label>" when there is none.
QString RecordLabelRules::text(const meta::Field &field)
{
    if (const auto attribute = field.formAttribute())
        return QString::fromStdString(attribute->caption());
    const auto *bad = dynamic_cast<const meta::BadAttribute *>(field.attribute().get());
    const std::string reason = bad && !bad->message().empty() ? bad->message() : "missing label";
    return QString::fromStdString("<error: " + reason + ">");
}

// True only while a required field still lacks its value, so the mark goes once one is set. A
// value that cannot be read counts as not missing.
bool RecordLabelRules::required(const meta::FieldState &state)
{
    const auto attribute = state.field().objectAttribute();
    if (!attribute || !attribute->metadata().required)
        return false;
    try {
        const meta::ValuePtr value = state.currentValue();
        return !value || value->isUnset();
    } catch (const std::exception &) {
        return false;
    }
}

QString RecordLabelRules::toolTip(const meta::Field &field)
{
    const auto attribute = field.objectAttribute();
    return attribute ? QString::fromStdString(attribute->path()) : QString();
}

std::optional<QString> RecordLabelRules::helpText(const meta::Field &field)
{
    const auto *setField = attributeSetField(field);
    if (!setField || !setField->has_notes() || setField->notes().value().empty())
        return std::nullopt;
    return QString::fromStdString(setField->notes().value());
}

QString RecordLabelRules::hoverText(const meta::Field &field)
{
    const auto *setField = attributeSetField(field);
    return setField ? QString::fromStdString(formatUserFieldLabel(setField->fieldname())) : QString();
}

// On unless the form attribute turns it off; a field without a form attribute keeps it.
bool RecordLabelRules::showsChangeIndicator(const meta::Field &field)
{
    const auto attribute = field.formAttribute();
    return !(attribute && attribute->disableChangeIndicator());
}

RecordLabelRules::Colour RecordLabelRules::colour(const meta::FieldState &state, bool showsChangeIndicator)
{
    if (state.readOnly())
        return Colour::ReadOnly;
    // The change is read only when the indicator is off, since it cannot affect the colour
    // otherwise.
    return colour(false, !showsChangeIndicator && state.change()->type() != meta::ChangeType::none,
                  showsChangeIndicator);
}

RecordLabelRules::Colour RecordLabelRules::colour(bool readOnly, bool changed, bool showsChangeIndicator)
{
    if (readOnly)
        return Colour::ReadOnly;
    if (!showsChangeIndicator && changed)
        return Colour::Accent;
    return Colour::Default;
}

bool RecordLabelRules::highlighted(const meta::FieldState &state, bool showsChangeIndicator)
{
    return highlighted(state.change()->type() != meta::ChangeType::none, showsChangeIndicator);
}

// Complements Accent: a changed, editable field is highlighted when it shows the indicator and
// gets the accent colour when it does not, never both. Read-only plays no part here.
bool RecordLabelRules::highlighted(bool changed, bool showsChangeIndicator) { return showsChangeIndicator && changed; }

} // namespace form
