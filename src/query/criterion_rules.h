#pragma once

// The rules of the condition editors, kept apart from the widgets that show them: the
// operators offered per value type and editor, the choice of value input, the text input's
// parse and format tables, the code list and hierarchy choices, the boolean items and the
// date values the date input reports.

#include "query/field_criterion_model_state.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace query {

// Where an operator drop-down stands: the find tool's panel, a list filter bar, the filter
// builder.
enum class OperatorMode { FindTool, ListFilterBar, FilterBuilder };

// Whether the drop-down of `mode` offers `op` for `valueType`.
bool isOperatorOffered(miravolt_api::CompareOperator op, miravolt_api::ValueType valueType, OperatorMode mode);
// The operators of the server's description (in its order) that the drop-down offers.
std::vector<miravolt_api::CompareOperator> offeredOperators(const std::vector<int> &described,
                                                            miravolt_api::ValueType valueType, OperatorMode mode);
// The first operator of the find-tool set of `valueType`; None when that set is empty.
miravolt_api::CompareOperator defaultOperator(miravolt_api::ValueType valueType);
// The operator of a chosen entry's number; the default for no entry or an unknown number.
miravolt_api::CompareOperator chosenOperator(std::optional<int> number, miravolt_api::ValueType valueType);

enum class ValueInputKind { Hierarchy, Text, Code, Date, DateTime, Boolean, Unknown };
ValueInputKind chooseValueInput(const FieldCriterionModelState &state);
// "unknown data type ValueType_GeographyData"
QString unknownDataTypeText(miravolt_api::ValueType valueType);

// The value an input edits: the start value for index 0, the end value above.
const AnyValuePtr &editedValue(const FieldCriterionModelState &state, int valueIndex);

// The text input's first text for `value` of `valueType`.
QString initialText(miravolt_api::ValueType valueType, const miravolt_api::AnyValue &value);
// The text put back after the condition changed, while the input is empty.
QString refreshedText(miravolt_api::ValueType valueType, const miravolt_api::AnyValue &value);
// What typing `text` does to `held`: the value to report when the text parses into one that
// differs from `held`; for Int32, Int64, Number and Decimal a text that does not parse
// clears that member of `held` in place (not reported).
std::optional<miravolt_api::AnyValue> parseText(miravolt_api::ValueType valueType, const QString &text,
                                                miravolt_api::AnyValue &held);

// The code list of a code field: by its id when the field names one (CodeFieldID of 1 or
// more, else CodeFieldName read as a number), else by name (the code field name, or the
// attribute's path when that is empty).
struct CodeListChoice {
    std::optional<int> codeListId;
    std::string codeListName;
};
CodeListChoice codeListChoice(const miravolt_api::ViewField &viewField);
// The value a chosen code reports; no code is 0.
miravolt_api::AnyValue codeValue(std::optional<int> code);

// The root of a hierarchy field's picker: (Hierarchy, -CodeFieldID) for a user-defined
// hierarchy, else the type's root key; none without a field.
std::optional<miravolt_api::ObjectKey> hierarchyRootKey(const ViewFieldPtr &viewField);
// The key shown: the value's object key, else its hierarchy key with an id of 1 or more,
// else the root.
std::optional<miravolt_api::ObjectKey> hierarchyCurrentKey(const miravolt_api::AnyValue &value,
                                                           const std::optional<miravolt_api::ObjectKey> &root);
// "Asset Selector", "Asset type Selector".
QString hierarchyCaption(const miravolt_api::ObjectKey &root);
// Whether the input clears the cached tree of a user-defined hierarchy root.
bool clearsCachedHierarchy(const miravolt_api::ObjectKey &root);

// The boolean input's items ("true", "false"), their labels, the current one and its hint.
struct BooleanItem {
    QString item;
    QString label;
};
const std::vector<BooleanItem> &booleanItems();
QString currentBooleanItem(const miravolt_api::AnyValue &value);
inline const QString booleanHint = QStringLiteral("Select Criterion Value");
inline const QString operatorHint = QStringLiteral("Select an operator");

// The date shown by a date input: dateTimeValue, else nDateTimeValue, else nDateValue.
std::optional<QDateTime> shownDate(const miravolt_api::AnyValue &value);
// The value a picked time reports: its date (local midnight) as nDateValue for a date-only
// input, else nDateTimeValue.
miravolt_api::AnyValue pickedDate(const QDateTime &picked, bool dateOnly);

} // namespace query
