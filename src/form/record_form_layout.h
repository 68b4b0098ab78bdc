#pragma once

// How a record form lays out its visible items: columns, the runs of the multi-column
// layout, which rows are empty or read-only, the header margins, the control buttons and
// the preview title; the choice of a field's input and the rules of its label. Widget-free.

#include "form/record_form_rules.h"
#include "meta/keys/record_key.h"
#include "meta/records/field_state.h"
#include "record/form_items.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace form {

struct RecordFormLayout {
    // The columns of a group body `width` wide: width / 500 (compact view) or / 400, rounded
    // down, between 1 and 2.
    static int columnCount(double width, bool compactView);
    // The field's object attribute has an input type containing "multiline".
    static bool isFullWidthField(const record::FormFieldData &field);
    // The runs of the multi-column layout: the items kept under the name of the last header
    // met (the empty name before the first), in order of first appearance. A run that does
    // not start with a header shows nothing.
    static std::vector<std::vector<std::size_t>> runs(const std::vector<record::FormItemData> &items);
    // A single blank name, or "Standard Inspection Details" on a standard inspection from 4.4.3.
    static bool shouldHideGroupHeaderView(const record::FormHeaderData &header, miravolt_api::ObjectType type,
                                          const FormSessionFacts &facts);
    // A contractor user not assigned to the action sees no "ActualCost" row.
    static bool hidesField(const record::FormFieldData &field, const RecordFormRules &rules,
                           const FormSessionFacts &facts);
    // Whether the header at `position` keeps the wider margin: no shown field before the next
    // named header.
    static bool shouldAddBottomMarginForGroup(const std::vector<record::FormItemData> &items, std::size_t position,
                                              const RecordFormRules &rules, const FormSessionFacts &facts);
    // At least one header's name is not blank.
    static bool showsControlButtons(const std::vector<record::FormItemData> &items);
    // "Refresh", "Preview Form" (only on the "form_configuration" tab), "Expand All", "Collapse All".
    static std::vector<QString> controlButtons(const std::optional<std::string> &tabID);
    // "Defect" for a standard defect, "Action" otherwise.
    static QString getFormHeaderName(miravolt_api::ObjectType type);
    static QString previewTitle(miravolt_api::ObjectType type);
    // The record key's type parameter is "reports".
    static bool excludePadding(const meta::RecordKey &key);
    // A field row is forced read-only in a preview, or on an action the user may not edit.
    static bool forcedReadOnly(const RecordFormInputs &inputs, const RecordFormRules &rules);
};

// The input a field's value type selects, and whether it takes the row's focus.
enum class RecordInputKind {
    Date, DateTime, Boolean, Code, CodeList, Enumeration, Hierarchy, ObjectKey, Style, Text
};
struct RecordInputChoice {
    RecordInputKind kind;
    bool takesFocus;
};
RecordInputChoice selectRecordInput(miravolt_api::ValueType type);

// The label of a field row.
struct RecordLabelRules {
    enum class Colour { Default, ReadOnly, Accent };

    // No label at all: the valuation transactions table.
    static bool hasNoLabel(const meta::Field &field);
    // The form attribute's caption, else "<error: reason>" ("<error: missing label>").
    static QString text(const meta::Field &field);
    static bool isBad(const meta::Field &field);
    static bool required(const meta::FieldState &state);
    // The object attribute's path.
    static QString toolTip(const meta::Field &field);
    // The attribute-set field's "Notes" when not empty.
    static std::optional<QString> helpText(const meta::Field &field);
    // formatUserFieldLabel of the attribute-set field's "FieldName"; "" for other fields.
    static QString hoverText(const meta::Field &field);
    // False only for a form attribute that sets "disable_change_indicator".
    static bool showsChangeIndicator(const meta::Field &field);
    static Colour colour(const meta::FieldState &state, bool showsChangeIndicator);
    // The same, of what the field state answers (`changed`: the field has a pending change).
    static Colour colour(bool readOnly, bool changed, bool showsChangeIndicator);
    // The row is highlighted: it shows the change marker and has a pending change.
    static bool highlighted(const meta::FieldState &state, bool showsChangeIndicator);
    static bool highlighted(bool changed, bool showsChangeIndicator);
};

} // namespace form
