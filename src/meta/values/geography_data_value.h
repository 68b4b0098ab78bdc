#pragma once

#include "meta/values/value_of.h"
#include "miravolt_software/api_v4/value.pb.h"

namespace meta {

// A point or shape, as the wire GeographyData. Compared by its rounded coordinates and its
// well-known text; the pin and ShouldDelete flags take no part.
class GeographyDataValue final : public ValueOf<MessagePayload<miravolt_api::GeographyData>> {
public:
    explicit GeographyDataValue(std::shared_ptr<const miravolt_api::GeographyData> value = nullptr,
        std::optional<ValueAttributes> attributes = std::nullopt);

    std::shared_ptr<const GeographyDataValue> updated(std::shared_ptr<const miravolt_api::GeographyData> value) const;

    std::string_view className() const override { return "GeographyDataValue"; }
    ValuePtr coerceOrNull(const LooseValue &input) const override;
    Stored normaliseValueForEquality(const Stored &payload) const override;

protected:
    ValuePtr updatedStored(const Stored &payload) const override { return updated(payload); }
};

} // namespace meta
