/*
 * Keeps the state behind the financial tool inputs and turns it into the API messages their fields
 * store. The summary slots and the two check list selections follow one path: the server's list
 * comes in first, a user action or stored value then changes the slots or the selection, and
 * value() builds a fresh message that write() hands to the writer callback. Slots and boxes refer
 * to that list by position, so it has to be loaded before stored pairs or toggles can find their
 * target. The slots also emit changed(), before any write; the selections have no signal. The
 * remaining functions keep no state and interpret stored parameters and preferences.
 */
#include "custom_fields/financial_tool_rules.h"

#include "api/helpers/financial_utilities.h"
#include "query/context_query.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace custom_fields {

using namespace miravolt_api;

// The level is read from the member, not from source, which has already been moved from; this
// relies on field being declared before level. A field without a level starts at 0, not at none.
SummaryFieldDefinition::SummaryFieldDefinition(SummaryField source)
    : field(std::move(source)), level(field.has_level() ? field.level().value() : 0)
{
}

bool SummaryFieldDefinition::isHierarchy() const
{
    // A code field is required in both cases. With one present, either the exact text "Hierarchy"
    // in it or a field name starting with "sysu" in any letter case is enough, so code "X" with
    // name "SysURegion" counts.
    const QString codeField = QString::fromStdString(field.codefield()).trimmed();
    if (field.fieldid() <= 0 || codeField.isEmpty())
        return false;
    return codeField == QStringLiteral("Hierarchy") ||
           QString::fromStdString(field.fieldname()).toLower().startsWith(QStringLiteral("sysu"));
}

bool SummaryFieldDefinition::isList() const
{
    return !QString::fromStdString(field.codefield()).trimmed().isEmpty() ||
           QString::fromStdString(field.fieldname()).contains(QStringLiteral("UserList"));
}

QString SummaryFieldDefinition::text() const
{
    if (field.fieldid() <= 0)
        return QStringLiteral("Not set");
    return QString::fromStdString(field.queryname()) + QLatin1Char('.') + QString::fromStdString(field.fieldname());
}

SummaryField SummaryFieldDefinition::toApi() const
{
    SummaryField out = field;
    out.clear_level();
    // mutable_level() makes the level present in the message even when none is held; its value is
    // then left unset.
    auto *written = out.mutable_level();
    if (level)
        written->set_value(*level);
    out.set_ishierarchy(isHierarchy());
    out.set_islist(isList());
    return out;
}

PostValParameters PostValParameters::parse(const std::string &value)
{
    PostValParameters parsed;
    QStringList parts = QString::fromStdString(value).split(QLatin1Char(';'));
    for (QString &part : parts)
        part = part.trimmed();
    // Gives none for a position past the end as well as for text that is no date. The C locale
    // keeps the stored format independent of the user's language settings.
    const auto date = [&](qsizetype at) -> std::optional<QDate> {
        if (at >= parts.size())
            return std::nullopt;
        const QDate day = QLocale::c().toDate(parts.at(at), QStringLiteral("d/MM/yyyy"));
        return day.isValid() ? std::optional(day) : std::nullopt;
    };
    // The two dates count together: a value without both leaves the run's dates as they are.
    if (const auto opening = date(0), closing = date(1); opening && closing) {
        parsed.opening = opening;
        parsed.closing = closing;
    }
    // Numbers are read from the third part on, whether or not the dates were accepted. For
    // "1/07/2024; 31/07/2024; 12; 2; 15" they are 12, 2 and 15, which give the single pair (12,
    // 2).
    std::vector<int> numbers;
    for (qsizetype i = 2; i < parts.size(); ++i) {
        bool whole = false;
        const int number = parts.at(i).toInt(&whole);
        if (whole)
            numbers.push_back(number);
    }
    // Comparing i + 1 with the size, rather than i with size() - 1, keeps the unsigned arithmetic
    // from wrapping when there are no numbers.
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2)
        parsed.pairs.emplace_back(numbers[i], numbers[i + 1]);
    return parsed;
}

