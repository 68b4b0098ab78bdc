/*
 * Converts a filter between the tree that is edited and the flat criterion list that is sent,
 * where brackets in the open and close quotes carry the nesting. Loading sorts the list and
 * rebuilds the groups from the brackets. Sending settles the joins, writes values and fields into
 * the criteria, then brackets and numbers them. These steps pass their results on through the
 * criteria and joins held in the tree, so their order matters, and the isLastItem flags must be
 * current beforehand. Other helpers read stored values into typed ones and format conditions as
 * text.
 */
#include "query/filter_builder_helper.h"

#include "meta/values/decimal_value.h"
#include "query/view_manager_dependencies.h"

#include <google/protobuf/text_format.h>

#include <QDateTime>
#include <QString>

#include <array>
#include <charconv>

#include <algorithm>
#include <memory>

namespace query {

using miravolt_api::AnyValue;
using miravolt_api::Criterion;

namespace {

// The join that follows the groups a group's last item closes: that of the nearest group,
// from `group` upwards, that is not the last of its own group; the outermost one below the
// root when all are.
std::optional<std::string> closingJoin(const CriterionItemPtr &group)
{
    CriterionItemPtr current = group;
    while (current && !current->isRoot()) {
        const CriterionItemPtr parent = current->parentItem();
        if (!current->isLastItem || !parent || parent->isRoot())
            return current->join;
        current = parent;
    }
    return std::nullopt;
}

// In (a Or (b And c)) And d, the inner group is the last item of the outer one and takes over its
// And; initializeCriterionItemData() then hands that to c. The joins closingJoin() reads belong to
// groups that are not last or lie directly below the root, and this pass writes to neither, so the
// visiting order does not affect the result.
void joinStep(const CriterionItemPtr &group)
{
    for (const CriterionItemPtr &item : group->subItems) {
        if (item->isGroup)
            joinStep(item);
        if (item->isLastItem && !group->isRoot()) {
            if (const std::optional<std::string> join = closingJoin(group))
                item->join = *join;
        }
    }
}

// `open` holds brackets waiting for a leaf and `close` those still to be matched; the whole
// recursion shares both. For (a Or (b And c)) And d, a and b get "(" each, c gets ")" when the
// inner group ends and another when the outer one does, and d gets none.
void calculateQuotes(const CriterionItemPtr &group, std::vector<Criterion *> &list, std::vector<std::string> &open,
                     std::vector<std::string> &close)
{
    if (group->subItems.empty())
        return;
    if (!group->isRoot())
        open.push_back("(");
    for (std::size_t i = 0; i < group->subItems.size(); ++i) {
        const CriterionItemPtr &item = group->subItems[i];
        const bool first = i == 0;
        // When the first item is a group, the bracket stays pending and the recursion adds its
        // own, so in ((a And b) Or c) the leaf a gets "((".
        if (first && !item->isGroup && item->criterion) {
            std::string quote;
            while (!open.empty()) {
                quote += open.back();
                open.pop_back();
                close.push_back(")");
            }
            item->criterion->set_openquote(quote);
        }
        if (item->isGroup) {
            if (!item->subItems.empty())
                calculateQuotes(item, list, open, close);
            continue;
        }
        if (!item->criterion)
            continue;
        if (!first)
            item->criterion->set_openquote("");
        // Clears what an earlier run left. Closing brackets are appended after the loop, so the
        // reset has to come before them.
        item->criterion->set_closequote("");
        // The list points into the tree's own criteria, so the tree must outlive it and keep its
        // items.
        list.push_back(&*item->criterion);
    }
    CriterionItemPtr last = group->subItems.back();
    // The last item may itself be a group; its deepest last leaf then carries this group's bracket
    // too.
    while (last->isGroup && !last->subItems.empty())
        last = last->subItems.back();
    if (last->criterion && !close.empty()) {
        last->criterion->set_closequote(last->criterion->closequote() + close.back());
        close.pop_back();
    }
}

bool blank(const std::string &text)
{
    return QString::fromStdString(text).trimmed().isEmpty();
}

// Consumes the criterion at `index` and, if that opens a bracket, the ones after it up to the
// matching close. `index` is left on the last criterion consumed, so that the caller's increment
// moves to the next. Brackets are stripped as they are handled, with one recursion per opening
// one, until a bare leaf remains to be appended.
void processNextCriterion(std::vector<Criterion> &list, const CriterionItemPtr &group, std::size_t &index)
{
    if (index >= list.size())
        return;
    Criterion &criterion = list[index];
    FilterBuilderHelper::trimQuote(criterion);
    const std::string &open = criterion.openquote();
    const std::string &close = criterion.closequote();
    if (!blank(open) || !blank(close)) {
        if (!blank(open) && open.front() == '(') {
            const CriterionItemPtr nested = CriterionItemData::group();
            nested->parent = group;
            group->subItems.push_back(nested);
            criterion.set_openquote(open.substr(1));
            // `index` is not advanced before the first pass, because the criterion that opened the
            // group is also its first member. Without a closing bracket the group takes the rest
            // of the list.
            while (index < list.size()) {
                processNextCriterion(list, nested, index);
                if (nested->isClosed)
                    break;
                ++index;
            }
            return;
        }
        if (!blank(close) && close.front() == ')') {
            CriterionItemPtr closing = group;
            std::string rest = QString::fromStdString(close).trimmed().toStdString();
            // Closes one level per bracket: "))" marks `group` and its parent, and the loops
            // filling them stop. Surplus brackets stay at the root, which has no parent.
            while (!rest.empty()) {
                rest.erase(0, 1);
                closing->isClosed = true;
                if (const CriterionItemPtr parent = closing->parentItem())
                    closing = parent;
            }
            // With the quote cleared, the repeated call falls through to the leaf, which still
            // goes into `group`, the innermost level.
            criterion.set_closequote("");
            processNextCriterion(list, group, index);
            return;
        }
    }
    const miravolt_api::ViewField &definition = criterion.viewfield().fielddefinition();
    const auto field = std::make_shared<const miravolt_api::ViewField>(definition);
    // The field goes first, because choosing it may replace the operator with the first one its
    // type offers; the stored operator and values set afterwards stand.
    FieldCriterionModelState state = FieldCriterionModelState::empty(0, definition.objectattribute().objecttype())
                                         .updateViewField(field)
                                         .updateCompareOperator(criterion.compareoperator())
                                         .updateValue(FilterBuilderHelper::getActualValue(criterion), false)
                                         .updateValue(FilterBuilderHelper::getActualValue(criterion, true), true);
    const CriterionItemPtr leaf = CriterionItemData::create(
        criterion, criterion.join(),
        {.fieldName = criterion.viewfield().fieldname(),
         .viewField = definition,
         .criterionController = std::make_shared<FieldCriterionHolder>(std::move(state)),
         .parent = group});
    group->subItems.push_back(leaf);
}

// The wrapper message in text form ("value: 3"), without the trailing blank.
std::string wrapperText(const google::protobuf::Message &wrapper)
{
    std::string out;
    google::protobuf::TextFormat::Printer printer;
    printer.SetSingleLineMode(true);
    printer.PrintToString(wrapper, &out);
    return QString::fromStdString(out).trimmed().toStdString();
}

// A double as its shortest text; a whole number keeps one fractional zero ("3.0").
std::string filterNumberText(double number)
{
    std::array<char, 32> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
    if (error != std::errc())
        return {};
    std::string text(buffer.data(), end);
    // 3 prints as "3" and becomes "3.0", while "2.5" and "1e+30" stay as they are. The n in the
    // set catches "inf" and "nan".
    if (text.find_first_of(".eEn") == std::string::npos)
        text += ".0";
    return text;
}

// One side of a condition's value, by value type.
std::string sideText(miravolt_api::ValueType type, const AnyValue &value, bool range)
{
    // `range` changes two things: an unset integer reads "0" instead of empty text, and a
    // hierarchy key reads as its number instead of the quoted code.
    switch (type) {
    case miravolt_api::ValueType_String: return value.stringvalue();
    case miravolt_api::ValueType_Int32:
        return value.has_int32value() || range ? std::to_string(value.int32value()) : std::string();
    case miravolt_api::ValueType_Int64:
        return value.has_int64value() || range ? std::to_string(value.int64value()) : std::string();
    case miravolt_api::ValueType_Code: return value.has_codevalue() ? std::to_string(value.codevalue()) : std::string();
    case miravolt_api::ValueType_Decimal:
        if (value.has_decimalvalue())
            return meta::DecimalValue(std::make_shared<const miravolt_api::Decimal>(value.decimalvalue())).formattedValue();
        return value.has_ndecimalvalue() ? wrapperText(value.ndecimalvalue()) : std::string();
    case miravolt_api::ValueType_Number:
        if (value.has_numbervalue())
            return filterNumberText(value.numbervalue());
        return value.has_nnumbervalue() ? wrapperText(value.nnumbervalue()) : std::string();
    case miravolt_api::ValueType_Hierarchy:
        if (!value.has_objectkeyvalue())
            return {};
        if (range)
            return std::to_string(value.objectkeyvalue().int32value());
        {
            // A node that is not found yields two quotes with nothing between them.
            const std::optional<miravolt_api::ObjectHeader> node =
                ViewManagerDependencies::current().hierarchyNode(value.objectkeyvalue());
            return "'" + (node ? node->codevalue() : std::string()) + "'";
        }
    case miravolt_api::ValueType_Enumeration:
        if (value.has_enumerationvalue())
            return std::to_string(value.enumerationvalue());
        return value.has_nenumerationvalue() ? wrapperText(value.nenumerationvalue()) : std::string();
    case miravolt_api::ValueType_ObjectKey:
        if (value.has_objectkeyvalue())
            return std::to_string(value.objectkeyvalue().int32value());
        return value.has_int64value() ? std::to_string(value.int64value()) : std::string();
    case miravolt_api::ValueType_Date:
    case miravolt_api::ValueType_DateTime: return FilterBuilderHelper::formatDate(value);
    case miravolt_api::ValueType_Boolean: return value.booleanvalue() ? "1" : "0";
    default: return {};
    }
}

} // namespace

// An Int32 range from 5 to 9 reads "5 And 9". A range operator on a Boolean is treated as a single
// value.
std::string FilterBuilderHelper::getDisplayValue(const FieldCriterionModelState &state)
{
    const miravolt_api::ValueType type = state.valueType();
    const AnyValue value = state.value() ? *state.value() : AnyValue();
    const bool range = state.compareOperator() == miravolt_api::CompareOperator_RangeInclusive &&
                       type != miravolt_api::ValueType_Boolean;
    if (!range)
        return sideText(type, value, false);
    const AnyValue end = state.endValue() ? *state.endValue() : AnyValue();
    return sideText(type, value, true) + " And " + sideText(type, end, true);
}

// The first timestamp member found wins, and a date choice gives its name when there is none. The
// day shown is that of the machine's time zone.
std::string FilterBuilderHelper::formatDate(const AnyValue &value)
{
    const google::protobuf::Timestamp *stamp = nullptr;
    if (value.has_datevalue())
        stamp = &value.datevalue();
    else if (value.has_ndatevalue())
        stamp = &value.ndatevalue().value();
    else if (value.has_datetimevalue())
        stamp = &value.datetimevalue();
    else if (value.has_ndatetimevalue())
        stamp = &value.ndatetimevalue().value();
    if (!stamp)
        return value.has_datechoice() ? value.datechoice().name() : std::string();
    const QDateTime local = QDateTime::fromSecsSinceEpoch(stamp->seconds()).toLocalTime();
    return local.toString(QStringLiteral("dd-MM-yyyy")).toStdString();
}

void FilterBuilderHelper::setLastItemJoinFromFirstGroup(const CriterionItemPtr &root)
{
    joinStep(root);
}

// A range is held in one of two ways: as a list in the start value, with its ends at 0 and 1, or
// as separate start and end values. An int list of 3 and 8 yields 3, or 8 with `isEndValue`; a
// missing entry yields an empty value. Under other operators the end value is empty.
AnyValue FilterBuilderHelper::extractValuesFromModelState(const FieldCriterionModelState &state, bool isEndValue)
{
    const bool range = state.compareOperator() == miravolt_api::CompareOperator_RangeInclusive;
    if (isEndValue && !range)
        return AnyValue();
    const AnyValue held = state.value() ? *state.value() : AnyValue();
    if (range) {
        const int at = isEndValue ? 1 : 0;
        AnyValue entry;
        switch (held.AnyvalueOneof_case()) {
        case AnyValue::kDateTimeListValue:
            if (at < held.datetimelistvalue().items_size())
                *entry.mutable_datevalue() = held.datetimelistvalue().items(at);
            return entry;
        case AnyValue::kIntListValue:
            if (at < held.intlistvalue().items_size())
                entry.set_int32value(held.intlistvalue().items(at));
            return entry;
        case AnyValue::kInt64ListValue:
            if (at < held.int64listvalue().items_size())
                entry.set_int64value(held.int64listvalue().items(at));
            return entry;
        case AnyValue::kStringListValue:
            if (at < held.stringlistvalue().items_size())
                entry.set_stringvalue(held.stringlistvalue().items(at));
            return entry;
        case AnyValue::kObjectKeyListValue:
            if (at < held.objectkeylistvalue().items_size())
                *entry.mutable_objectkeyvalue() = held.objectkeylistvalue().items(at);
            return entry;
        default: break;
        }
    }
    if (isEndValue)
        return state.endValue() ? *state.endValue() : AnyValue();
    return held;
}

// Has two results: it writes values, join and field definition into the criterion held by `item`,
// and it returns a copied tree. Joins must be settled before the call, since a last item sends its
// parent's join instead of its own.
CriterionItemPtr FilterBuilderHelper::initializeCriterionItemData(const CriterionItemPtr &item)
{
    const CriterionItemPtr parent = item->parentItem();
    AnyValue start;
    AnyValue end;
    // For an item without a parent or controller both values stay empty, and they overwrite
    // whatever its criterion held.
    if (parent && !item->isGroup && item->criterionController) {
        start = extractValuesFromModelState(item->criterionController->state());
        end = extractValuesFromModelState(item->criterionController->state(), true);
    }
    miravolt_api::ViewFieldDefinition definition;
    if (item->viewField) {
        const miravolt_api::ObjectAttribute &attribute = item->viewField->objectattribute();
        miravolt_api::ViewField &field = *definition.mutable_fielddefinition();
        field.set_label(attribute.path());
        field.set_contextpath(item->viewField->contextpath());
        field.set_fieldid(item->viewField->fieldid());
        field.set_qview(item->viewField->qview());
        miravolt_api::ObjectAttribute &copied = *field.mutable_objectattribute();
        copied.set_caption(attribute.caption());
        copied.set_objecttype(attribute.objecttype());
        copied.set_valuetype(attribute.valuetype());
        copied.set_path(attribute.path());
        definition.set_caption(attribute.caption());
        definition.set_fieldname(attribute.path());
    }
    if (item->criterion) {
        Criterion &criterion = *item->criterion;
        criterion.set_join(item->isLastItem ? (parent ? parent->join : std::string("And")) : item->join);
        criterion.set_filterid(item->filter ? item->filter->filterid() : 0);
        *criterion.mutable_startvalue() = start;
        *criterion.mutable_endvalue() = end;
        *criterion.mutable_viewfield() = definition;
        criterion.set_compareoperator(item->criterionController ? item->criterionController->state().compareOperator()
                                                                : miravolt_api::CompareOperator_None);
    }
    const CriterionItemPtr copy = CriterionItemData::create(item->criterion, item->join, {.isGroup = item->isGroup});
    for (const CriterionItemPtr &sub : item->subItems) {
        const CriterionItemPtr converted = initializeCriterionItemData(sub);
        // An item that sameItem() matches with an earlier sibling is left out of the copy; the
        // tree passed in keeps it.
        const bool present = std::any_of(copy->subItems.begin(), copy->subItems.end(),
                                         [&](const CriterionItemPtr &other) { return other->sameItem(*converted); });
        if (!present)
            copy->subItems.push_back(converted);
    }
    return copy;
}

// Brackets, numbers and the cleared last join are written to the tree's criteria and then copied
// out, depth first. The numbers start at 0 and are what convertCriterionListToHierarchy() sorts
// by. The last criterion has nothing after it to be joined to.
std::vector<Criterion> FilterBuilderHelper::convertHierarchyToCriterionList(const CriterionItemPtr &root)
{
    std::vector<Criterion *> list;
    std::vector<std::string> open;
    std::vector<std::string> close;
    calculateQuotes(root, list, open, close);
    std::vector<Criterion> criteria;
    criteria.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        list[i]->set_order_(int(i));
        if (i + 1 == list.size())
            list[i]->set_join("");
        criteria.push_back(*list[i]);
    }
    return criteria;
}

