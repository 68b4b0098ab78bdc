// The user-field grid's reading, writing and order rules over the working copy of a set.
#include "explorers/user_field_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace explorers::user_fields {

using namespace miravolt_api;

namespace {

constexpr const char *emptyChoice = "<Empty>";
constexpr const char *percentInCondition = "Percent in Condition";

// The pointer leads into the set's own list, so writes through it change the copy, and it must not
// be used after entries were erased. With duplicate names the first entry wins.
AttributeSetField *userFieldEntry(AttributeSet &set, const std::string &n)
{
    for (AttributeSetField &field : *set.mutable_fields())
        if (field.fieldname() == n)
            return &field;
    return nullptr;
}

const AttributeSetField *userFieldEntry(const AttributeSet &set, const std::string &n)
{
    for (const AttributeSetField &field : set.fields())
        if (field.fieldname() == n)
            return &field;
    return nullptr;
}

AttributeSetField &appendUserFieldEntry(AttributeSet &set, const std::string &n)
{
    AttributeSetField &field = *set.add_fields();
    field.set_fieldname(n);
    // -1 lies outside the 0 to 999 that isOrderedUserField accepts, so a new entry takes no place
    // in the shared sequence until an order is given to it.
    field.set_order(-1);
    return field;
}

AttributeSetField &userFieldEntryOrNew(AttributeSet &set, const std::string &n)
{
    AttributeSetField *field = userFieldEntry(set, n);
    return field ? *field : appendUserFieldEntry(set, n);
}

// Takes out each entry of the name, not just the first, so that no duplicate shows up in its place
// for the readers.
void removeUserFieldEntries(AttributeSet &set, const std::string &n)
{
    auto *fields = set.mutable_fields();
    fields->erase(std::remove_if(fields->begin(), fields->end(),
                                 [&n](const AttributeSetField &field) { return field.fieldname() == n; }),
                  fields->end());
}

bool isOrderedUserField(const AttributeSetField &field)
{
    return field.fieldname().starts_with("User") && field.order() >= 0 && field.order() <= 999;
}

// The members of the shared order sequence, in list order.
std::vector<AttributeSetField *> orderedUserFields(AttributeSet &set)
{
    std::vector<AttributeSetField *> members;
    for (AttributeSetField &field : *set.mutable_fields())
        if (isOrderedUserField(field))
            members.push_back(&field);
    return members;
}

// Pulls orders beyond the end back to the last place: orders 0, 1 and 7 make three members, last
// is 2, and 7 becomes 2. Two orders beyond the end both land on the last place. Without members
// the loop does not run, so the -1 in last is never stored.
void clampUserFieldOrders(AttributeSet &set)
{
    const std::vector<AttributeSetField *> members = orderedUserFields(set);
    const int last = static_cast<int>(members.size()) - 1;
    for (AttributeSetField *field : members)
        if (field->order() > last)
            field->set_order(last);
}

// Before an entry added in this edit is removed: the one with an order leaves the sequence.
void removeNewUserFieldEntry(AttributeSet &set, const std::string &n)
{
    // An entry still at the -1 it was appended with holds no place, so its removal leaves the
    // other numbers alone.
    if (const AttributeSetField *field = userFieldEntry(set, n); field && field->order() >= 0)
        decrementOrderValue(set, n, false, true);
    removeUserFieldEntries(set, n);
}

// Serves both choice types because each has the same two setters for list id and description. One
// choice stands for a whole code list, not for an item in it.
template <typename Choice>
std::vector<Choice> wholeCodeListChoices(const GetCodeListsResult &result)
{
    std::vector<const CodeList *> lists;
    for (const CodeList &list : result.lists())
        lists.push_back(&list);
    // Sorts pointers into the result, so no message is copied. The comparison is case-sensitive,
    // which puts "Zinc" before "asphalt", and lists of equal description keep the order of the
    // answer.
    std::stable_sort(lists.begin(), lists.end(), [](const CodeList *a, const CodeList *b) {
        return QString::fromStdString(a->description()).compare(QString::fromStdString(b->description()),
                                                                Qt::CaseSensitive) < 0;
    });
    std::vector<Choice> choices(1);
    // -1 is the id that setListValue takes as a request to empty the field.
    choices.front().set_codelistid(-1);
    choices.front().set_codelistdescription(emptyChoice);
    for (const CodeList *list : lists) {
        Choice &choice = choices.emplace_back();
        choice.set_codelistid(list->codelistid());
        choice.set_codelistdescription(list->description());
    }
    return choices;
}

} // namespace

