/*
 * Declares the date kind, which leaves coercion and display to DateValueBase and steers them
 * through the protected overrides.
 */
#pragma once

#include "meta/values/date_value_base.h"

namespace meta {

// A date, held as the wire Timestamp of its instant.
class DateValue final : public DateValueBase {
public:
    explicit DateValue(std::shared_ptr<const google::protobuf::Timestamp> value = nullptr,
        std::optional<ValueAttributes> attributes = std::nullopt);

    std::shared_ptr<const DateValue> updated(std::shared_ptr<const google::protobuf::Timestamp> value) const;

    std::string_view className() const override { return "DateValue"; }


protected:
    // The base coerces through this, so its results are DateValue objects with this value's
    // attributes.
    ValuePtr updatedStored(const Stored &payload) const override { return updated(payload); }
    std::optional<Stored> fromAnyValue(const miravolt_api::AnyValue &any) const override;
    // Keeps a day stored as UTC midnight from showing as the day before in zones west of UTC.
    bool readsUtcMidnightAsDay() const override { return true; }
};

} // namespace meta