// The second step reads the joins settled by the first and fills the criteria that the third
// copies. Its returned tree is dropped, because the values needed here are those it writes into
// `root`.
std::vector<Criterion> FilterBuilderHelper::criteriaToSend(const CriterionItemPtr &root)
{
    setLastItemJoinFromFirstGroup(root);
    initializeCriterionItemData(root);
    return convertHierarchyToCriterionList(root);
}

// The list is taken by value, since it is sorted here and its quotes are stripped in place while
// the groups are built.
CriterionItemPtr FilterBuilderHelper::convertCriterionListToHierarchy(std::vector<Criterion> criteria,
                                                                      const miravolt_api::Filter &filter)
{
    Criterion rootCriterion;
    rootCriterion.set_qview(filter.context());
    miravolt_api::ViewFieldDefinition &definition = *rootCriterion.mutable_viewfield();
    definition.set_fieldname("");
    definition.set_caption("");
    definition.mutable_fielddefinition()->mutable_objectattribute()->set_objecttype(miravolt_api::ObjectType_Filter);
    const CriterionItemPtr root = CriterionItemData::init(rootCriterion, filter);
    // Brackets pair up correctly only in the stored order; equal numbers fall back to the
    // criterion id.
    std::stable_sort(criteria.begin(), criteria.end(), [](const Criterion &a, const Criterion &b) {
        if (a.order_() != b.order_())
            return a.order_() < b.order_();
        return a.criterionid() < b.criterionid();
    });
    for (std::size_t index = 0; index < criteria.size(); ++index)
        processNextCriterion(criteria, root, index);
    return root;
}

