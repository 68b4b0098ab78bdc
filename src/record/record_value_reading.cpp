#include "record/record_value_reading.h"

#include "meta/values/value_text.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <limits>
#include <string>
#include <type_traits>

namespace record {

std::optional<std::string> looseText(const meta::LooseValue &value)
{
    return std::visit(
        [](const auto &payload) -> std::optional<std::string> {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return std::nullopt;
            else if constexpr (std::is_same_v<T, std::string>)
                return payload;
            else if constexpr (std::is_same_v<T, bool>)
                return payload ? "true" : "false";
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return std::to_string(payload);
            else if constexpr (std::is_same_v<T, double>)
                return meta::doubleText(payload);
            else if constexpr (std::is_same_v<T, meta::ExactDecimal>)
                return payload.toPlainString();
            else if constexpr (std::is_same_v<T, QDateTime>)
                return payload.toString(Qt::ISODateWithMs).toStdString();
            else if constexpr (std::is_same_v<T, meta::WireEnumValue>)
                return payload.descriptor ? std::optional<std::string>(payload.descriptor->name()) : std::nullopt;
            else if constexpr (std::is_same_v<T, meta::WireMessage>)
                return payload ? std::optional<std::string>(meta::wireMessageText(*payload)) : std::nullopt;
            else
                return std::nullopt;
        },
        value);
}

std::optional<miravolt_api::ObjectKey> looseObjectKey(const meta::LooseValue &value)
{
    const auto *message = std::get_if<meta::WireMessage>(&value);
    if (!message || !*message)
        return std::nullopt;
    const auto *key = dynamic_cast<const miravolt_api::ObjectKey *>(message->get());
    return key ? std::optional<miravolt_api::ObjectKey>(*key) : std::nullopt;
}

std::optional<std::int32_t> looseObjectId(const meta::LooseValue &value)
{
    if (const auto *number = std::get_if<std::int64_t>(&value)) {
        if (*number < std::numeric_limits<std::int32_t>::min() || *number > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
        return static_cast<std::int32_t>(*number);
    }
    if (const std::optional<miravolt_api::ObjectKey> key = looseObjectKey(value); key && key->has_int32value())
        return key->int32value();
    return std::nullopt;
}

} // namespace record
