#pragma once

#include "meta/values/value_of.h"

namespace meta {

// How a HashMapValue stores, compares and writes its map.
struct HashMapPayloadTraits {
    using Stored = std::optional<HashMapPayload>;
    static bool present(const Stored &payload) { return payload.has_value(); }
    static std::optional<Stored> extract(const LooseValue &input);
    static LooseValue toLoose(const Stored &payload) { return payload ? LooseValue(*payload) : LooseValue(); }
    // Same keys, and per key both nothing or equal time stamp wrappers.
    static bool equal(const Stored &a, const Stored &b);
    // "{key: <wrapper text or null>, ...}".
    static std::string text(const Stored &payload);
};

// A map from text to a time stamp wrapper or nothing.
class HashMapValue final : public ValueOf<HashMapPayloadTraits> {
public:
    explicit HashMapValue(std::optional<HashMapPayload> value = std::nullopt,
        std::optional<ValueAttributes> attributes = std::nullopt);

    std::shared_ptr<const HashMapValue> updated(std::optional<HashMapPayload> value) const;

    std::string_view className() const override { return "HashMapValue"; }
    ValuePtr coerceOrNull(const LooseValue &input) const override { return coerceCommon(input); }

protected:
    ValuePtr updatedStored(const Stored &payload) const override { return updated(payload); }
};

} // namespace meta