SummaryFieldSlots::SummaryFieldSlots(Writer write, QObject *parent) : QObject(parent), m_write(std::move(write)) {}

SummaryFieldSlots::~SummaryFieldSlots() = default;

// The slots hold indexes into m_definitions, so they must be emptied whenever the list is
// replaced, or they would point at other fields or past the end. Nothing is written here; the
// stored pairs are applied afterwards.
void SummaryFieldSlots::setDefinitions(const SummaryViewFieldsData &listed)
{
    m_definitions.clear();
    for (const SummaryField &field : listed.summaryfields())
        m_definitions.emplace_back(field);
    m_slots = {};
    m_levels = {};
    Q_EMIT changed();
}

void SummaryFieldSlots::setSlot(std::size_t at, std::optional<std::size_t> definition)
{
    m_slots[at] = definition;
    const SummaryFieldDefinition *held = definition ? &m_definitions[*definition] : nullptr;
    // A level text appears only for a hierarchy field with a level above 0; otherwise the box is
    // left empty.
    m_levels[at] = held && held->isHierarchy() && held->level && *held->level > 0 ? QString::number(*held->level)
                                                                                  : QString();
}

void SummaryFieldSlots::applyPairs(const std::vector<std::pair<int, int>> &pairs)
{
    fill(pairs);
    Q_EMIT changed();
    write();
}

void SummaryFieldSlots::showHeld(const std::vector<std::pair<int, int>> &pairs)
{
    fill(pairs);
    Q_EMIT changed();
}

// Fills from the first slot on without gaps and stops after four matches. If field 99 is not
// listed, the pairs (99, 1) and (12, 2) put field 12 with level 2 in slot 1.
void SummaryFieldSlots::fill(const std::vector<std::pair<int, int>> &pairs)
{
    m_slots = {};
    m_levels = {};
    std::size_t filled = 0;
    for (const auto &[fieldId, level] : pairs) {
        if (filled == m_slots.size())
            break;
        const auto found = std::ranges::find_if(m_definitions,
                                                [id = fieldId](const SummaryFieldDefinition &d) { return d.fieldId() == id; });
        if (found == m_definitions.end())
            continue;
        // The level goes into the definition as well as the text, because value() takes it from
        // the definition.
        found->level = level;
        m_slots[filled] = std::size_t(found - m_definitions.begin());
        m_levels[filled] = level > 0 ? QString::number(level) : QString();
        ++filled;
    }
}

void SummaryFieldSlots::choose(int slot, std::optional<std::size_t> definition)
{
    const auto at = std::size_t(slot - 1);
    // An index outside the list and the entry with field ID 0 both count as choosing nothing.
    if (definition && (*definition >= m_definitions.size() || m_definitions[*definition].fieldId() == 0))
        definition.reset();
    setSlot(at, definition);
    // Emptying the later slots keeps the filled ones contiguous, which slotReadOnly() relies on.
    // With A, B and C held, choosing D in slot 2 leaves A and D.
    for (std::size_t later = at + 1; later < m_slots.size(); ++later)
        setSlot(later, std::nullopt);
    Q_EMIT changed();
    write();
}

void SummaryFieldSlots::editLevel(int slot, const QString &text)
{
    const auto at = std::size_t(slot - 1);
    const std::optional<std::size_t> held = m_slots[at];
    if (!held || !m_definitions[*held].isHierarchy())
        return;
    // The text is kept as typed even when it is no whole number, so the box does not lose
    // unfinished input; the definition's level is then none.
    m_levels[at] = text;
    bool whole = false;
    const int level = text.trimmed().toInt(&whole);
    m_definitions[*held].level = whole ? std::optional(level) : std::nullopt;
    // Another slot holding the same field shares its level.
    for (std::size_t other = 0; other < m_slots.size(); ++other)
        if (other != at && m_slots[other] == held)
            m_levels[other] = text;
    Q_EMIT changed();
    write();
}

