/*
 * Coerces geography messages from their several wire wrappers and reduces them to the parts that
 * count for equality. Input in none of those wrappers is left to the common rule.
 */
#include "meta/values/geography_data_value.h"

#include "meta/values/api_decimal.h"

namespace meta {

using miravolt_api::GeographyData;

GeographyDataValue::GeographyDataValue(std::shared_ptr<const GeographyData> value, std::optional<ValueAttributes> attributes)
    : ValueOf(std::move(value), miravolt_api::ValueType_GeographyData, ValueClass::value, attributes)
{
}

std::shared_ptr<const GeographyDataValue> GeographyDataValue::updated(std::shared_ptr<const GeographyData> value) const
{
    return std::make_shared<const GeographyDataValue>(std::move(value), attributes());
}

ValuePtr GeographyDataValue::coerceOrNull(const LooseValue &input) const
{
    // The inner message is copied, so the new value does not depend on the lifetime of the input;
    // an unset one reads as a default GeographyData.
    if (const auto *wrapper = wireMessageOf<miravolt_api::GeographyDataValue>(input))
        return updated(std::make_shared<const GeographyData>(wrapper->value()));
    if (const auto *any = wireMessageOf<miravolt_api::AnyValue>(input)) {
        if (any->has_ngeographydatavalue())
            return updated(std::make_shared<const GeographyData>(any->ngeographydatavalue().value()));
        if (any->has_geographydatavalue())
            return updated(std::make_shared<const GeographyData>(any->geographydatavalue()));
    }
    return coerceCommon(input);
}

GeographyDataValue::Stored GeographyDataValue::normaliseValueForEquality(const Stored &payload) const
{
    if (!payload)
        return nullptr;
    const auto longitude = ApiDecimal::roundDouble(payload->longitude());
    const auto latitude = ApiDecimal::roundDouble(payload->latitude());
    // One coordinate that cannot be rounded makes the whole payload normalise to nothing.
    if (!longitude || !latitude)
        return nullptr;
    auto normalised = std::make_shared<GeographyData>();
    normalised->set_longitude(*longitude);
    normalised->set_latitude(*latitude);
    // Guarded because mutable_wkt would mark the text as present, and absent text would then look
    // like empty text.
    if (payload->has_wkt())
        *normalised->mutable_wkt() = payload->wkt();
    return normalised;
}

} // namespace meta
