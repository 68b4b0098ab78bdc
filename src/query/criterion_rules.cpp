/*
 * Decides what a condition editor offers, shows and reports, as functions that keep no state
 * between calls. The value type picks the kind of input; a text input then gets its text from
 * initialText() or refreshedText() and sends what is typed through parseText(), while code,
 * hierarchy, boolean and date inputs have their own conversions. Values arrive as AnyValue
 * messages in which a plain or a nullable member may carry the content, so the readers test
 * members in a fixed order and the first usable one wins. parseText() is the one function here
 * that changes a value passed to it.
 */
#include "query/criterion_rules.h"

#include "meta/keys/object_key.h"
#include "meta/metadata/compare_operator_type.h"
#include "meta/metadata/object_type_names.h"
#include "meta/values/api_decimal.h"
#include "meta/values/date_format.h"
#include "wire/forms/message_equality.h"

#include <QTime>

#include <algorithm>

namespace query {

using miravolt_api::AnyValue;
using miravolt_api::CompareOperator;
using miravolt_api::ValueType;

// The editor's own exclusions come first, then the operator must also be in the value type's set.
// A RangeInclusive on an Int32 field is thus refused in a list filter bar, while in the filter
// builder the set decides.
bool isOperatorOffered(CompareOperator op, ValueType valueType, OperatorMode mode)
{
    const bool filterBuilder = mode == OperatorMode::FilterBuilder;
    if (filterBuilder && (op == miravolt_api::CompareOperator_StringStartsWith ||
                          op == miravolt_api::CompareOperator_StringEndsWith || op == miravolt_api::CompareOperator_Contains))
        return false;
    if (!filterBuilder && op == miravolt_api::CompareOperator_NotEmpty)
        return false;
    if (op == miravolt_api::CompareOperator_RangeInclusive) {
        // The find tool's drop-down never offers a range; the list filter bars only for dates.
        if (mode == OperatorMode::FindTool)
            return false;
        if (mode == OperatorMode::ListFilterBar && valueType != miravolt_api::ValueType_Date &&
            valueType != miravolt_api::ValueType_DateTime)
            return false;
    }
    const meta::CompareOperatorType::Operators ops =
        meta::CompareOperatorType::forValueType(valueType, filterBuilder).operators();
    return std::find(ops.begin(), ops.end(), op) != ops.end();
}

std::vector<CompareOperator> offeredOperators(const std::vector<int> &described, ValueType valueType, OperatorMode mode)
{
    std::vector<CompareOperator> offered;
    for (int number : described) {
        // Validity is tested before the cast, so numbers unknown to this build's enum are dropped.
        // Order and repeated entries stay as described.
        if (miravolt_api::CompareOperator_IsValid(number) &&
            isOperatorOffered(static_cast<CompareOperator>(number), valueType, mode))
            offered.push_back(static_cast<CompareOperator>(number));
    }
    return offered;
}

CompareOperator defaultOperator(ValueType valueType)
{
    return meta::CompareOperatorType::forValueType(valueType).defaultOperator();
}

CompareOperator chosenOperator(std::optional<int> number, ValueType valueType)
{
    // Only checks that the number is a known operator, not that isOperatorOffered() would accept
    // it for this value type.
    if (!number || !miravolt_api::CompareOperator_IsValid(*number))
        return defaultOperator(valueType);
    return static_cast<CompareOperator>(*number);
}

ValueInputKind chooseValueInput(const FieldCriterionModelState &state)
{
    switch (state.valueType()) {
    case miravolt_api::ValueType_Hierarchy:
    case miravolt_api::ValueType_ObjectKey:
        // The value type alone is not enough here: the object type tells whether the key belongs
        // to a hierarchy to pick from or is shown as plain text.
        return meta::isHierarchyType(state.objectType()) ? ValueInputKind::Hierarchy : ValueInputKind::Text;
    case miravolt_api::ValueType_Number:
    case miravolt_api::ValueType_Int32:
    case miravolt_api::ValueType_Int64:
    case miravolt_api::ValueType_Decimal:
    case miravolt_api::ValueType_Duration:
    case miravolt_api::ValueType_String:
    case miravolt_api::ValueType_Enumeration:
    case miravolt_api::ValueType_Style:
        return ValueInputKind::Text;
    case miravolt_api::ValueType_Code:
        return ValueInputKind::Code;
    case miravolt_api::ValueType_Date:
        return ValueInputKind::Date;
    case miravolt_api::ValueType_DateTime:
        return ValueInputKind::DateTime;
    case miravolt_api::ValueType_Boolean:
        return ValueInputKind::Boolean;
    default:
        return ValueInputKind::Unknown;
    }
}

QString unknownDataTypeText(ValueType valueType)
{
    return QStringLiteral("unknown data type ") + QString::fromStdString(miravolt_api::ValueType_Name(valueType));
}

const AnyValuePtr &editedValue(const FieldCriterionModelState &state, int valueIndex)
{
    return valueIndex > 0 ? state.endValue() : state.value();
}

namespace {

QString decimalText(const AnyValue &v)
{
    // The plain member wins over the nullable one. A nullable zero is formatted like other
    // decimals here, whereas numberText() leaves it blank.
    if (v.has_decimalvalue())
        return QString::fromStdString(meta::ApiDecimal::toFormattedString(v.decimalvalue()));
    if (v.has_ndecimalvalue())
        return QString::fromStdString(meta::ApiDecimal::toFormattedString(v.ndecimalvalue().value()));
    return {};
}

QString numberText(const AnyValue &v)
{
    if (v.has_numbervalue())
        return QString::number(v.numbervalue());
    // A nullable 0 gives an empty input, because an unset number inside the wrapper also reads as
    // 0. A plain numberValue of 0 is shown as "0".
    if (v.has_nnumbervalue() && v.nnumbervalue().value() != 0)
        return QString::number(v.nnumbervalue().value());
    return {};
}

QString codeText(const AnyValue &v)
{
    if (v.has_codevalue())
        return QString::number(v.codevalue());
    if (v.has_ncodevalue() && v.ncodevalue().value() != 0)
        return QString::number(v.ncodevalue().value());
    return {};
}

} // namespace

QString initialText(ValueType valueType, const AnyValue &v)
{
    switch (valueType) {
    case miravolt_api::ValueType_String:
        return QString::fromStdString(v.stringvalue());
    case miravolt_api::ValueType_Int32:
        return v.has_int32value() ? QString::number(v.int32value()) : QString();
    case miravolt_api::ValueType_Int64:
        return v.has_int64value() ? QString::number(v.int64value()) : QString();
    case miravolt_api::ValueType_Code:
        return codeText(v);
    case miravolt_api::ValueType_Decimal:
        return decimalText(v);
    case miravolt_api::ValueType_Number:
        // A Number field may hold its value as a decimal, and if either decimal member is present
        // it is used before the number members.
        return v.has_decimalvalue() || v.has_ndecimalvalue() ? decimalText(v) : numberText(v);
    case miravolt_api::ValueType_Enumeration:
        if (v.has_enumerationvalue())
            return QString::number(v.enumerationvalue());
        if (v.has_nenumerationvalue() && v.nenumerationvalue().value() != 0)
            return QString::number(v.nenumerationvalue().value());
        return {};
    case miravolt_api::ValueType_ObjectKey:
        // The key's own int32 id comes first; a bare int64Value is the fallback when there is no
        // key or the key has no such id.
        if (v.has_objectkeyvalue() && v.objectkeyvalue().has_int32value())
            return QString::number(v.objectkeyvalue().int32value());
        if (v.has_int64value())
            return QString::number(v.int64value());
        return {};
    default:
        return {};
    }
}

// Covers fewer cases than initialText(): Decimal, Enumeration and ObjectKey give an empty text,
// and Number looks only at the number members, not at the decimal ones.
QString refreshedText(ValueType valueType, const AnyValue &v)
{
    switch (valueType) {
    case miravolt_api::ValueType_String:
    case miravolt_api::ValueType_Int32:
    case miravolt_api::ValueType_Int64:
    case miravolt_api::ValueType_Code:
        return initialText(valueType, v);
    case miravolt_api::ValueType_Number:
        return numberText(v);
    default:
        return {};
    }
}

// An empty result has two meanings: the text did not parse, or it parsed to what is already held.
// With an int32Value of 5 held, "57" is reported, "5" is not, and "5.5" fails and clears the held
// member. The caller therefore has to look at the held value to tell them apart.
std::optional<AnyValue> parseText(ValueType valueType, const QString &text, AnyValue &held)
{
    AnyValue parsed;
    bool ok = false;
    switch (valueType) {
    case miravolt_api::ValueType_String:
        // Text always parses as a string, so emptying the input sets an empty stringValue instead
        // of clearing the member.
        parsed.set_stringvalue(text.toStdString());
        break;
    case miravolt_api::ValueType_Int32: {
        const int number = text.toInt(&ok);
        // Qt's conversion also fails on empty text, so deleting the whole input ends up here and
        // drops the held number.
        if (!ok) {
            held.clear_int32value();
            return std::nullopt;
        }
        parsed.set_int32value(number);
        break;
    }
    case miravolt_api::ValueType_Int64: {
        const qlonglong number = text.toLongLong(&ok);
        if (!ok) {
            held.clear_int64value();
            return std::nullopt;
        }
        parsed.set_int64value(number);
        break;
    }
    case miravolt_api::ValueType_Code: {
        const int number = text.toInt(&ok);
        // A code that does not parse leaves the held value untouched, unlike the integer cases
        // above; Enumeration behaves the same way.
        if (!ok)
            return std::nullopt;
        parsed.set_codevalue(number);
        break;
    }
    case miravolt_api::ValueType_Number: {
        const double number = text.toDouble(&ok);
        if (!ok) {
            held.clear_numbervalue();
            return std::nullopt;
        }
        parsed.set_numbervalue(number);
        break;
    }
    case miravolt_api::ValueType_Decimal: {
        const std::optional<miravolt_api::Decimal> number = meta::ApiDecimal::tryParse(text.toStdString());
        if (!number) {
            held.clear_decimalvalue();
            return std::nullopt;
        }
        *parsed.mutable_decimalvalue() = *number;
        break;
    }
    case miravolt_api::ValueType_Enumeration: {
        const int number = text.toInt(&ok);
        if (!ok)
            return std::nullopt;
        parsed.set_enumerationvalue(number);
        break;
    }
    default:
        // Types without a case, ObjectKey among them, report nothing and leave the held value
        // alone.
        return std::nullopt;
    }
    // Stops an input from reporting a value that is already held, for example when the same text
    // is set again.
    if (wire::messagesEqual(parsed, held))
        return std::nullopt;
    return parsed;
}

CodeListChoice codeListChoice(const miravolt_api::ViewField &viewField)
{
    const miravolt_api::ObjectAttribute &attribute = viewField.objectattribute();
    const miravolt_api::CodeFieldSet &codeField = attribute.codefield();
    CodeListChoice choice;
    if (codeField.codefieldid() >= 1) {
        choice.codeListId = codeField.codefieldid();
    } else {
        bool ok = false;
        // The name can carry the id: with CodeFieldID 0 and the name "42", the list id is 42 and
        // the list name "42" as well. A name such as "Status" leaves the id unset, and the list is
        // then found by name.
        const int id = QString::fromStdString(codeField.codefieldname()).toInt(&ok);
        if (ok)
            choice.codeListId = id;
    }
    // Filled even when an id was found, so a choice with id 7 and no field name still carries the
    // attribute's path.
    choice.codeListName = codeField.codefieldname().empty() ? attribute.path() : codeField.codefieldname();
    return choice;
}

AnyValue codeValue(std::optional<int> code)
{
    AnyValue value;
    value.set_codevalue(code.value_or(0));
    return value;
}

std::optional<miravolt_api::ObjectKey> hierarchyRootKey(const ViewFieldPtr &viewField)
{
    if (!viewField)
        return std::nullopt;
    const miravolt_api::ObjectAttribute &attribute = viewField->objectattribute();
    // The id is negated, so code field 12 has its root at -12. Other object types have a root of
    // their own that does not depend on the code field.
    if (attribute.objecttype() == miravolt_api::ObjectType_Hierarchy)
        return meta::objectKeyFor(miravolt_api::ObjectType_Hierarchy, {.id = -attribute.codefield().codefieldid()});
    return meta::rootObjectKeyForType(attribute.objecttype());
}

std::optional<miravolt_api::ObjectKey> hierarchyCurrentKey(const AnyValue &value,
                                                           const std::optional<miravolt_api::ObjectKey> &root)
{
    // An object key is taken whatever its id, while a hierarchy key needs an id of at least 1, so
    // 0 or a negative one falls through to the root. The result is empty only when the root is
    // empty too.
    if (value.has_objectkeyvalue())
        return value.objectkeyvalue();
    if (value.has_hierarchyvalue() && value.hierarchyvalue().has_int32value() && value.hierarchyvalue().int32value() >= 1)
        return value.hierarchyvalue();
    return root;
}

QString hierarchyCaption(const miravolt_api::ObjectKey &root)
{
    return QString::fromStdString(meta::objectTypeName(root.objecttype(), {.sentenceCase = true})) +
           QStringLiteral(" Selector");
}

bool clearsCachedHierarchy(const miravolt_api::ObjectKey &root)
{
    return root.objecttype() == miravolt_api::ObjectType_Hierarchy;
}

const std::vector<BooleanItem> &booleanItems()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference. The item strings must match those returned by currentBooleanItem(), or the
    // current value would not be found in the list.
    static const std::vector<BooleanItem> items{{QStringLiteral("true"), QStringLiteral("True")},
                                                {QStringLiteral("false"), QStringLiteral("False")}};
    return items;
}

