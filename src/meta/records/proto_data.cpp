/*
 * Converts between the loose payloads that values carry and the data that wire fields take, and
 * offers views on that data. Each conversion visits the variant and decides by the type held, at
 * compile time. The two directions are not mirror images: toLooseValue drops what values cannot
 * hold, whereas toProtoData throws for a payload without a wire form. The pointers given by
 * objectKeyOf and messageOf are borrowed from the data passed in.
 */
#include "meta/records/proto_data.h"

#include "meta/values/api_decimal.h"
#include "meta/values/value_text.h"

#include <google/protobuf/timestamp.pb.h>

#include <stdexcept>

#include <google/protobuf/reflection.h>

namespace meta {

int ProtoRepeated::size() const
{
    // A default-constructed instance has neither holder nor field and counts as empty.
    if (!holder || !field)
        return 0;
    return holder->GetReflection()->FieldSize(*holder, field);
}

LooseValue toLooseValue(const ProtoData &data)
{
    // Both integer widths end as 64 bits, so an int32 7 and an int64 7 look the same to values. A
    // null message pointer becomes none, which spares receivers a WireMessage that holds nothing.
    // An ObjectKey is copied into a message of its own and no longer depends on `data`.
    return std::visit(
        [](const auto &v) -> LooseValue {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, double> || std::is_same_v<T, std::string>)
                return v;
            else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>)
                return static_cast<std::int64_t>(v);
            else if constexpr (std::is_same_v<T, miravolt_api::ObjectKey>)
                return WireMessage(std::make_shared<const miravolt_api::ObjectKey>(v));
            else if constexpr (std::is_same_v<T, std::shared_ptr<const google::protobuf::Message>>)
                return v ? LooseValue(WireMessage(v)) : LooseValue();
            else if constexpr (std::is_same_v<T, WireEnumValue>)
                return v;
            else
                return std::monostate();
        },
        data);
}

ProtoData toProtoData(const LooseValue &value)
{
    return std::visit(
        [](const auto &v) -> ProtoData {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, ExactDecimal>) {
                auto decimal = ApiDecimal::fromDecimal(v);
                // A decimal that ApiDecimal cannot represent is refused rather than rounded here.
                if (!decimal)
                    throw std::invalid_argument("the decimal has no wire form");
                return std::shared_ptr<const google::protobuf::Message>(
                    std::make_shared<const miravolt_api::Decimal>(*decimal));
            } else if constexpr (std::is_same_v<T, QDateTime>) {
                // No instant: the field stays unset rather than reading 1970-01-01.
                if (!v.isValid())
                    return std::monostate();
                auto timestamp = std::make_shared<google::protobuf::Timestamp>();
                const qint64 ms = v.toMSecsSinceEpoch();
                // Division truncates towards zero, but a Timestamp needs nanos that are not
                // negative. For -1500 ms this gives -1 s and -500 ms; the correction below makes
                // it -2 s and 500 ms, stored as 500000000 nanos.
                qint64 seconds = ms / 1000;
                qint64 rest = ms % 1000;
                if (rest < 0) {
                    rest += 1000;
                    --seconds;
                }
                timestamp->set_seconds(seconds);
                timestamp->set_nanos(static_cast<std::int32_t>(rest * 1000000));
                return std::shared_ptr<const google::protobuf::Message>(std::move(timestamp));
            } else if constexpr (std::is_same_v<T, HashMapPayload>) {
                // The result is ordered by key, whatever order the payload has.
                ProtoMap map;
                for (const auto &[key, entry] : v)
                    map.emplace(key, entry);
                return map;
            } else if constexpr (std::is_same_v<T, RecordFieldMap>) {
                throw std::invalid_argument("a record field map has no wire form");
            } else {
                // The remaining alternatives convert to ProtoData directly; a new LooseValue
                // alternative without such a conversion fails to compile here.
                return v;
            }
        },
        value);
}

std::string protoDataText(const ProtoData &data)
{
    // Bytes and repeated fields show only their size, which keeps error texts short and free of
    // raw binary data. Null pointers inside the data show as "null".
    return std::visit(
        [](const auto &v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return "null";
            else if constexpr (std::is_same_v<T, bool>)
                return v ? "true" : "false";
            else if constexpr (std::is_same_v<T, double>)
                return doubleText(v);
            else if constexpr (std::is_same_v<T, std::string>)
                return v;
            else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>)
                return std::to_string(v);
            else if constexpr (std::is_same_v<T, ProtoBytes>)
                return "<" + std::to_string(v.data.size()) + " bytes>";
            else if constexpr (std::is_same_v<T, miravolt_api::ObjectKey>)
                return wireMessageText(v);
            else if constexpr (std::is_same_v<T, std::shared_ptr<const google::protobuf::Message>>)
                return v ? wireMessageText(*v) : "null";
            else if constexpr (std::is_same_v<T, WireEnumValue>)
                return v.descriptor ? v.descriptor->name() : "null";
            else if constexpr (std::is_same_v<T, ProtoMap>) {
                std::string text = "{";
                bool first = true;
                // Two entries a and b give "{a: ..., b: ...}", in key order.
                for (const auto &[key, value] : v) {
                    text += (first ? "" : ", ") + key + ": " + (value ? wireMessageText(*value) : "null");
                    first = false;
                }
                return text + "}";
            } else
                return "[" + std::to_string(v.size()) + " entries]";
        },
        data);
}

const miravolt_api::ObjectKey *objectKeyOf(const ProtoData &data)
{
    // The key may sit directly in the variant or behind a message pointer, depending on where the
    // data came from, so both places are searched. The pointer is valid only as long as `data` is.
    if (const auto *key = std::get_if<miravolt_api::ObjectKey>(&data))
        return key;
    // dynamic_cast gives null both for a null pointer and for a message of another type.
    if (const auto *message = std::get_if<std::shared_ptr<const google::protobuf::Message>>(&data))
        return dynamic_cast<const miravolt_api::ObjectKey *>(message->get());
    return nullptr;
}

const google::protobuf::Message *messageOf(const ProtoData &data)
{
    // The ObjectKey alternative is itself a message, so callers that must treat keys differently
    // have to test objectKeyOf first.
    if (const auto *key = std::get_if<miravolt_api::ObjectKey>(&data))
        return key;
    if (const auto *message = std::get_if<std::shared_ptr<const google::protobuf::Message>>(&data))
        return message->get();
    return nullptr;
}

} // namespace meta
