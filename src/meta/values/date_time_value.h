#pragma once

#include "meta/values/date_value_base.h"

namespace meta {

// A date and time, held as a wire Timestamp; compared to the second.
class DateTimeValue final : public DateValueBase {
public:
    explicit DateTimeValue(std::shared_ptr<const google::protobuf::Timestamp> value = nullptr,
        std::optional<ValueAttributes> attributes = std::nullopt);

    std::shared_ptr<const DateTimeValue> updated(std::shared_ptr<const google::protobuf::Timestamp> value) const;

    std::string_view className() const override { return "DateTimeValue"; }
    // The same seconds with nanos 0.
    Stored normaliseValueForEquality(const Stored &payload) const override;

protected:
    ValuePtr updatedStored(const Stored &payload) const override { return updated(payload); }
    std::optional<Stored> fromAnyValue(const miravolt_api::AnyValue &any) const override;
};

} // namespace meta
