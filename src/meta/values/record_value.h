#pragma once

#include "meta/values/value_of.h"

namespace meta {

// How a RecordValue stores, compares and writes its field map.
struct RecordFieldMapPayload {
    using Stored = std::optional<RecordFieldMap>;
    static bool present(const Stored &payload) { return payload.has_value(); }
    static std::optional<Stored> extract(const LooseValue &input);
    static LooseValue toLoose(const Stored &payload) { return payload ? LooseValue(*payload) : LooseValue(); }
    static bool equal(const Stored &a, const Stored &b) { return a == b; }
    // "{name: <value debug text>, ...}".
    static std::string text(const Stored &payload);
};

// The fields of one record with the record's key text. Never without a field map: an
// update with nothing raises std::invalid_argument.
class RecordValue final : public ValueOf<RecordFieldMapPayload> {
public:
    RecordValue(RecordFieldMap fields, std::string key, std::optional<ValueAttributes> attributes = std::nullopt);

    const std::string &key() const { return m_key; }
    // Keeps the key.
    std::shared_ptr<const RecordValue> updated(std::optional<RecordFieldMap> fields) const;

    std::string_view className() const override { return "RecordValue"; }
    ValuePtr coerceOrNull(const LooseValue &input) const override { return coerceCommon(input); }

protected:
    ValuePtr updatedStored(const Stored &payload) const override { return updated(payload); }

private:
    std::string m_key;
};

} // namespace meta