// Children are finished before a group reads the join of its last child, so the join of the
// deepest last leaf travels up through nested groups. An empty group gets And. The flag of the
// item passed in is left as it was.
void FilterBuilderHelper::updateIsLastItemFlag(const CriterionItemPtr &item)
{
    for (std::size_t i = 0; i < item->subItems.size(); ++i) {
        item->subItems[i]->isLastItem = i + 1 == item->subItems.size();
        updateIsLastItemFlag(item->subItems[i]);
    }
    if (item->isGroup)
        item->join = item->subItems.empty() ? std::string("And") : item->subItems.back()->join;
}

AnyValue FilterBuilderHelper::getActualValue(const Criterion &criterion, bool isEndValue)
{
    // Without this return, a missing end value of a hierarchy field would turn into a key with
    // number 0.
    if (isEndValue && !criterion.has_endvalue())
        return AnyValue();
    const miravolt_api::ViewField &definition = criterion.viewfield().fielddefinition();
    const miravolt_api::ValueType type = chooseSpecializedType(definition);
    const AnyValue &stored = isEndValue ? criterion.endvalue() : criterion.startvalue();
    if (type == miravolt_api::ValueType_Hierarchy) {
        // The key may be stored as text or as a number: " 42 " gives 42, blank text falls back to
        // int64value, and text that is no integer gives 0, the result of a failed toInt().
        std::string text = QString::fromStdString(stored.stringvalue()).trimmed().toStdString();
        if (text.empty())
            text = std::to_string(stored.int64value());
        AnyValue key;
        key.mutable_objectkeyvalue()->set_objecttype(definition.objectattribute().objecttype());
        key.mutable_objectkeyvalue()->set_int32value(QString::fromStdString(text).toInt());
        return key;
    }
    AnyValue value = stored;
    if (type == miravolt_api::ValueType_Code && value.has_int64value())
        value.set_codevalue(std::int32_t(value.int64value()));
    return value;
}

void FilterBuilderHelper::trimQuote(Criterion &criterion)
{
    criterion.set_openquote(trimQuoteString(criterion.openquote(), "(").value_or(""));
    criterion.set_closequote(trimQuoteString(criterion.closequote(), ")").value_or(""));
}

// Keeps the brackets and drops the rest: " ( [(" becomes "((". If none is left there is no value,
// which trimQuote() stores as an empty quote.
std::optional<std::string> FilterBuilderHelper::trimQuoteString(const std::string &text, const std::string &quote)
{
    if (blank(text) || quote.size() != 1)
        return std::nullopt;
    std::string kept;
    for (const char c : text) {
        if (c == quote.front())
            kept += c;
    }
    if (kept.empty())
        return std::nullopt;
    return kept;
}

} // namespace query