bool SummaryFieldSlots::slotReadOnly(int slot) const
{
    // Slot numbers start at 1 and indexes at 0, so slot - 2 is the index of the slot before. Slot
    // 1 has none before it and stays open.
    return slot > 1 && !m_slots.at(std::size_t(slot - 2));
}

bool SummaryFieldSlots::levelReadOnly(int slot) const
{
    const std::optional<std::size_t> held = slotDefinition(slot);
    return !held || !m_definitions[*held].isHierarchy();
}

QString SummaryFieldSlots::hint(int slot)
{
    return QStringLiteral("Choose Summary Field ") + QString::number(slot);
}

SummaryViewFieldsData SummaryFieldSlots::value() const
{
    SummaryViewFieldsData out;
    for (const std::optional<std::size_t> &held : m_slots)
        if (held && m_definitions[*held].fieldId() > 0)
            *out.add_summaryfields() = m_definitions[*held].toApi();
    return out;
}

void SummaryFieldSlots::write()
{
    // The writer may be empty. It receives a new constant message each time, so later edits do not
    // alter one already handed over.
    if (m_write)
        m_write(std::make_shared<const SummaryViewFieldsData>(value()));
}

namespace {

bool contains(const std::vector<int> &values, int value)
{
    return std::ranges::find(values, value) != values.end();
}

void append(std::vector<int> &values, int value)
{
    if (!contains(values, value))
        values.push_back(value);
}

void removeValue(std::vector<int> &values, int value)
{
    std::erase(values, value);
}

} // namespace

void ValueTransactionSelection::setItems(std::vector<EnumerationItem> items,
                                         const std::shared_ptr<const ValueTransactionTypes> &held)
{
    m_items = std::move(items);
    // Later calls replace the members but leave the ticks alone. An empty list does not count as
    // the start, so the defaults still apply when members arrive.
    if (m_started || m_items.empty())
        return;
    m_started = true;
    // A null value and an empty one are treated alike: both lead to the default selection below.
    // Held types are taken over without writing, so opening the form does not change the field.
    if (held && held->tansactionvalues_size() > 0) {
        for (const int value : held->tansactionvalues())
            append(m_selection, value);
        // Every type held reads as "All", as the first selection shows it.
        m_all = std::ranges::all_of(m_items, [&](const EnumerationItem &item) {
            // Member 0 stands for "All" and is skipped, since value() never writes it. With
            // members 0, 1 and 2 and a held value of 1 and 2, "All" turns on and 0 joins the
            // selection so that its box shows ticked.
            return item.value() == 0 || contains(m_selection, item.value());
        });
        if (m_all)
            append(m_selection, 0);
        return;
    }
    // "All" can be on only if the list has a member 0. Without one, everything is still selected
    // but the boxes stay changeable.
    m_all = std::ranges::any_of(m_items, [](const EnumerationItem &item) { return item.value() == 0; });
    for (const EnumerationItem &item : m_items)
        append(m_selection, item.value());
    write();
}

bool ValueTransactionSelection::selected(int value) const
{
    return contains(m_selection, value);
}

bool ValueTransactionSelection::checked(std::size_t item) const
{
    return selected(m_items.at(item).value());
}

bool ValueTransactionSelection::enabled(std::size_t item) const
{
    // The box of member 0 stays enabled while "All" is on, so the user can turn it off again.
    return !(m_all && m_items.at(item).value() != 0);
}

void ValueTransactionSelection::toggle(std::size_t item, bool check)
{
    const int value = m_items.at(item).value();
    if (check) {
        if (value == 0) {
            m_all = true;
            for (const EnumerationItem &member : m_items)
                append(m_selection, member.value());
        } else {
            append(m_selection, value);
        }
    } else {
        m_all = false;
        // Clearing "All" removes every type, not just the 0, and the other boxes become
        // changeable.
        if (value == 0)
            m_selection.clear();
        else
            removeValue(m_selection, value);
    }
    write();
}

