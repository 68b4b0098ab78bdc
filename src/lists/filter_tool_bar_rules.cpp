/*
 * Holds the bar's decisions as functions over plain values: which conditions become criteria, what
 * the counts and the indexing note say, and how a view starts. Two tests of a value are kept
 * apart: `hasKind` asks whether a value is set, `criterionValueHasContent` whether it says
 * something. The one piece of shared state is the set of views already shown, kept for the life of
 * the process.
 */
#include "lists/filter_tool_bar_rules.h"

#include <QString>

#include <set>

namespace lists {

namespace {

using miravolt_api::AnyValue;

// A blank string has a kind and passes here, though it has no content for
// `criterionValueHasContent`.
bool hasKind(const query::AnyValuePtr &value)
{
    return value && value->AnyvalueOneof_case() != AnyValue::ANYVALUEONEOF_NOT_SET;
}

// One criterion with content is enough, at whatever depth of nested groups. End values are not
// looked at.
bool itemHasContent(const miravolt_api::CriteriaItem &item)
{
    const auto listHasContent = [](const miravolt_api::FieldCriterionList &list) {
        for (const miravolt_api::FieldCriterion &criterion : list.items())
            if (criterion.has_value() && criterionValueHasContent(criterion.value()))
                return true;
        return false;
    };
    switch (item.item_kind_case()) {
    case miravolt_api::CriteriaItem::kFieldList:
        return listHasContent(item.fieldlist());
    case miravolt_api::CriteriaItem::kFields:
        return listHasContent(item.fields());
    case miravolt_api::CriteriaItem::kGroup:
        for (const miravolt_api::CriteriaItem &inner : item.group().items())
            if (itemHasContent(inner))
                return true;
        return false;
    default:
        return false;
    }
}

} // namespace

std::vector<miravolt_api::FieldCriterion> criteriaOfConditions(const std::vector<query::FieldCriterionModelState> &conditions)
{
    std::vector<miravolt_api::FieldCriterion> criteria;
    for (const query::FieldCriterionModelState &condition : conditions) {
        const std::optional<std::string> path = condition.contextPath();
        if (!path || path->empty())
            continue;
        const miravolt_api::CompareOperator op = condition.compareOperator();
        // A condition whose operator is not chosen yet is skipped without an error, as is one
        // without a path.
        if (op == miravolt_api::CompareOperator_None)
            continue;
        miravolt_api::FieldCriterion criterion;
        criterion.set_fieldname(*path);
        criterion.set_compareoperator(op);
        const AnyValue empty;
        const AnyValue &value = condition.value() ? *condition.value() : empty;
        const AnyValue &endValue = condition.endValue() ? *condition.endValue() : empty;
        // Not-set needs no value and is kept without one. For other operators a lone end value
        // moves into the first place: value unset and end 10 become value 10 and an empty end.
        // With neither, the condition is dropped.
        if (op == miravolt_api::CompareOperator_NotSet || hasKind(condition.value())) {
            *criterion.mutable_value() = value;
            *criterion.mutable_endvalue() = endValue;
        } else if (hasKind(condition.endValue())) {
            *criterion.mutable_value() = endValue;
            *criterion.mutable_endvalue() = AnyValue();
        } else {
            continue;
        }
        criteria.push_back(std::move(criterion));
    }
    return criteria;
}

query::ContextQuery appliedQuery(const query::ContextQuery &query, const std::vector<miravolt_api::FieldCriterion> &criteria)
{
    // The JSON round trip makes a separate query, so clearing and filling it leaves the caller's
    // query unchanged.
    query::ContextQuery copy = query::ContextQuery::fromJson(query.toJson());
    copy.clear();
    if (!criteria.empty())
        copy.andAllFields(criteria);
    return copy;
}

// Counts more than `criteriaOfConditions` keeps, since a chosen field is enough. With one complete
// condition, one with a field but no value, and one blank, this gives 2 while one criterion
// results.
int activeConditionCount(const std::vector<query::FieldCriterionModelState> &conditions)
{
    int count = 0;
    for (const query::FieldCriterionModelState &condition : conditions) {
        const std::optional<std::string> path = condition.contextPath();
        if ((path && !path->empty()) || condition.viewField())
            ++count;
    }
    return count;
}

bool criterionValueHasContent(const AnyValue &value)
{
    switch (value.AnyvalueOneof_case()) {
    case AnyValue::kStringValue:
        return !QString::fromStdString(value.stringvalue()).trimmed().isEmpty();
    case AnyValue::kInt32Value:
    case AnyValue::kNInt32Value:
    case AnyValue::kInt64Value:
    case AnyValue::kNInt64Value:
    case AnyValue::kNumberValue:
    case AnyValue::kNNumberValue:
    case AnyValue::kBooleanValue:
    case AnyValue::kNBooleanValue:
        // Zero and false are real values to search for, so the kind alone decides here, unlike for
        // strings, where blanks do not count.
        return true;
    default:
        return false;
    }
}

// A saved filter, with an ID above 0, answers false before the criteria are read. An absent ID or
// 0 leaves the answer to the criteria: true if none has content.
bool opensConditionsByItself(const query::ContextQuery &query)
{
    if (query.filterID() && *query.filterID() > 0)
        return false;
    for (const miravolt_api::CriteriaItem &item : query.criteria().items())
        if (itemHasContent(item))
            return false;
    return true;
}

std::vector<QString> toolBarCounts(const ToolBarCountInputs &in)
{
    std::vector<QString> counts;
    if (in.showTotalCount && in.api442OrNewer)
        counts.push_back(QStringLiteral("Total: %1").arg(in.totalCount));
    // Equal numbers do not hide this count while a condition is active: 8 of 8 rows with one
    // condition still gives "Filtered: 8".
    if (in.activeConditions > 0 || in.totalCount != in.count)
        counts.push_back(QStringLiteral("Filtered: %1").arg(in.count));
    if (in.selected > 0)
        counts.push_back(QStringLiteral("Selected: %1").arg(in.selected));
    return counts;
}

QString indexingText(std::size_t read, std::size_t total)
{
    if (total == 0 || read >= total)
        return {};
    // Integer division rounds down, so 199 of 200 shows 99%. At 200 of 200 the check above has
    // already answered with no text, so 100% never appears.
    return QStringLiteral("Indexing %1%").arg(read * 100 / total);
}

std::string filterViewKey(miravolt_api::ObjectType type)
{
    return "filter_" + miravolt_api::ObjectType_Name(type);
}

namespace {

std::set<std::string> &initializedViews()
{
    static std::set<std::string> views;
    return views;
}

} // namespace

// Outside filter mode the first call for a key answers `Clear` and records it, and later calls
// answer `Restore`. Filter mode answers `Restore` without recording, so the next call outside it
// can still be the first.
FirstShow firstShowOf(const std::string &viewKey, bool filterMode)
{
    if (!filterMode && !initializedViews().count(viewKey)) {
        initializedViews().insert(viewKey);
        return FirstShow::Clear;
    }
    return FirstShow::Restore;
}

// Afterwards each view counts as not yet shown, and its next first show outside filter mode clears
// again.
void resetInitializedViews()
{
    initializedViews().clear();
}

} // namespace lists