int rowCountFor(const std::string &sectionTitle)
{
    if (sectionTitle == "Condition Attributes")
        return 10;
    if (sectionTitle == "Dimension Attributes" || sectionTitle == "Environment Attributes")
        return 8;
    return 30;
}

std::string fieldNameAt(const std::string &fieldNamePrefix, int row)
{
    return fieldNamePrefix + std::to_string(row + 1);
}

QString rowCaptionAt(const std::string &rowCaptionPrefix, int row)
{
    return QStringLiteral("%1 %2").arg(QString::fromStdString(rowCaptionPrefix)).arg(row + 1);
}

// A missing entry and an entry with an empty caption give the same answer, the empty text.
std::string getFieldvalue(const AttributeSet &set, const std::string &n)
{
    const AttributeSetField *field = userFieldEntry(set, n);
    return field ? field->caption() : std::string();
}

std::string getNoteFieldValue(const AttributeSet &set, const std::string &n)
{
    const AttributeSetField *field = userFieldEntry(set, n);
    return field && field->has_notes() ? field->notes().value() : std::string();
}

std::optional<AttributeSet_ListValue> getListValue(const AttributeSet &set, const std::string &n)
{
    const AttributeSetField *field = n.empty() ? nullptr : userFieldEntry(set, n);
    // Both an unset id of 0 and the -1 of the empty choice count as no list.
    if (!field || field->listvalue().codelistid() <= 0)
        return std::nullopt;
    return field->listvalue();
}

std::optional<AttributeSet_DimensionValue> getDimensionListValue(const AttributeSet &set, const std::string &n)
{
    const AttributeSetField *field = n.empty() ? nullptr : userFieldEntry(set, n);
    if (!field || field->dimensionvalue().codeid() < 1)
        return std::nullopt;
    // Only id and description are carried over, the same two members that mapDimensionValues fills
    // in its choices.
    AttributeSet_DimensionValue value;
    value.set_codeid(field->dimensionvalue().codeid());
    value.set_codedescription(field->dimensionvalue().codedescription());
    return value;
}

