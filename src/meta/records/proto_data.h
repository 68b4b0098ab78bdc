#pragma once

// Loosely typed data that reaches a wire message field by name: what a path read finds and
// what a path write (or an AnyValue built from a value type) is given.

#include "meta/values/loose_value.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>

namespace meta {

// Raw bytes, kept apart from text.
struct ProtoBytes {
    std::string data;
    friend bool operator==(const ProtoBytes &, const ProtoBytes &) = default;
};

// The entries to merge into a map field whose keys are texts; a null entry is left out.
using ProtoMap = std::map<std::string, std::shared_ptr<const google::protobuf::Message>>;

// A repeated (or map) field as read: the message holding it and the field.
struct ProtoRepeated {
    std::shared_ptr<const google::protobuf::Message> holder;
    const google::protobuf::FieldDescriptor *field = nullptr;
    int size() const;
};

// None, a boolean, a 32- or 64-bit integer, a double, a text, bytes, an ObjectKey, any other
// wire message, an enumeration member, a map to merge, or a repeated field that was read.
using ProtoData = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string, ProtoBytes,
    miravolt_api::ObjectKey, std::shared_ptr<const google::protobuf::Message>, WireEnumValue, ProtoMap,
    ProtoRepeated>;

// The data as values take it: integers widen, an ObjectKey becomes a message; bytes, maps
// and repeated fields give nothing.
LooseValue toLooseValue(const ProtoData &data);

// A value's plain payload as data for a wire field: exact decimals become a Decimal, date
// times a Timestamp, hash maps a ProtoMap. A record field map has no wire form
// (std::invalid_argument).
ProtoData toProtoData(const LooseValue &value);

// Short text of the data, as error texts show it.
std::string protoDataText(const ProtoData &data);

// The ObjectKey the data holds, as the ObjectKey alternative or a message of that type.
const miravolt_api::ObjectKey *objectKeyOf(const ProtoData &data);

// The message the data holds, the ObjectKey alternative included; null for anything else.
const google::protobuf::Message *messageOf(const ProtoData &data);

} // namespace meta
