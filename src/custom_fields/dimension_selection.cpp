// The dimension attribute of an asset type and the unit that follows it.
#include "custom_fields/dimension_selection.h"

#include "meta/runtime/clock.h"

#include <google/protobuf/util/message_differencer.h>

#include <charconv>
#include <chrono>
#include <string>

namespace custom_fields {

using namespace miravolt_api;

namespace {

// Keeps the list of dimension fields of one attribute set, the one the record's number picks, and
// passes that field's unit on to the record. Loading fills the list and reselects; a record change
// first updates the selection and unit from the current list, then loads another set if a pending
// key asks for it. A pick goes the other way and writes the field's number. Everything reaches the
// record through the optional callbacks in `m_access`, and `m_loadedKey` tells which answer is
// still wanted.
bool sameKey(const std::optional<ObjectKey> &a, const std::optional<ObjectKey> &b)
{
    if (!a || !b)
        return !a && !b;
    return google::protobuf::util::MessageDifferencer::Equals(*a, *b);
}

} // namespace

const AttributeSetField *dimensionField(const std::vector<AttributeSetField> &fields, std::int64_t number)
{
    // The whole name: "Dimension1" is not "Dimension10".
    const std::string name = "Dimension" + std::to_string(number);
    for (const AttributeSetField &field : fields)
        if (field.fieldname() == name)
            return &field;
    return nullptr;
}

// "Dimension12" gives 12. "DimensionX" and a bare "Dimension" give none, because the digits must
// be non-empty and from_chars must consume them to the end.
std::optional<std::int32_t> dimensionNumber(const AttributeSetField &field)
{
    std::string digits = field.fieldname();
    for (std::size_t at = digits.find("Dimension"); at != std::string::npos; at = digits.find("Dimension"))
        digits.erase(at, 9);
    std::int32_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return number;
}

DimensionSelection::DimensionSelection(Access access, QObject *parent) : QObject(parent), m_access(std::move(access)) {}

DimensionSelection::~DimensionSelection() { *m_alive = false; }

QCoro::Task<void> DimensionSelection::start()
{
    co_await load(m_access.storedKey ? m_access.storedKey() : std::nullopt);
}

QCoro::Task<void> DimensionSelection::load(std::optional<ObjectKey> key)
{
    // Without a key the present list and selection stay as they are.
    if (!key)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    // Set before the wait, so that a later load for another key makes this answer stale; the check
    // after the wait then drops it. `alive` is a shared copy because `this` may be gone by then.
    m_loadedKey = key;
    std::optional<AttributeSet> set;
    if (m_access.load)
        set = co_await m_access.load(*key);
    if (!*alive || !sameKey(m_loadedKey, key))
        co_return;
    m_dimensions.clear();
    if (set)
        for (const AttributeSetField &field : set->fields())
            if (field.fieldname().find("Dimension") != std::string::npos)
                m_dimensions.push_back(field);
    selectFromValue();
    Q_EMIT changed();
}

// Unlike updateSelectedValue, a number with no matching field clears the selection here, and the
// unit is not touched.
void DimensionSelection::selectFromValue()
{
    const std::optional<std::int64_t> value = m_access.value ? m_access.value() : std::nullopt;
    const AttributeSetField *found = value ? dimensionField(m_dimensions, *value) : nullptr;
    m_selected = found ? std::optional<AttributeSetField>(*found) : std::nullopt;
}

void DimensionSelection::updateSelectedValue()
{
    const std::optional<std::int64_t> value = m_access.value ? m_access.value() : std::nullopt;
    if (!value) {
        // Forgetting the last unit lets the same dimension write its unit again when it is picked
        // after a clear.
        m_selected.reset();
        m_lastUnit.reset();
        return;
    }
    const AttributeSetField *found = dimensionField(m_dimensions, *value);
    // While the list is still loading nothing matches, so the earlier selection is kept.
    if (!found)
        return;
    m_selected = *found;
    if (!found->has_dimensionvalue() || m_lastUnit == found->dimensionvalue().codeid())
        return;
    const std::int32_t code = found->dimensionvalue().codeid();
    // Remembered even when nothing is written below, so a unit the user changes afterwards is not
    // overwritten until the dimension's code differs.
    m_lastUnit = code;
    // "Unit" already holding the code is left alone, so that opening a type changes nothing.
    if (m_access.unit && m_access.unit() == code)
        return;
    meta::clock().start(std::chrono::milliseconds(100), this, [this, code] {
        if (m_access.writeUnit)
            m_access.writeUnit(code);
    });
}

QCoro::Task<void> DimensionSelection::recordChanged()
{
    updateSelectedValue();
    Q_EMIT changed();
    const std::optional<PendingKey> pending = m_access.pendingKey ? m_access.pendingKey() : std::nullopt;
    if (pending) {
        m_fromPending = true;
        if (!pending->key) {
            // A cleared set has no dimensions.
            m_loadedKey.reset();
            m_dimensions.clear();
            m_selected.reset();
            Q_EMIT changed();
            co_return;
        }
        if (!sameKey(m_loadedKey, pending->key))
            co_await load(pending->key);
        co_return;
    }
    // The pending key has gone, by undo or save: forget its set and go back to the stored one,
    // once.
    if (m_fromPending) {
        m_fromPending = false;
        m_loadedKey.reset();
        co_await load(m_access.storedKey ? m_access.storedKey() : std::nullopt);
    }
}

void DimensionSelection::pick(const AttributeSetField &field)
{
    const std::optional<std::int32_t> number = dimensionNumber(field);
    if (!number)
        return;
    m_selected = field;
    if (m_access.writeValue)
        m_access.writeValue(*number);
    Q_EMIT changed();
}

} // namespace custom_fields

#include "moc_dimension_selection.cpp"
