/*
 * Keeps pending field changes in the order they were added and turns them into JSON and text, and
 * back from JSON. ChangeMap pairs a vector, which fixes the order, with a hash index of positions
 * into it; its set method fills both. Reading picks the kind by its number and calls itself for
 * the members of a diff, while writing goes through the virtual methods of each kind. Changes are
 * shared as pointers to const, so one instance can sit in several maps.
 */
#include "meta/records/change.h"

#include "meta/json/value_json.h"

#include <stdexcept>

namespace meta {

ChangeMap::ChangeMap(std::initializer_list<Entry> entries)
{
    // Going through set means a name listed twice keeps its first place and takes the later
    // change.
    for (const auto &[name, change] : entries)
        set(name, change);
}

void ChangeMap::set(const std::string &name, ChangePtr change)
{
    const auto found = m_index.find(name);
    if (found != m_index.end()) {
        m_entries[found->second].second = std::move(change);
        return;
    }
    // Read before the append, the size is the position the new entry will get: 0 for the first
    // name, 1 for the second. The index stays right because entries are replaced in place and not
    // removed.
    m_index.emplace(name, m_entries.size());
    m_entries.emplace_back(name, std::move(change));
}

ChangePtr ChangeMap::operator[](const std::string &name) const
{
    const auto found = m_index.find(name);
    return found == m_index.end() ? nullptr : m_entries[found->second].second;
}

std::vector<std::string> ChangeMap::names() const
{
    std::vector<std::string> names;
    names.reserve(m_entries.size());
    for (const auto &entry : m_entries)
        names.push_back(entry.first);
    return names;
}

std::string changeTypeText(ChangeType type)
{
    switch (type) {
    case ChangeType::cleared:
        return "ChangeType.cleared";
    case ChangeType::value:
        return "ChangeType.value";
    case ChangeType::diff:
        return "ChangeType.diff";
    case ChangeType::none:
        break;
    }
    return "ChangeType.none";
}

nlohmann::ordered_json Change::toJson() const
{
    return {{"type", static_cast<int>(type())}};
}

std::string Change::toString() const
{
    // Update and Diff override this method, so two names are enough here.
    const std::string name = type() == ChangeType::cleared ? "Cleared" : "NoChange";
    return name + "(" + changeTypeText(type()) + ")";
}

bool operator==(const Change &a, const Change &b)
{
    return a.equals(b);
}

ChangePtr Change::fromJson(const nlohmann::ordered_json &json)
{
    if (!json.is_object())
        throw std::invalid_argument("a change must be a JSON object");
    // Stays none when "type" is absent, is no integer (2.0 counts as a float) or lies outside 0 to
    // 3.
    ChangeType type = ChangeType::none;
    const auto typeMember = json.find("type");
    if (typeMember != json.end() && typeMember->is_number_integer()) {
        // Read as 64 bits so that the range test sees the whole number: 4294967297 cut to 32 bits
        // would pass as 1, an update.
        const auto number = typeMember->get<std::int64_t>();
        if (number >= 0 && number <= 3)
            type = static_cast<ChangeType>(number);
    }
    switch (type) {
    case ChangeType::cleared:
        return makeCleared();
    case ChangeType::value: {
        const auto value = json.find("value");
        if (value == json.end())
            throw std::invalid_argument("an update needs a \"value\"");
        return makeUpdate(fieldValueFromJson(*value));
    }
    case ChangeType::diff: {
        ChangeMap changes;
        // The diff's own "type" member passes through this loop too. It is a number and no object,
        // so the nested call throws, the catch turns it into a NoChange and the test below drops
        // it.
        for (const auto &[name, member] : json.items()) {
            ChangePtr change;
            try {
                change = fromJson(member);
            } catch (const std::exception &) {
                change = makeNoChange();
            }
            if (change->type() != ChangeType::none)
                changes.set(name, std::move(change));
        }
        return std::make_shared<const Diff>(std::move(changes));
    }
    case ChangeType::none:
        break;
    }
    return makeNoChange();
}

// Refusing null here lets toJson, toString and equals dereference the value without a test.
Update::Update(ValuePtr value) : Change(ChangeType::value), m_value(std::move(value))
{
    if (!m_value)
        throw std::invalid_argument("an update needs a value");
}

nlohmann::ordered_json Update::toJson() const
{
    nlohmann::ordered_json json = Change::toJson();
    json["value"] = valueToJson(*m_value);
    return json;
}

std::string Update::toString() const
{
    return "Update(" + changeTypeText(type()) + "," + m_value->toString() + ")";
}

bool Update::equals(const Change &other) const
{
    // The cast gives null for any other kind, so an update never equals one; two updates compare
    // their values and not their pointers.
    const auto *update = dynamic_cast<const Update *>(&other);
    return update && *update->m_value == *m_value;
}

// The nested changes sit beside "type", where the reader looks for them. A nested field
// named "type" cannot be written that way; it is left out.
nlohmann::ordered_json Diff::toJson() const
{
    nlohmann::ordered_json json = Change::toJson();
    for (const auto &[name, change] : m_changes.entries())
        if (name != "type")
            json[name] = change->toJson();
    return json;
}

std::string Diff::toString() const
{
    std::string text = "Diff(" + changeTypeText(type()) + ",{";
    bool first = true;
    for (const auto &[name, change] : m_changes.entries()) {
        text += (first ? "" : ",") + name + ": " + change->toString();
        first = false;
    }
    return text + "})";
}

ChangePtr makeUpdate(ValuePtr value)
{
    return std::make_shared<const Update>(std::move(value));
}

ChangePtr makeCleared()
{
    // Made on the first call and then shared, which suits an immutable object without data;
    // makeNoChange does the same.
    static const ChangePtr cleared = std::make_shared<const Cleared>();
    return cleared;
}

ChangePtr makeNoChange()
{
    static const ChangePtr none = std::make_shared<const NoChange>();
    return none;
}

} // namespace meta
