#pragma once

#include "meta/keys/record_key.h"
#include "meta/records/change.h"
#include "meta/records/change_map.h"
#include "meta/records/revision.h"
#include "meta/values/record_value.h"

#include <google/protobuf/message.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace meta {

// The client's copy of one open object (or command form): the stored field values, the
// pending changes, the revision of the stored version and, optionally, the wire message it
// was read from as message JSON text. Immutable and cheap to copy: every edit gives a new
// record sharing the stored values.
class Record {
public:
    using Convert = std::function<ValuePtr(const ValuePtr &)>;

    Record(RecordKey recordKey, std::shared_ptr<const RecordValue> record, Revision revision, ChangeMap changes = {},
           std::optional<std::string> rawSource = std::nullopt);

    // No fields (key text empty), no changes, the empty revision.
    static Record empty(RecordKey recordKey);
    // Throws std::invalid_argument when "recordKey", "revision" or "record" is missing or
    // malformed, or a change cannot be read; unreadable field values are left out.
    static Record fromJson(const nlohmann::ordered_json &json);

    const RecordKey &recordKey() const { return m_recordKey; }
    const Revision &revision() const { return m_revision; }
    const std::shared_ptr<const RecordValue> &record() const { return m_record; }
    const RecordFieldMap &fields() const { return *m_record->value(); }
    const ChangeMap &changes() const { return *m_changes; }
    const std::optional<std::string> &rawSource() const { return m_rawSource; }

    bool hasChange(const std::string &name) const { return m_changes->contains(name); }
    // The stored value; null when the field is missing or its value unset. `convert`, when
    // given, is applied to the stored value.
    ValuePtr originalValue(const std::string &name, const Convert &convert = {}) const;
    // With a pending change, an update's value and null for the other kinds; else the
    // stored value.
    ValuePtr currentValue(const std::string &name) const;
    // The plain payload of currentValue; std::monostate for none.
    LooseValue operator[](const std::string &name) const;

    // The changes merged in: a name already pending keeps its place and takes the new change;
    // then an update to the stored value, a clear of an unset value and a NoChange are
    // dropped. Throws std::invalid_argument for a name that is not a field, and for a Diff on
    // a field whose value is neither an object nor a record; the record is then unchanged.
    Record updated(const ChangeMap &changes) const;
    // The pending changes folded into the stored values under `revision` (default: the empty
    // revision) and `recordKey` (default: this one). A record without changes is returned as
    // it is. Throws std::logic_error("unreachable") for a change that cannot apply.
    Record commit(std::optional<Revision> revision = std::nullopt,
                  std::optional<RecordKey> recordKey = std::nullopt) const;
    Record reset() const;
    Record withRecordKey(RecordKey recordKey) const;
    // The same record read from `message`: its message JSON as text.
    Record withSource(const google::protobuf::Message &message) const;

    // {"recordKey", "revision", "record", "changes", "rawSource"}.
    nlohmann::ordered_json toJson() const;

private:
    RecordKey m_recordKey;
    Revision m_revision;
    std::shared_ptr<const RecordValue> m_record;
    std::shared_ptr<const ChangeMap> m_changes;
    std::optional<std::string> m_rawSource;
};

// "ValueClass.value", "ValueClass.object", "ValueClass.record", "ValueClass.error".
std::string valueClassText(ValueClass valueClass);

} // namespace meta