std::optional<QString> getWeightValue(const AttributeSet &set, const std::string &n)
{
    const AttributeSetField *field = userFieldEntry(set, n);
    if (!field)
        return std::nullopt;
    const double weight = field->weightedvalue().weight();
    char buffer[64];
    // Gives the shortest text that reads back as the same number, with a point whatever the
    // locale.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, weight).ptr;
    QString text = QString::fromLatin1(buffer, end - buffer);
    // Whole numbers get a decimal part: 2 becomes "2.0". A text with an exponent, such as "1e+22",
    // stays as it is, since a suffix would spoil it, and so do infinity and not-a-number.
    if (std::isfinite(weight) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

std::optional<AttributeSet_WeightedValue> getConditionListValue(const AttributeSet &set, const std::string &n)
{
    const AttributeSetField *field = n.empty() ? nullptr : userFieldEntry(set, n);
    if (!field || field->weightedvalue().codelistid() <= 0
        || field->weightedvalue().codelistdescription() == percentInCondition)
        return std::nullopt;
    // The weight is left out, so the result carries just what mapWeightedValues puts into a
    // choice.
    AttributeSet_WeightedValue value;
    value.set_codelistid(field->weightedvalue().codelistid());
    value.set_codelistdescription(field->weightedvalue().codelistdescription());
    return value;
}

bool getRequiredFieldValue(const AttributeSet &set, const std::string &n)
{
    const AttributeSetField *field = n.empty() ? nullptr : userFieldEntry(set, n);
    return field && field->required();
}

int getOrderValue(const AttributeSet &set, const std::string &n)
{
    const AttributeSetField *field = userFieldEntry(set, n);
    // The name is not tested here, so an entry whose name does not start with "User" also answers
    // with its order.
    return field && field->order() >= 0 && field->order() <= 999 ? field->order() : -1;
}

bool showsOrderCells(const AttributeSet &set, const std::string &n)
{
    return getListValue(set, n).has_value() || !getFieldvalue(set, n).empty();
}

bool showsCaptionCells(const AttributeSet &set, const std::string &n)
{
    return !getFieldvalue(set, n).empty();
}

// Emptying the caption of an entry added in this edit removes the whole entry, its note and list
// value included. A field the stored set has keeps its entry with an empty caption, which is
// created if the copy lacks it.
void setFieldValue(AttributeSet &set, const std::string &n, const std::string &text, bool storedHasField)
{
    if (text.empty() && !storedHasField) {
        removeNewUserFieldEntry(set, n);
        return;
    }
    userFieldEntryOrNew(set, n).set_caption(text);
}

void setNoteFieldValue(AttributeSet &set, const std::string &n, const std::string &text, bool storedHasField)
{
    if (!text.empty()) {
        userFieldEntryOrNew(set, n).mutable_notes()->set_value(text);
        return;
    }
    // An empty note never creates an entry.
    AttributeSetField *field = userFieldEntry(set, n);
    if (!field)
        return;
    // A note alone does not hold an entry added in this edit: once the note is emptied it goes,
    // unless a caption or a list value is left.
    if (field->caption().empty() && field->listvalue().codelistid() <= 0 && !storedHasField) {
        removeUserFieldEntries(set, n);
        return;
    }
    // The note is set to an empty text rather than cleared, so has_notes() stays true and the
    // emptied note is part of the copy.
    field->mutable_notes()->set_value(std::string());
}

void setListValue(AttributeSet &set, const std::string &n, const AttributeSet_ListValue &value, bool storedHasField)
{
    // For a stored field the -1 value is written into the entry, where getListValue reads it as no
    // list. If the copy has no such entry, a bare one is appended without a list value.
    if (value.codelistid() == -1) {
        if (!storedHasField)
            removeNewUserFieldEntry(set, n);
        else if (AttributeSetField *field = userFieldEntry(set, n))
            *field->mutable_listvalue() = value;
        else
            appendUserFieldEntry(set, n);
        return;
    }
    *userFieldEntryOrNew(set, n).mutable_listvalue() = value;
}

void setDimensionValue(AttributeSet &set, const std::string &n, const AttributeSet_DimensionValue &value)
{
    *userFieldEntryOrNew(set, n).mutable_dimensionvalue() = value;
}

// Changes an existing entry only; a weight for a missing field is dropped.
void setWeightFieldValue(AttributeSet &set, const std::string &n, const QString &text)
{
    bool ok = false;
    const double weight = text.trimmed().toDouble(&ok);
    AttributeSetField *field = userFieldEntry(set, n);
    if (!field || !ok || !std::isfinite(weight))
        return;
    // Without a chosen list the whole value is replaced, which drops a leftover id of -1 and its
    // description. With a list, only the weight changes and the list stays.
    if (field->weightedvalue().codelistid() < 1) {
        AttributeSet_WeightedValue fresh;
        fresh.set_weight(weight);
        *field->mutable_weightedvalue() = fresh;
    } else {
        field->mutable_weightedvalue()->set_weight(weight);
    }
}

void setWeightedValue(AttributeSet &set, const std::string &n, const AttributeSet_WeightedValue &value)
{
    AttributeSetField *field = userFieldEntry(set, n);
    if (!field)
        return;
    AttributeSet_WeightedValue fresh;
    fresh.set_codelistid(value.codelistid());
    fresh.set_codelistdescription(value.codelistdescription());
    // The weight comes from the entry, not from the value passed in: choices from
    // mapWeightedValues carry none, and storing one whole would lose the weight already entered.
    fresh.set_weight(field->weightedvalue().weight());
    *field->mutable_weightedvalue() = fresh;
}

void setRequiredFieldValue(AttributeSet &set, const std::string &n, bool flag)
{
    AttributeSetField *field = userFieldEntry(set, n);
    if (!field)
        return;
    // Switching off clears the flag instead of storing false.
    if (flag)
        field->set_required(true);
    else
        field->clear_required();
}

// Gives n the order and hands its old one to the first user field that held it: with A at 2 and B
// at 3, order 3 for A leaves B at 2. If nobody held it, n just moves there.
bool swapOrderIfAlreadyExists(AttributeSet &set, int order, const std::string &n)
{
    AttributeSetField *field = userFieldEntry(set, n);
    if (!field)
        return false;
    AttributeSetField *holder = nullptr;
    for (AttributeSetField &other : *set.mutable_fields())
        if (other.order() == order && other.fieldname().starts_with("User")) {
            holder = &other;
            break;
        }
    // Read before the new order is set, since the holder needs the old number.
    const int previous = field->order();
    field->set_order(order);
    if (holder && holder != field)
        holder->set_order(previous);
    return true;
}

// A field with an order trades places with the one after it. A field without one enters at the
// front, but only if some entry has order 1; otherwise the answer is false.
bool incrementOderValue(AttributeSet &set, const std::string &n)
{
    const int order = getOrderValue(set, n);
    clampUserFieldOrders(set);
    if (order != -1)
        return swapOrderIfAlreadyExists(set, order + 1, n);
    const bool someAtSecond = std::any_of(set.fields().begin(), set.fields().end(),
                                          [](const AttributeSetField &field) { return field.order() == 1; });
    if (!someAtSecond)
        return false;
    // Makes room at 0 first: orders 0 and 1 become 1 and 2, so the swap below finds no holder and
    // n simply takes 0.
    for (AttributeSetField &field : *set.mutable_fields())
        if (field.order() >= 0 && field.order() <= 999)
            field.set_order(field.order() + 1);
    return swapOrderIfAlreadyExists(set, 0, n);
}

bool decrementOrderValue(AttributeSet &set, const std::string &n, bool decrementOrderOnEditIfEmpty, bool onlyDecrement)
{
    if (onlyDecrement) {
        // The members are collected before the first change, so new numbers do not affect which
        // fields the loop visits. The name n plays no part in this mode.
        for (AttributeSetField *field : orderedUserFields(set)) {
            if (field->order() - 1 == 0)
                field->clear_order();
            else
                field->set_order(field->order() - 1);
        }
        return false;
    }
    const int order = getOrderValue(set, n);
    if (decrementOrderOnEditIfEmpty) {
        for (AttributeSetField *field : orderedUserFields(set)) {
            // Closes the gap n leaves: from 0, 1, 2, 3 with n at 1 come 0, -1, 1, 2. The test for
            // order >= 0 matters when n has none, as every member is greater than -1 and would
            // otherwise move down.
            if (order >= 0 && field->order() > order)
                field->set_order(field->order() - 1);
            else if (field->order() == order)
                field->set_order(-1);
        }
        return true;
    }
    clampUserFieldOrders(set);
    // A field at 0 or without an order has nowhere to go, and the answer is false. Otherwise n at
    // 2 goes to 1 and the field at 1 gets 2.
    return order > 0 && swapOrderIfAlreadyExists(set, order - 1, n);
}

// Moves n to place k and shifts the fields between its old and new place by one. An order equal to
// the present one changes no number but still answers true.
bool changeOrderOnEdit(AttributeSet &set, const std::string &n, int k)
{
    AttributeSetField *target = userFieldEntry(set, n);
    if (!target)
        return false;
    const int o = getOrderValue(set, n);
    std::vector<AttributeSetField *> members = orderedUserFields(set);
    const int count = static_cast<int>(members.size());
    // A place past the end pushes nobody aside, so k is stored as typed, even if that leaves a
    // gap; the next arrow click clamps it.
    if (o == -1 && k >= count) {
        target->set_order(k);
        return true;
    }
    // Brings n into the list with exactly -1, whatever out-of-range order it had, because the loop
    // recognises the field to be placed by that value.
    if (std::find(members.begin(), members.end(), target) == members.end()) {
        target->set_order(-1);
        members.push_back(target);
    }
    const int size = static_cast<int>(members.size());
    for (AttributeSetField *field : members) {
        const int current = field->order();
        if (o == -1) {
            // Inserting at k = 1 into 0, 1, 2 gives 0, 2, 3 and puts n at 1.
            if (current >= k)
                field->set_order(current + 1);
            else if (current == -1)
                field->set_order(k);
        } else if (k < o) {
            // Moving up from o = 3 to k = 1 turns 1 into 2 and 2 into 3, and n gets 1.
            if (k <= current && current < o)
                field->set_order(current + 1);
            else if (current == o)
                field->set_order(k);
        } else if (k > o) {
            // Moving down from o = 0 to k = 2 turns 1 into 0 and 2 into 1, and n gets 2. A k past
            // the end is cut to the last place, size - 1.
            if (current == o)
                field->set_order(k >= size ? size - 1 : k);
            else if (o < current && current <= k)
                field->set_order(current - 1);
        }
    }
    return true;
}

std::vector<std::string> codeListNames(const std::string &sectionTitle, const std::string &fieldNamePrefix)
{
    if (sectionTitle == "Condition Attributes")
        return {"condition", "conditionList"};
    if (sectionTitle == "Dimension Attributes")
        return {"unit"};
    if (sectionTitle == "User List Fields")
        return {fieldNamePrefix};
    return {};
}

std::vector<AttributeSet_ListValue> mapListValues(const GetCodeListsResult &result)
{
    return wholeCodeListChoices<AttributeSet_ListValue>(result);
}

std::vector<AttributeSet_WeightedValue> mapWeightedValues(const GetCodeListsResult &result)
{
    return wholeCodeListChoices<AttributeSet_WeightedValue>(result);
}

std::vector<AttributeSet_DimensionValue> mapDimensionValues(const GetCodeListsResult &result)
{
    std::vector<AttributeSet_DimensionValue> choices(1);
    choices.front().set_codeid(-1);
    choices.front().set_codedescription(emptyChoice);
    // lists(0) below needs at least one list, so an empty answer yields the empty choice alone.
    if (result.lists().empty())
        return choices;
    // Here the choices are the items of the first list, kept in the order of the answer; further
    // lists are ignored.
    for (const CodeListItem &item : result.lists(0).items()) {
        AttributeSet_DimensionValue &choice = choices.emplace_back();
        choice.set_codeid(item.codeid());
        choice.set_codedescription(item.description());
    }
    return choices;
}

std::vector<UserFieldColumnSpec> columnSet(ObjectType attributeType, const std::string &sectionTitle,
                                           ConditionType conditionType)
{
    using C = UserFieldColumn;
    const UserFieldColumnSpec order{C::order, QStringLiteral("Order"), 95};
    const UserFieldColumnSpec field{C::field, QStringLiteral("Field"), 155};
    const UserFieldColumnSpec label{C::label,
        sectionTitle == "User List Fields" ? QStringLiteral("List") : QStringLiteral("Label"), 475};
    const UserFieldColumnSpec hint{C::hintText, QStringLiteral("Hint Text"), 550};
    // Tested before the section titles, so an asset inspection gets these five columns in every
    // section.
    if (attributeType == ObjectType_AssetInspection)
        return {order, {C::required, QStringLiteral("Required"), 80}, field, label, hint};
    if (sectionTitle == "Condition Attributes") {
        std::vector<UserFieldColumnSpec> columns{field, label};
        if (conditionType == ConditionType_WeightedAverage)
            columns.push_back({C::conditionList, QStringLiteral("Condition List"), 550});
        columns.push_back({C::weight, QStringLiteral("Weight"), 150});
        return columns;
    }
    if (sectionTitle == "Dimension Attributes")
        return {field, {C::dimension, QStringLiteral("Dimension"), 475},
            {C::unitOfMeasure, QStringLiteral("Unit of Measure"), 475}};
    if (sectionTitle == "Environment Attributes")
        return {field, label};
    return {order, field, label, hint};
}

int columnSetWidth(const std::vector<UserFieldColumnSpec> &columns)
{
    int width = 0;
    for (const UserFieldColumnSpec &column : columns)
        width += column.width;
    return width;
}

// The three heights fit the counts rowCountFor returns at 50 for each row plus 50: 30 rows make
// 1550, 10 make 550 and 8 make 450.
int tableHeight(int rowCount)
{
    return rowCount == 30 ? 1550 : rowCount == 10 ? 550 : 450;
}

} // namespace explorers::user_fields
