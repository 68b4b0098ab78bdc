/*
 * Chooses the view for an attribute, builds the queries and keys of the embedded lists, and holds
 * the due dates as a working copy beside a baseline. Edits change one working entry by its index
 * and end in write(), which emits changed and then hands out the full list. The baseline moves
 * only when fill() loads both copies together, at construction and after a refresh, so undo goes
 * back to the last loaded value.
 */
#include "custom_fields/inspection_history_rules.h"

#include "form/local_date_time.h"
#include "meta/keys/object_key.h"
#include "query/context_query.h"

namespace custom_fields {

using namespace miravolt_api;

// The match is exact and case-sensitive; an unlisted name gives None with an empty context.
InspectionHistoryChoice inspectionHistoryChoice(const std::string &attributeName)
{
    struct Row {
        const char *attribute;
        InspectionHistoryView view;
        const char *context;
    };
    static const Row rows[] = {
        {"ConditionInspectionHistoryList", InspectionHistoryView::ConditionHistories, "AssetConditionHistoriesForAsset"},
        {"DefectInspectionHistoryList", InspectionHistoryView::DefectInspections, "DefectInspectionsForAsset"},
        {"AssetInspectionsDueDates", InspectionHistoryView::DueDates, ""},
    };
    for (const Row &row : rows)
        if (attributeName == row.attribute)
            return {row.view, row.context};
    return {};
}

query::ContextQuery inspectionListQuery(const std::string &context, const ObjectKey &first,
                                        const std::optional<ObjectKey> &second)
{
    return query::ContextQuery::forContext(
        context, {.parameterObjectKey = first, .parameterObjectKey2 = second, .valueKey = context});
}

ObjectKey standardInspectionKey(const InspectionDueDateDetails &entry)
{
    return meta::objectKeyFor(ObjectType_StandardInspection, {.id = entry.standardinspectionid().value()});
}

InspectionDueDates::InspectionDueDates(std::shared_ptr<const Message> value, Writer write, QObject *parent)
    : QObject(parent), m_write(std::move(write))
{
    fill(value);
}

// A null value leaves both lists empty. Edits never add or remove entries, so the same index means
// the same due date in both lists until the next fill.
void InspectionDueDates::fill(const std::shared_ptr<const Message> &value)
{
    m_working.clear();
    m_baseline.clear();
    if (!value)
        return;
    m_working.assign(value->inspectionduedatedetails().begin(), value->inspectionduedatedetails().end());
    m_baseline = m_working;
}

// With 1 May loaded, the menu is Clear. After picking 3 May it is Clear and Undo, after clearing
// it is Undo alone, and picking 1 May again brings back Clear alone.
std::vector<DueDateMenuEntry> InspectionDueDates::menu(std::size_t index) const
{
    std::vector<DueDateMenuEntry> entries;
    if (index >= m_working.size())
        return entries;
    const InspectionDueDateDetails &entry = m_working[index];
    if (form::LocalDateTime::fromTimestampValue(entry.nextinspectiondate()).hasValue())
        entries.push_back(DueDateMenuEntry::Clear);
    // An entry the baseline lacks counts as unchanged.
    if (index < m_baseline.size()) {
        const auto loaded = form::LocalDateTime::fromTimestampValue(m_baseline[index].nextinspectiondate());
        if (!(form::LocalDateTime::fromTimestampValue(entry.nextinspectiondate()) == loaded))
            entries.push_back(DueDateMenuEntry::Undo);
    }
    return entries;
}

void InspectionDueDates::pick(std::size_t index, const form::LocalDateTime &value)
{
    // A pick without a value is ignored, so a date is removed only through clear() or undo().
    if (index >= m_working.size() || !value.hasValue())
        return;
    *m_working[index].mutable_nextinspectiondate() = value.timestampValue();
    write();
}

void InspectionDueDates::clear(std::size_t index)
{
    if (index >= m_working.size())
        return;
    m_working[index].clear_nextinspectiondate();
    write();
}

void InspectionDueDates::undo(std::size_t index)
{
    if (index >= m_working.size() || index >= m_baseline.size())
        return;
    // Copies the absence of a date too; assigning the default message instead would mark the field
    // as set.
    if (m_baseline[index].has_nextinspectiondate())
        *m_working[index].mutable_nextinspectiondate() = m_baseline[index].nextinspectiondate();
    else
        m_working[index].clear_nextinspectiondate();
    write();
}

void InspectionDueDates::run(std::size_t index, DueDateMenuEntry entry)
{
    if (entry == DueDateMenuEntry::Clear)
        clear(index);
    else
        undo(index);
}

// Acts on the change from true to false. For the calls false, true, true, false only the last one
// refills, and edits still in the working list are replaced by the reloaded value.
void InspectionDueDates::refreshingSeen(bool refreshing, const std::function<std::shared_ptr<const Message>()> &value)
{
    const bool ended = m_lastRefreshing && !refreshing;
    m_lastRefreshing = refreshing;
    if (!ended)
        return;
    fill(value());
    Q_EMIT changed();
}

void InspectionDueDates::write()
{
    auto message = std::make_shared<Message>();
    for (const InspectionDueDateDetails &entry : m_working)
        *message->add_inspectionduedatedetails() = entry;
    // Emitted before the writer runs, so a directly connected slot sees the edited entries while
    // the writer has not yet received them.
    Q_EMIT changed();
    if (m_write)
        m_write(std::move(message));
}

} // namespace custom_fields

#include "moc_inspection_history_rules.cpp"