QString currentBooleanItem(const AnyValue &value)
{
    // A missing value counts as false, so one of the two items is always current.
    return value.has_booleanvalue() && value.booleanvalue() ? QStringLiteral("true") : QStringLiteral("false");
}

std::optional<QDateTime> shownDate(const AnyValue &value)
{
    if (value.has_datetimevalue())
        return meta::timestampToDateTime(value.datetimevalue());
    // The wrapper can be present without a value inside; testing both lets such an empty
    // nDateTimeValue fall through to nDateValue.
    if (value.has_ndatetimevalue() && value.ndatetimevalue().has_value())
        return meta::timestampToDateTime(value.ndatetimevalue().value());
    if (value.has_ndatevalue() && value.ndatevalue().has_value())
        return meta::timestampToDateTime(value.ndatevalue().value());
    return std::nullopt;
}

AnyValue pickedDate(const QDateTime &picked, bool dateOnly)
{
    AnyValue value;
    if (dateOnly) {
        // Converted to local time before the date is taken, so the day is the one the user sees.
        // At UTC+2, 23:30 UTC on 1 May is 01:30 on 2 May, and the result is midnight of 2 May. The
        // QDateTime built here is in local time by default.
        const QDateTime midnight(picked.toLocalTime().date(), QTime(0, 0));
        *value.mutable_ndatevalue()->mutable_value() = meta::dateTimeToTimestamp(midnight);
    } else {
        *value.mutable_ndatetimevalue()->mutable_value() = meta::dateTimeToTimestamp(picked);
    }
    return value;
}

} // namespace query
