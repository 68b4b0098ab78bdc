#pragma once

// A pending change of one field of a record.

#include "meta/records/change_map.h"
#include "meta/values/value.h"

#include <nlohmann/json.hpp>

#include <string>

namespace meta {

// The number is the position, and what the JSON stores.
enum class ChangeType { cleared = 0, value = 1, diff = 2, none = 3 };

// "ChangeType.cleared", "ChangeType.value", "ChangeType.diff", "ChangeType.none".
std::string changeTypeText(ChangeType type);

// The kinds: Update (a new value), Cleared, Diff (changes inside a nested record value) and
// NoChange (merged over a pending change, it removes it). Immutable.
class Change {
public:
    virtual ~Change() = default;
    ChangeType type() const { return m_type; }

    // {"type": <number>} and, for an update, "value" with the value JSON; a diff writes its
    // nested changes as members beside "type".
    virtual nlohmann::ordered_json toJson() const;
    // The kind from "type" (missing or unknown numbers give a NoChange). An update needs a
    // readable "value"; a diff reads each member as a change, an unreadable member as a
    // NoChange, and drops the NoChanges. Throws std::invalid_argument for an unreadable
    // update, and for JSON that is no object.
    static ChangePtr fromJson(const nlohmann::ordered_json &json);

    // "Cleared(ChangeType.cleared)", "Update(ChangeType.value,<value>)",
    // "Diff(ChangeType.diff,{<name>: <change>,...})".
    virtual std::string toString() const;
    // Updates with equal values, any two Cleared or NoChange; a Diff only itself.
    virtual bool equals(const Change &other) const { return type() == other.type(); }

protected:
    explicit Change(ChangeType type) : m_type(type) {}

private:
    ChangeType m_type;
};

bool operator==(const Change &a, const Change &b);

class Update final : public Change {
public:
    explicit Update(ValuePtr value);
    const ValuePtr &value() const { return m_value; }
    nlohmann::ordered_json toJson() const override;
    std::string toString() const override;
    bool equals(const Change &other) const override;

private:
    ValuePtr m_value;
};

class Cleared final : public Change {
public:
    Cleared() : Change(ChangeType::cleared) {}
};

class Diff final : public Change {
public:
    explicit Diff(ChangeMap changes) : Change(ChangeType::diff), m_changes(std::move(changes)) {}
    const ChangeMap &changes() const { return m_changes; }
    nlohmann::ordered_json toJson() const override;
    std::string toString() const override;
    bool equals(const Change &other) const override { return this == &other; }

private:
    ChangeMap m_changes;
};

class NoChange final : public Change {
public:
    NoChange() : Change(ChangeType::none) {}
};

ChangePtr makeUpdate(ValuePtr value);
ChangePtr makeCleared();
ChangePtr makeNoChange();

} // namespace meta
