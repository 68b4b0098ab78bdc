// The rules of the unit fields and the state of a unit drop-down.
#include "custom_fields/unit_type_selection.h"

#include "custom_fields/rule_reading.h"

#include "meta/records/record.h"

namespace custom_fields {

using namespace miravolt_api;

bool assetTypeUnitReadOnly(const meta::Record *record)
{
    // Unset and 0 both leave the unit editable. A std::invalid_argument from the reading is logged
    // and also leaves it editable; other exceptions pass to the caller.
    try {
        const std::optional<std::int64_t> by = currentInteger(record, "DimValBy");
        return by && *by != 0;
    } catch (const std::invalid_argument &) {
        logRuleFailure(std::current_exception());
        return false;
    }
}

bool resourceStandardRateReadOnly(const meta::Record *record) { return currentTrue(record, "Deleted"); }

bool contractorStandardRateHidden(const meta::Record *record)
{
    if (!record || record->recordKey().objectKey().objecttype() != ObjectType_ResourceC)
        return false;
    // Unset and 0 are treated alike: no "CParent" hides the rate, while a parent id of 17 shows
    // it.
    return currentId(record, "CParent").value_or(0) == 0;
}

std::string unitOfTimeCompanion(const std::string &rateField)
{
    if (rateField == "StandardRate" || rateField == "OvertimeRate" || rateField == "StandbyRate" ||
        rateField == "DoubleRate")
        return rateField + "DisplayUnit";
    return {};
}

UnitTypeSelection::UnitTypeSelection(Access access, bool readOnly, QObject *parent)
    : QObject(parent), m_access(std::move(access)), m_readOnly(readOnly)
{
}

// Tells a start() that is still waiting for its list that this object is gone.
UnitTypeSelection::~UnitTypeSelection() { *m_alive = false; }

QCoro::Task<void> UnitTypeSelection::start()
{
    if (!m_access.loadList)
        co_return;
    // The coroutine keeps its own share of the flag, because m_alive cannot be read once the
    // object is destroyed. After the wait, the flag must be tested before any member is touched.
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<CodeList> list = co_await m_access.loadList();
    if (!*alive || !list)
        co_return;
    m_list = std::move(list);
    select();
    Q_EMIT changed();
}

std::vector<CodeListItem> UnitTypeSelection::items() const
{
    if (!m_list)
        return {};
    return {m_list->items().begin(), m_list->items().end()};
}

void UnitTypeSelection::select()
{
    // Cleared first, so that a unit missing from the list shows as no selection and not as the
    // previous one. If a code occurs twice, the first item wins.
    m_selected.reset();
    const std::optional<std::int64_t> unit = m_access.unit ? m_access.unit() : std::nullopt;
    if (!unit || !m_list)
        return;
    for (const CodeListItem &item : m_list->items())
        if (item.codeid() == *unit) {
            m_selected = item;
            return;
        }
}

void UnitTypeSelection::recordChanged()
{
    select();
    Q_EMIT changed();
}

void UnitTypeSelection::choose(const std::optional<CodeListItem> &item)
{
    if (m_readOnly || !item || !m_access.writeUnit)
        return;
    // m_selected is left alone here; it moves only when select() reads the unit field again, so
    // the field remains the one source of the selection.
    m_access.writeUnit(item->codeid());
}

} // namespace custom_fields

#include "moc_unit_type_selection.cpp"
