/*
 * Keeps a record as stored values plus a separate map of pending changes. Edits enter through
 * updated(), which merges them and drops those that would leave a stored value as it is;
 * currentValue() looks at the changes first and falls back to the stored values; commit() folds
 * the changes in and starts again with an empty map. Values and changes sit behind shared pointers
 * to const, so a derived record leaves earlier copies as they were. toJson() writes the same
 * members that fromJson() reads.
 */
#include "meta/records/record.h"

#include "meta/json/message_json.h"
#include "meta/json/value_json.h"

#include <stdexcept>

namespace meta {

namespace {

// A member holding JSON null counts as missing. The result refers into `json`, which must outlive
// its use.
const nlohmann::ordered_json &required(const nlohmann::ordered_json &json, const char *name)
{
    const auto member = json.find(name);
    if (member == json.end() || member->is_null())
        throw std::invalid_argument(std::string("a record needs \"") + name + "\"");
    return *member;
}

// The value updated with nothing. A record value always holds a field map: it clears to
// an empty one.
ValuePtr clearedForm(const ValuePtr &stored)
{
    if (stored->isUnset())
        return stored;
    // Tested before the general coercion so that the emptied record keeps its key and attributes.
    if (const auto record = std::dynamic_pointer_cast<const RecordValue>(stored))
        return std::make_shared<const RecordValue>(RecordFieldMap(), record->key(), record->attributes());
    return stored->coerceOrNull(std::monostate());
}

} // namespace

std::string valueClassText(ValueClass valueClass)
{
    switch (valueClass) {
    case ValueClass::value:
        return "ValueClass.value";
    case ValueClass::object:
        return "ValueClass.object";
    case ValueClass::record:
        return "ValueClass.record";
    // Leaves the switch for the final return, which also answers a number outside the enum.
    case ValueClass::error:
        break;
    }
    return "ValueClass.error";
}

Record::Record(RecordKey recordKey, std::shared_ptr<const RecordValue> record, Revision revision, ChangeMap changes,
               std::optional<std::string> rawSource)
    : m_recordKey(std::move(recordKey)),
      m_revision(std::move(revision)),
      m_record(std::move(record)),
      m_changes(std::make_shared<const ChangeMap>(std::move(changes))),
      m_rawSource(std::move(rawSource))
{
    // Checks the member, since the parameter has been moved from. fields() dereferences it without
    // a test of its own and relies on this.
    if (!m_record)
        throw std::invalid_argument("a record needs its record value");
}

Record Record::empty(RecordKey recordKey)
{
    return Record(std::move(recordKey), std::make_shared<const RecordValue>(RecordFieldMap(), std::string()),
                  Revision());
}

Record Record::fromJson(const nlohmann::ordered_json &json)
{
    if (!json.is_object())
        throw std::invalid_argument("a record must be a JSON object");
    RecordKey key = RecordKey::fromJson(required(json, "recordKey"));
    Revision revision = Revision::fromJson(required(json, "revision"));
    auto record = recordValueFromJson(required(json, "record"));
    // Absent or null "changes" give an empty map; another non-object is refused.
    ChangeMap changes;
    if (const auto member = json.find("changes"); member != json.end() && !member->is_null()) {
        if (!member->is_object())
            throw std::invalid_argument("\"changes\" must be an object");
        for (const auto &[name, change] : member->items())
            changes.set(name, Change::fromJson(change));
    }
    std::optional<std::string> rawSource;
    if (const auto member = json.find("rawSource"); member != json.end() && !member->is_null()) {
        if (!member->is_string())
            throw std::invalid_argument("\"rawSource\" must be a text");
        rawSource = member->get<std::string>();
    }
    return Record(std::move(key), std::move(record), std::move(revision), std::move(changes), std::move(rawSource));
}

ValuePtr Record::originalValue(const std::string &name, const Convert &convert) const
{
    ValuePtr stored = fields()[name];
    // `convert` therefore never receives a null or unset value.
    if (!stored || stored->isUnset())
        return nullptr;
    return convert ? convert(stored) : stored;
}

ValuePtr Record::currentValue(const std::string &name) const
{
    // A pending change hides the stored value even when it yields null: with "A" stored and a
    // clear pending, the answer is null, not "A".
    if (const ChangePtr change = (*m_changes)[name]) {
        if (const auto *update = dynamic_cast<const Update *>(change.get()))
            return update->value();
        return nullptr;
    }
    return originalValue(name);
}

LooseValue Record::operator[](const std::string &name) const
{
    const ValuePtr value = currentValue(name);
    return value ? value->loosePayload() : LooseValue();
}

Record Record::updated(const ChangeMap &changes) const
{
    // Merging comes before filtering so that a new change can cancel an older one. With 5 stored
    // and an update to 7 pending, an update to 5 replaces the 7, then equals the stored value and
    // is dropped, leaving nothing pending.
    ChangeMap merged = *m_changes;
    for (const auto &[name, change] : changes.entries())
        merged.set(name, change);

    ChangeMap kept;
    const RecordFieldMap &stored = fields();
    for (const auto &[name, change] : merged.entries()) {
        if (!stored.containsKey(name))
            throw std::invalid_argument("update failed: " + name + " is not a part of this record");
        const ValuePtr value = stored[name];
        switch (change->type()) {
        case ChangeType::cleared:
            if (value && !value->isUnset())
                kept.set(name, change);
            break;
        case ChangeType::value: {
            // The cast is unchecked: it relies on type() answering `value` for an Update alone.
            const auto &update = static_cast<const Update &>(*change);
            if (!value || !value->equalsValue(update.value()->loosePayload()))
                kept.set(name, change);
            break;
        }
        case ChangeType::diff: {
            // A field without a value counts as a plain value, so a Diff on it is refused.
            const ValueClass valueClass = value ? value->valueClass() : ValueClass::value;
            if (valueClass != ValueClass::object && valueClass != ValueClass::record)
                throw std::invalid_argument("update failed: " + name + " has a class of value (class=" +
                                            valueClassText(valueClass) + ") for which a " +
                                            changeTypeText(ChangeType::diff) + " cannot be calculated.");
            // Kept without comparing its inner changes with the stored ones.
            kept.set(name, change);
            break;
        }
        // Having replaced any pending change of that name in the merge, a NoChange withdraws it by
        // being dropped here.
        case ChangeType::none:
            break;
        }
    }
    return Record(m_recordKey, m_record, m_revision, std::move(kept), m_rawSource);
}

Record Record::commit(std::optional<Revision> revision, std::optional<RecordKey> recordKey) const
{
    // `revision` and `recordKey` have no effect in this case.
    if (m_changes->empty())
        return *this;
    const Revision newRevision = revision.value_or(Revision());

    // Works on a copy because other records may share the stored map. Walking the fields rather
    // than the changes keeps the field order.
    std::vector<RecordFieldMap::Entry> copied = fields().entries();
    for (auto &[name, value] : copied) {
        const ChangePtr change = (*m_changes)[name];
        if (!change)
            continue;
        const bool nested = value && (value->valueClass() == ValueClass::object || value->valueClass() == ValueClass::record);
        switch (change->type()) {
        case ChangeType::value:
            value = static_cast<const Update &>(*change).value();
            break;
        case ChangeType::cleared:
            // A field that has no value stays without one.
            if (value)
                value = clearedForm(value);
            break;
        case ChangeType::diff: {
            const auto storedRecord = std::dynamic_pointer_cast<const RecordValue>(value);
            if (!nested || !storedRecord)
                throw std::logic_error("unreachable");
            // Wraps the nested record in a temporary Record so that the same commit folds its
            // changes, and through recursion any deeper Diff. If the Diff holds only an update of
            // "city", the other nested fields keep their values.
            const Record inner(m_recordKey, storedRecord, newRevision, static_cast<const Diff &>(*change).changes());
            // Only the values are taken from the inner commit; its key and revision are discarded
            // with the temporary.
            value = inner.commit(newRevision).record();
            break;
        }
        case ChangeType::none:
            // updated() drops every NoChange, so one can arrive only in a change map given to the
            // constructor.
            throw std::logic_error("unreachable");
        }
    }
    auto committed = std::make_shared<const RecordValue>(RecordFieldMap(std::move(copied)), m_record->key(),
                                                         m_record->attributes());
    // The raw source is carried over unaltered, so it still describes the message read before
    // these changes.
    return Record(recordKey.value_or(m_recordKey), std::move(committed), newRevision, ChangeMap(), m_rawSource);
}

Record Record::reset() const
{
    // Shares the stored values and leaves out the pending changes, keeping key, revision and raw
    // source.
    return Record(m_recordKey, m_record, m_revision, ChangeMap(), m_rawSource);
}

Record Record::withRecordKey(RecordKey recordKey) const
{
    // Pending changes and revision go along with the copy; only the key differs.
    Record copy = *this;
    copy.m_recordKey = std::move(recordKey);
    return copy;
}

Record Record::withSource(const google::protobuf::Message &message) const
{
    Record copy = *this;
    // Stores text rather than the message, so `message` need not outlive the call. Field values
    // and pending changes are not touched.
    copy.m_rawSource = messageToJson(message).dump();
    return copy;
}

nlohmann::ordered_json Record::toJson() const
{
    // An ordered object, so the pending changes are written in the order of their map. A missing
    // raw source is written as null, which fromJson() reads back as none.
    nlohmann::ordered_json changes = nlohmann::ordered_json::object();
    for (const auto &[name, change] : m_changes->entries())
        changes[name] = change->toJson();
    return {{"recordKey", m_recordKey.toJson()},
            {"revision", m_revision.toJson()},
            {"record", recordValueToJson(*m_record)},
            {"changes", std::move(changes)},
            {"rawSource", m_rawSource ? nlohmann::ordered_json(*m_rawSource) : nlohmann::ordered_json()}};
}

} // namespace meta