ValueTransactionTypes ValueTransactionSelection::value() const
{
    ValueTransactionTypes out;
    for (const int value : m_selection)
        if (value != 0 && ValueTransactionEnum_IsValid(value))
            out.add_tansactionvalues(ValueTransactionEnum(value));
    return out;
}

void ValueTransactionSelection::write() const
{
    if (m_write)
        m_write(std::make_shared<const ValueTransactionTypes>(value()));
}

void BatchRevaluationSelection::setItems(std::vector<EnumerationItem> items,
                                         const std::shared_ptr<const BatchRevaluationOptionsValues> &held)
{
    m_items = std::move(items);
    if (m_started || m_items.empty())
        return;
    m_started = true;
    if (held && held->options_size() > 0) {
        for (const int option : held->options())
            append(m_selection, option);
        return;
    }
    // A default is added only if the server listed it, so no option is selected without a box to
    // untick it.
    for (const int option : {int(LimitACD), int(DepreciateBefore)})
        if (std::ranges::any_of(m_items, [&](const EnumerationItem &item) { return item.value() == option; }))
            append(m_selection, option);
    write();
}

bool BatchRevaluationSelection::enabledFor(std::optional<std::int64_t> method, int option)
{
    // With no method set every option is open, whereas a method that is not handled below closes
    // them all.
    if (!method)
        return true;
    switch (*method) {
    case Replacement: return option == DepreciateBefore;
    case BatchCondition:
    case InspectionDate: return true;
    case Age: return option != SetExpiryDateForConditionValuation;
    default: return false;
    }
}

bool BatchRevaluationSelection::selected(int value) const
{
    return contains(m_selection, value);
}

bool BatchRevaluationSelection::checked(std::size_t item) const
{
    // A disabled option shows unticked but stays in m_selection. If LimitACD is ticked and the
    // method becomes Replacement, this returns false; back at BatchCondition it returns true again
    // without a new tick.
    return selected(m_items.at(item).value()) && enabled(item);
}

void BatchRevaluationSelection::toggle(std::size_t item, bool check)
{
    const int value = m_items.at(item).value();
    if (check)
        append(m_selection, value);
    else
        removeValue(m_selection, value);
    write();
}

BatchRevaluationOptionsValues BatchRevaluationSelection::value() const
{
    BatchRevaluationOptionsValues out;
    // The method is not consulted, so a ticked option is written even while its box is disabled.
    for (const int value : m_selection)
        if (BatchRevaluationOptions_IsValid(value))
            out.add_options(BatchRevaluationOptions(value));
    return out;
}

void BatchRevaluationSelection::write() const
{
    if (m_write)
        m_write(std::make_shared<const BatchRevaluationOptionsValues>(value()));
}

QString enumerationItemText(const EnumerationItem &item)
{
    // Presence decides, not content: a display value that is present but empty is used as it is.
    if (item.has_displayvalue())
        return QString::fromStdString(item.displayvalue().value());
    return QString::fromStdString(item.tag());
}

std::optional<std::string> filterPreferenceName(ObjectType tool)
{
    if (tool == ObjectType_BatchRollBack || !api::isTypeFinancialUtility(tool))
        return std::nullopt;
    std::optional<std::string> name = query::ContextQuery::selectContextForObjectType(tool);
    // A blank context name counts as no preference, so callers need to test only for none.
    if (name && QString::fromStdString(*name).trimmed().isEmpty())
        return std::nullopt;
    return name;
}

ObjectKey storedFilterKey(ObjectType tool, const std::string &preferenceValue)
{
    bool whole = false;
    const int id = QString::fromStdString(preferenceValue).trimmed().toInt(&whole);
    ObjectKey key;
    key.set_objecttype(tool);
    // Text such as "4.5", or a number too large for int, gives id 0, while " 42 " gives 42. The
    // object type is set in either case.
    key.set_int32value(whole ? id : 0);
    return key;
}

} // namespace custom_fields

#include "moc_financial_tool_rules.cpp"
