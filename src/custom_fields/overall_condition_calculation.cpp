/*
 * Computes an asset's overall condition from the weighted attributes of a record and maps the
 * score to an item of the condition list. The constructor fixes which fields count, and load()
 * must fill the code items and the maximum code before the results mean anything. After that each
 * result is derived anew on request: attributes are checked first, summed into totals, turned into
 * a score by condition type, and matched to the nearest list item. An error in a loaded attribute
 * empties the totals and suppresses the score. Only the sorted condition list is cached between
 * calls.
 */
#include "custom_fields/overall_condition_calculation.h"

#include "meta/settings/settings_service.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"
#include "meta/settings/system_setting.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

namespace custom_fields {

using miravolt_api::AttributeSetField;
using miravolt_api::CodeListItem;

namespace {

const char *conditionListName = "Condition";
const char *percentListName = "PercentCondition";

std::string number(double value)
{
    return shortestNumberText(value).toStdString();
}

// D of the texts: the list's description and its id in brackets.
std::string listText(const miravolt_api::AttributeSet_WeightedValue &value)
{
    return value.codelistdescription() + " (" + std::to_string(value.codelistid()) + ")";
}

// An absent value or one of another type reads as 0, which attributes() treats as a code that is
// not set.
std::int64_t codeOf(const meta::Record &record, const std::string &name)
{
    const meta::LooseValue value = record[name];
    if (const auto *code = std::get_if<std::int64_t>(&value))
        return *code;
    return 0;
}

} // namespace

QString shortestNumberText(double value)
{
    // NaN and the infinities are handled first, since their plain texts hold neither a point nor
    // an "e" and would get ".0" appended below. Ordinary values come out as 3 to "3.0" and 2.5 to
    // "2.5".
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // A whole number without an exponent reads as a decimal with ".0".
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// A loaded attribute with code 5 and no error reads "Attr(5, LV)"; with an error, the "V" gives
// way to the error text.
std::string OverallConditionCalculation::Attribute::toString() const
{
    std::string text = "Attr(" + std::to_string(code) + ", ";
    if (loaded)
        text += "L";
    text += error ? ", err: " + *error : std::string("V");
    return text + ")";
}

OverallConditionCalculation::OverallConditionCalculation(record::AttributeSetModel attributeSet, meta::Record record,
                                                         record::CodeFieldService codes)
    : m_attributeSet(std::move(attributeSet)), m_record(std::move(record)), m_codes(std::move(codes))
{
    for (const std::string &name : m_attributeSet.fieldNames()) {
        // Only fields whose name starts with "Attribute" and that carry a weighted value take
        // part; everything later works on this fixed selection.
        if (!name.starts_with("Attribute"))
            continue;
        const AttributeSetField *field = m_attributeSet.getField(name);
        if (field && field->has_weightedvalue())
            m_conditionFields.push_back(*field);
    }
}

miravolt_api::ConditionType OverallConditionCalculation::conditionType() const
{
    return m_attributeSet.attributeSet().conditiontype();
}

std::vector<record::CodeListId> OverallConditionCalculation::listsToRead() const
{
    std::vector<record::CodeListId> lists;
    // Two fields may name the same list, which then appears twice here; load() stores items by
    // code id, so the repetition does not change the result.
    for (const AttributeSetField &field : m_conditionFields)
        lists.push_back(record::CodeListId::withListId(field.weightedvalue().codelistid()));
    lists.push_back(record::CodeListId::named(conditionListName));
    if (conditionType() == miravolt_api::ConditionType_ConditionDistribution)
        lists.push_back(record::CodeListId::named(percentListName));
    return lists;
}

QCoro::Task<void> OverallConditionCalculation::load(bool force)
{
    // Dropped so that conditionList() builds its sorted copy again from the freshly read list.
    if (force)
        m_conditionList.reset();
    for (const record::CodeListId &id : listsToRead()) {
        record::CodeListPtr list = force ? nullptr : m_codes.getList(id);
        if (!list) {
            const meta::FutureValue<record::CodeListPtr> value = m_codes.loadList(id);
            meta::FutureValueStatePtr<record::CodeListPtr> state;
            if (force) {
                // A forced load waits for the next state of a renewed read, whereas the other
                // branch accepts a value that is already there.
                const meta::FutureValue<record::CodeListPtr> fresh = value.withMaxAge();
                state = co_await fresh.nextState();
            } else {
                state = co_await value.stateWithValue();
            }
            const auto &result = state->result();
            if (result && result->isSuccess() && result->value())
                list = *result->value();
        }
        // A list that could not be read is skipped, and items stored by an earlier load stay in
        // place.
        if (!list)
            continue;
        // All lists share one map keyed by code id, so an item read later replaces an earlier one
        // with the same id.
        for (const CodeListItem &item : list->items())
            m_items.insert_or_assign(item.codeid(), item);
    }
    if (!force && maxCode())
        co_return;
    co_await meta::SystemSetting<double>::load(meta::SystemPreference::maxCode(), force);
    if (maxCode())
        co_return;
    // A read of the settings that another screen started answers at once with its running
    // state, which holds no value yet: wait for that read, then take the setting from it.
    const meta::FutureValue<meta::SettingsState> settings = meta::SettingsService::futureValue(meta::systemSettingKeys());
    // If no read is running, there is nothing to wait for, and the maximum code stays unknown.
    if (settings.currentState()->status() != meta::FutureValueStatus::loading)
        co_return;
    co_await settings.withMaxAge().nextState();
    co_await meta::SystemSetting<double>::load(meta::SystemPreference::maxCode(), false);
}

std::vector<OverallConditionCalculation::Attribute> OverallConditionCalculation::attributes() const
{
    const bool weightedAverage = conditionType() == miravolt_api::ConditionType_WeightedAverage;
    std::vector<Attribute> out;
    out.reserve(m_conditionFields.size());
    for (const AttributeSetField &field : m_conditionFields) {
        Attribute a;
        a.weightedValue = field.weightedvalue();
        a.code = codeOf(m_record, field.fieldname());
        // Code 0 means nothing was chosen. Such an attribute needs no item and therefore counts as
        // loaded, though it still gets an error below.
        const bool unset = a.code == 0;
        if (!unset) {
            const auto found = m_items.find(std::int32_t(a.code));
            if (found != m_items.end())
                a.item = found->second;
        }
        a.loaded = unset || a.item;
        // A weighted average counts an attribute without a weight with the weight 0.
        const bool hasWeight = a.weightedValue.has_weight() || weightedAverage;
        const double weight = a.weightedValue.has_weight() ? a.weightedValue.weight() : 0.0;
        const std::string list = listText(a.weightedValue);
        const std::string code = std::to_string(a.code);
        // The order decides which error is reported: first a missing code, then a missing weight
        // in the attribute set, which cannot occur for a weighted average, and last a code item
        // that is absent or has no weight of its own.
        if (unset)
            a.error = "Code from code list '" + list + "' not set";
        else if (!hasWeight)
            a.error = "A weight is not set for the list '" + list + "' which is referenced by code with id '" + code + "'";
        else if (a.item && a.item->has_weight())
            a.error.reset();
        else
            a.error = "A weight is not set for the list '" + list + "' which is referenced by code with id '" + code +
                      "' (not loaded)";
        // Two different weights meet here: the point is the weight of the chosen code item, while
        // the weight comes from the attribute set.
        if (a.valid()) {
            a.point = a.item->weight().value();
            a.weight = weight;
        }
        out.push_back(std::move(a));
    }
    return out;
}

std::optional<std::string> OverallConditionCalculation::attributeError() const
{
    // Attributes still waiting for their item are passed over, because their error may vanish once
    // the lists are read. The first error among the loaded ones is returned.
    for (const Attribute &a : attributes())
        if (a.loaded && !a.valid())
            return a.error;
    return std::nullopt;
}

OverallConditionCalculation::Totals OverallConditionCalculation::totals() const
{
    Totals t;
    // An attribute error leaves nothing usable; the diagnostic text names it.
    if (attributeError())
        return t;
    t.usable = attributes();
    for (const Attribute &a : t.usable) {
        // Each point is cut to a whole number before it is added, so 33.9 and 66.9 give 99, not
        // 100. The score below uses the uncut points.
        t.points += std::int64_t(std::trunc(a.point));
        t.maxWeight = std::max(t.maxWeight, a.weight);
        t.weight += a.weight;
        t.score += a.point * a.weight;
    }
    return t;
}

bool OverallConditionCalculation::loaded() const
{
    // An empty set of attributes passes the check, but the maximum code is required for every
    // condition type, even where the score does not use it.
    const std::vector<Attribute> all = attributes();
    return std::all_of(all.begin(), all.end(), [](const Attribute &a) { return a.loaded; }) && maxCode().has_value();
}

std::optional<double> OverallConditionCalculation::maxCode() const
{
    return meta::getSetting(&meta::SystemPreference::maxCode);
}

std::optional<double> OverallConditionCalculation::pointScore() const
{
    // Totals are empty after an attribute error, so going on would divide zero by zero for a
    // weighted average.
    if (attributeError())
        return std::nullopt;
    const Totals t = totals();
    switch (conditionType()) {
    case miravolt_api::ConditionType_WeightedAverage:
        // Without condition attributes there is nothing to average (0 / 0 would read "NaN").
        if (m_conditionFields.empty())
            return std::nullopt;
        // Points 2 and 4 with weights 1 and 3 give a score of 14 over a weight of 4, which is 3.5.
        return t.score / t.weight;
    case miravolt_api::ConditionType_ConditionDistribution: {
        const std::optional<double> max = maxCode();
        // The points are percentages here and must add up to exactly 100. Points 40 and 60 with
        // weights 5 and 10 give a score of 800; with a maximum code of 5 the result is 800 * 5 /
        // (10 * 100) = 4.
        if (max && t.points == 100)
            return t.score * *max / (t.maxWeight * 100);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<std::string> OverallConditionCalculation::warning() const
{
    if (!loaded())
        return std::nullopt;
    const Totals t = totals();
    // Checked before the condition type, so this text takes precedence over the one about the
    // percentages.
    if (!t.usable.empty() && t.maxWeight == 0)
        return "All condition points for this list are 0";
    switch (conditionType()) {
    case miravolt_api::ConditionType_ConditionDistribution:
        // Usable attributes are also missing after an attribute error; the text then leaves out
        // the sum. With points adding up to 90 it ends in "(90%)".
        if (t.usable.empty() || t.points != 100) {
            std::string text = "The condition scores for this asset do not add up to 100%";
            if (!t.usable.empty())
                text += " (" + std::to_string(t.points) + "%)";
            return text;
        }
        return std::nullopt;
    case miravolt_api::ConditionType_WeightedAverage:
        return attributeError();
    default:
        return std::nullopt;
    }
}

const std::vector<CodeListItem> *OverallConditionCalculation::conditionList() const
{
    // The outer optional tells whether the list was looked up, the inner one whether it was found.
    // A missing list is remembered too, until a forced load resets it.
    if (!m_conditionList) {
        const record::CodeListPtr list = m_codes.getList(record::CodeListId::named(conditionListName));
        if (!list) {
            m_conditionList.emplace(std::nullopt);
        } else {
            std::vector<CodeListItem> items;
            for (const CodeListItem &item : list->items())
                if (item.has_weight())
                    items.push_back(item);
            // Ascending weights are what codeListItem() relies on to find the two neighbours of a
            // score; the stable sort keeps items of equal weight in list order.
            std::stable_sort(items.begin(), items.end(), [](const CodeListItem &a, const CodeListItem &b) {
                return a.weight().value() < b.weight().value();
            });
            m_conditionList.emplace(std::move(items));
        }
    }
    // The pointer leads into the cached member, so it must not be kept across a forced load.
    return *m_conditionList ? &**m_conditionList : nullptr;
}

std::optional<CodeListItem> OverallConditionCalculation::codeListItem() const
{
    const std::optional<double> score = pointScore();
    const std::vector<CodeListItem> *list = conditionList();
    if (!score || !list)
        return std::nullopt;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const double w = (*list)[i].weight().value();
        if (w == *score)
            return (*list)[i];
        // Skips the last item, which has no upper neighbour, and items above the score. A score
        // below the smallest or above the largest weight therefore finds no item.
        if (i + 1 == list->size() || w > *score)
            continue;
        const double next = (*list)[i + 1].weight().value();
        // The nearer neighbour wins and a tie goes to the upper one: with weights 1, 2 and 3, a
        // score of 2.4 picks 2, while 2.5 picks 3.
        if (next >= *score)
            return std::abs(w - *score) < std::abs(next - *score) ? (*list)[i] : (*list)[i + 1];
    }
    return std::nullopt;
}

std::optional<std::string> OverallConditionCalculation::codeFieldName() const
{
    if (const std::optional<CodeListItem> item = codeListItem()) {
        // A matched item without a description gives no name at all; the number is the fallback
        // only when no item matches, so an unmatched 4 reads "4.0".
        if (item->description().empty())
            return std::nullopt;
        return item->description();
    }
    if (const std::optional<double> score = pointScore())
        return number(*score);
    return std::nullopt;
}

// Builds a diagnostic line from the same calls the results use, with "null" for a missing maximum
// code, score or name; attribute errors appear in it even when the score is suppressed.
std::string OverallConditionCalculation::toString() const
{
    std::string attributesText;
    for (const Attribute &a : attributes())
        attributesText += (attributesText.empty() ? "" : ", ") + a.toString();
    const std::optional<double> max = maxCode();
    const std::optional<double> score = pointScore();
    const std::optional<std::string> name = codeFieldName();
    return "OverallConditionCalculation((" + attributesText + ", MaxCode(" + (max ? number(*max) : "null") +
           "), Type(" + miravolt_api::ConditionType_Name(conditionType()) + ")) => (" +
           (score ? number(*score) : "null") + ", " + name.value_or("null") + ")";
}

} // namespace custom_fields
