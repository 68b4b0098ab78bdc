/*
 * Builds search conditions, derives changed ones from them and turns them into criteria to send. A
 * state starts from empty() or fromCriterion(), an update copies it and replaces a part, and
 * criterion() yields a message once isFindEnabled() accepts the path, the field's type and the
 * value. The specialised type of the field steers the operators, the emptiness test and the
 * default value. A restored state has a path but no field, so it yields no criterion until
 * updateViewField() supplies one. The remaining functions store the last query and pick the object
 * types to offer.
 */
#include "query/field_criterion_model_state.h"

#include "api/session/version_gates.h"
#include "api/signin/session_store.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/metadata/compare_operator_type.h"
#include "meta/metadata/field.h"
#include "meta/metadata/metadata_registry.h"
#include "meta/metadata/object_attribute.h"
#include "meta/results/exception_text.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "wire/forms/any_value_types.h"
#include "wire/forms/numbered_json.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace query {

using miravolt_api::AnyValue;
using miravolt_api::ValueType;

namespace {

// Identifier fields whose wire type stands, whatever the metadata says.
constexpr std::array<std::string_view, 18> wireTypedPaths{
    "AssetID", "TypeID", "ActionID", "DefectID", "v_Actions.ActionType", "tblFunction.FunctionID",
    "v_UserHierarchy1.HierarchyID", "tblStdInspection.StdInspectionID", "tblAssetInspection.StdInspectionID",
    "v_Assets.AssetID", "v_fin.AssetID", "tblAssetInspection.AssetID", "v_Actions.ParentID", "v_Actions.StdActionID",
    "tblTypes.TypeID", "v_Requests.ArqID", "v_Requests.StdActionID", "v_Requests.AssetInspectionID",
};

// Matched against a criterion's whole field name, case included, by turnOffTheDefaultCriteria().
constexpr std::array<std::string_view, 10> keyFieldsWithoutDefaultCriteria{
    "v_Actions.ActionID", "v_Actions.ReferenceID", "v_Assets.AssetID", "v_Assets.BusinessID", "tblTypes.TypeID",
    "v_Defects.DefectID", "v_Defects.ActionID", "v_Requests.ReferenceID", "v_Requests.ArqID", "v_Requests.DocRef",
};

template <std::size_t N>
bool contains(const std::array<std::string_view, N> &list, const std::string &text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

// The flag marks a value as not chosen yet: isFindEnabled() refuses it whatever the field or
// operator.
AnyValuePtr unknownValue()
{
    auto value = std::make_shared<AnyValue>();
    value->set_unknownvalue(true);
    return value;
}

bool emptyTimestamp(const google::protobuf::Timestamp &timestamp)
{
    return timestamp.seconds() == 0 && timestamp.nanos() == 0;
}

// isFieldEmpty of a date or date-time value. (A wrapper of the well-known kind holds no
// value when it holds the default: the wire cannot tell them apart.)
bool dateEmpty(const AnyValue &value, bool dateTime)
{
    // A plain timestamp of zero seconds and nanos, the protobuf default, counts as not filled in.
    if (dateTime ? value.has_datetimevalue() : value.has_datevalue())
        return emptyTimestamp(dateTime ? value.datetimevalue() : value.datevalue());
    if (dateTime ? value.has_ndatetimevalue() : value.has_ndatevalue())
        return !(dateTime ? value.ndatetimevalue() : value.ndatevalue()).has_value();
    // A list holds the two ends of a range, so fewer than two entries make an incomplete value.
    if (value.has_datetimelistvalue())
        return value.datetimelistvalue().items_size() < 2;
    return false;
}

} // namespace

// The first match wins, so the order matters: "v_Assets.AssetID" is on the path list and keeps its
// wire type even if the metadata marks it as a hierarchy key.
ValueType chooseSpecializedType(const miravolt_api::ViewField &viewField)
{
    const miravolt_api::ObjectAttribute &attribute = viewField.objectattribute();
    if (contains(wireTypedPaths, viewField.contextpath()))
        return attribute.valuetype();
    // The registry can be null, and it may not know the object type or the path; in these cases
    // the wire type is used.
    const std::shared_ptr<const meta::MetadataRegistry> &registry = meta::MetadataRegistry::application();
    const meta::MiravoltObjectMeta *objectMeta = registry ? registry->objects().find(attribute.objecttype()) : nullptr;
    const std::shared_ptr<const meta::ObjectAttribute> metaAttribute =
        objectMeta ? objectMeta->getAttribute(attribute.path(), true) : nullptr;
    if (!metaAttribute)
        return attribute.valuetype();
    const meta::ObjectAttributeData &data = metaAttribute->metadata();
    if (data.dataType == "Style")
        return miravolt_api::ValueType_String;
    if (data.primaryKey && meta::isHierarchyType(metaAttribute->objectType()))
        return miravolt_api::ValueType_Hierarchy;
    if (data.isHierarchyField)
        return miravolt_api::ValueType_Hierarchy;
    return meta::Field(metaAttribute).valueType();
}

// Both value pointers are set here, because other methods dereference them without a check. The
// start value carries the unknown flag, which keeps the state from being findable until another
// value replaces it; the end value is a message with no member set.
FieldCriterionModelState FieldCriterionModelState::empty(int index, miravolt_api::ObjectType objectType)
{
    FieldCriterionModelState state;
    state.m_index = index;
    state.m_objectType = objectType;
    state.m_value = unknownValue();
    state.m_endValue = std::make_shared<AnyValue>();
    return state;
}

// The values are copied, so later edits do not reach `criterion`. The first updateViewField()
// keeps them, since there is no earlier field whose type could differ.
FieldCriterionModelState FieldCriterionModelState::fromCriterion(int index, miravolt_api::ObjectType objectType,
                                                                 const miravolt_api::FieldCriterion &criterion)
{
    FieldCriterionModelState state;
    state.m_index = index;
    state.m_objectType = objectType;
    state.m_not = criterion.not_();
    state.m_explicitPath = criterion.fieldname();
    state.m_compareOperator = criterion.compareoperator();
    state.m_value = std::make_shared<AnyValue>(criterion.value());
    state.m_endValue = std::make_shared<AnyValue>(criterion.endvalue());
    return state;
}

ValueType FieldCriterionModelState::valueType() const
{
    return m_viewField ? chooseSpecializedType(*m_viewField) : miravolt_api::ValueType_Unknown;
}

std::optional<std::string> FieldCriterionModelState::contextPath() const
{
    if (m_explicitPath)
        return m_explicitPath;
    if (m_viewField)
        return m_viewField->contextpath();
    return std::nullopt;
}

// For the integer, code and number types a plain zero is a real entry, while a nullable wrapper
// holding zero counts as empty: int32value 0 gives false, nint32value 0 gives true.
bool FieldCriterionModelState::isFieldEmpty() const
{
    const AnyValue &v = *m_value;
    switch (wire::anyValueToValueType(v, valueType())) {
    case miravolt_api::ValueType_String:
        return v.has_stringvalue() && v.stringvalue().empty();
    case miravolt_api::ValueType_Int32:
        return !v.has_int32value() && v.has_nint32value() && v.nint32value().value() == 0;
    case miravolt_api::ValueType_Int64:
        return !v.has_int64value() && v.has_nint64value() && v.nint64value().value() == 0;
    case miravolt_api::ValueType_Code:
        return !v.has_codevalue() && v.has_ncodevalue() && v.ncodevalue().value() == 0;
    case miravolt_api::ValueType_Number:
        return !v.has_numbervalue() && v.has_nnumbervalue() && v.nnumbervalue().value() == 0;
    case miravolt_api::ValueType_Decimal:
        // A plain decimal is empty when neither part is present; a numerator that is present
        // counts as filled, even as 0.
        if (v.has_decimalvalue())
            return !v.decimalvalue().has_numerator() && !v.decimalvalue().has_signpow();
        return v.has_ndecimalvalue() && !v.ndecimalvalue().has_value();
    case miravolt_api::ValueType_Date:
        return dateEmpty(v, false);
    case miravolt_api::ValueType_DateTime:
        return dateEmpty(v, true);
    case miravolt_api::ValueType_Hierarchy:
        return v.has_hierarchyvalue() && !v.hierarchyvalue().has_int32value();
    case miravolt_api::ValueType_ObjectKey:
        return v.has_objectkeyvalue() && !v.objectkeyvalue().has_int32value();
    // Unknown counts as empty, while a type with no case above counts as filled and so does not
    // block a search.
    case miravolt_api::ValueType_Unknown:
        return true;
    default:
        return false;
    }
}

// The path, the unknown flag and the field's type are tested before the operator, so NotSet
// excuses an empty value but none of these. An empty string is findable with NotSet and not with
// another operator.
bool FieldCriterionModelState::isFindEnabled() const
{
    if (!contextPath() || (m_value->has_unknownvalue() && m_value->unknownvalue()))
        return false;
    if (!m_viewField || valueType() == miravolt_api::ValueType_Unknown)
        return false;
    return !isFieldEmpty() || m_compareOperator == miravolt_api::CompareOperator_NotSet;
}

std::optional<miravolt_api::FieldCriterion> FieldCriterionModelState::criterion() const
{
    if (!isFindEnabled())
        return std::nullopt;
    // A path is certain from here on, since isFindEnabled() has checked it. Both values are copied
    // into the message, so later in-place edits of the held ones do not reach it.
    miravolt_api::FieldCriterion criterion;
    criterion.set_not_(m_not);
    criterion.set_fieldname(*contextPath());
    *criterion.mutable_value() = *m_value;
    *criterion.mutable_endvalue() = *m_endValue;
    criterion.set_compareoperator(m_compareOperator);
    return criterion;
}

FieldCriterionModelState FieldCriterionModelState::updateViewField(ViewFieldPtr viewField) const
{
    FieldCriterionModelState next = *this;
    next.m_explicitPath.reset();
    next.m_viewField = std::move(viewField);
    const ValueType type = next.valueType();
    const meta::CompareOperatorType::Operators ops = meta::CompareOperatorType::forValueType(type).operators();
    // The empty list needs its own branch, because front() on it would be undefined.
    if (ops.empty())
        next.m_compareOperator = miravolt_api::CompareOperator_None;
    else if (std::find(ops.begin(), ops.end(), m_compareOperator) == ops.end())
        next.m_compareOperator = ops.front();
    // valueType() still answers for the old field here, as `next` holds the new one. With no old
    // field the value stays, which is how a restored value survives the choice of its first field.
    if (m_viewField && valueType() != type) {
        try {
            next.m_value = std::make_shared<AnyValue>(
                wire::anyValueFromValueType(type, next.m_viewField && next.m_viewField->objectattribute().nullable()));
        } catch (const std::invalid_argument &) {
            next.m_value = std::make_shared<AnyValue>(); // a type without a value member
        }
    }
    return next;
}

// The value not replaced stays shared with this state. Once the explicit path is dropped, a state
// without a field has no context path left, so a restored condition needs its field first.
FieldCriterionModelState FieldCriterionModelState::updateValue(AnyValue value, bool isEndValue) const
{
    FieldCriterionModelState next = *this;
    next.m_explicitPath.reset();
    (isEndValue ? next.m_endValue : next.m_value) = std::make_shared<AnyValue>(std::move(value));
    return next;
}

FieldCriterionModelState FieldCriterionModelState::updateCompareOperator(miravolt_api::CompareOperator op) const
{
    FieldCriterionModelState next = *this;
    // Pins the present path, restored or the field's, as the explicit one. The next
    // updateViewField() or updateValue() clears it again.
    next.m_explicitPath = contextPath();
    next.m_compareOperator = op;
    return next;
}

// Nothing but the index carries over, so the negation is reset as well.
FieldCriterionModelState FieldCriterionModelState::updateObjectType(miravolt_api::ObjectType objectType) const
{
    return empty(m_index, objectType);
}

// Enums go out as numbers, an absent field or path as null, and ordered_json keeps the keys in the
// order written here.
nlohmann::ordered_json FieldCriterionModelState::toJson() const
{
    const std::optional<std::string> path = contextPath();
    return nlohmann::ordered_json{
        {"fieldCriterionIndex", m_index},
        {"objectType", int(m_objectType)},
        {"compareOperator", int(m_compareOperator)},
        {"viewField", m_viewField ? nlohmann::ordered_json(wire::toNumberedJson(*m_viewField)) : nullptr},
        {"value", wire::toNumberedJson(*m_value)},
        {"endValue", wire::toNumberedJson(*m_endValue)},
        {"not", m_not},
        {"contextPath", path ? nlohmann::ordered_json(*path) : nullptr},
    };
}

// Checks what fromCriterion() takes unchecked. The operator None, an empty field name or a value
// of unknown type is refused; NotSet is accepted, but still needs a value.
bool FieldCriterionModelState::canCreateFromCriterion(const miravolt_api::FieldCriterion &criterion)
{
    return criterion.has_compareoperator() && criterion.compareoperator() != miravolt_api::CompareOperator_None &&
           criterion.has_fieldname() && !criterion.fieldname().empty() && criterion.has_value() &&
           wire::anyValueToValueType(criterion.value()) != miravolt_api::ValueType_Unknown;
}

bool FieldCriterionModelState::turnOffTheDefaultCriteria(const miravolt_api::FieldCriterion &criterion)
{
    return contains(keyFieldsWithoutDefaultCriteria, criterion.fieldname());
}

// The query is taken by value because the coroutine's frame must own it across the suspension.
// Serialising lies inside the try as well, so its failure is printed too and does not reach the
// awaiting caller.
QCoro::Task<void> FieldCriterionModelState::saveCriterion(ContextQuery query)
{
    try {
        meta::consolePrint(query.toString());
        co_await api::sessionStore().setPreference(lastFindQueryKey, query.toJson());
    } catch (...) {
        meta::consolePrint(meta::exceptionText(std::current_exception()));
    }
}

const std::vector<miravolt_api::ObjectType> &FieldCriterionModelState::oldObjectTypesForFindTool()
{
    // Built once on first use, so the returned reference stays valid while the program runs.
    static const std::vector<miravolt_api::ObjectType> types{miravolt_api::ObjectType_Asset,
                                                             miravolt_api::ObjectType_Action,
                                                             miravolt_api::ObjectType_Request,
                                                             miravolt_api::ObjectType_Defect};
    return types;
}

const std::vector<miravolt_api::ObjectType> &FieldCriterionModelState::allObjectTypesForFindTool()
{
    // Every platform this client runs on is a desktop one.
    static const std::vector<miravolt_api::ObjectType> types = [] {
        // The four old types come first in their own order and the two added ones follow, which
        // makes six.
        std::vector<miravolt_api::ObjectType> all = oldObjectTypesForFindTool();
        all.push_back(miravolt_api::ObjectType_StandardAction);
        all.push_back(miravolt_api::ObjectType_AssetType);
        return all;
    }();
    return types;
}

// Request mode beats a fixed type: with the setting on, a caller that fixes Asset still gets
// Request. An unset setting counts as off.
std::vector<miravolt_api::ObjectType>
FieldCriterionModelState::findToolObjectTypes(std::optional<miravolt_api::ObjectType> fixedType)
{
    if (meta::getSetting(meta::enableRequestMode).value_or(false))
        return {miravolt_api::ObjectType_Request};
    if (fixedType)
        return {*fixedType};
    return api::equalOrNewerThanApiVersion("4.1.22") ? allObjectTypesForFindTool() : oldObjectTypesForFindTool();
}

} // namespace query
