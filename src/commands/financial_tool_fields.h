#pragma once

// The caller's record fields the financial tools read by name: the tests of their enablement
// and the typed reads that build their parameters. A typed read answers none for an absent
// field and throws std::invalid_argument for a value of another kind, which fails the run
// before anything is sent.

#include "meta/records/record.h"

#include <google/protobuf/timestamp.pb.h>

#include "miravolt_software/api_v4/value.pb.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace commands::financial_fields {

// The value is an ObjectKey.
std::optional<miravolt_api::ObjectKey> objectKeyOf(const meta::LooseValue &value);
// An ObjectKey whose integer id is 1 or more.
bool hasValidObjectKey(const meta::LooseValue &value);
bool present(const meta::Record &record, const std::string &name);
// The text (absent read as empty) holds a character after trimming; a value of another kind
// is blank.
bool notBlank(const meta::Record &record, const std::string &name);
// A real of any number kind, absent read as 0.0.
double realOrZero(const meta::Record &record, const std::string &name);

std::optional<google::protobuf::Timestamp> timestamp(const meta::Record &record, const std::string &name);
std::optional<std::string> text(const meta::Record &record, const std::string &name);
std::optional<bool> boolean(const meta::Record &record, const std::string &name);
std::optional<miravolt_api::ObjectKey> objectKey(const meta::Record &record, const std::string &name);
// An integer or an enumeration member's number.
std::optional<std::int64_t> integer(const meta::Record &record, const std::string &name);
// The message of type M the field holds.
const google::protobuf::Message *messageOf(const meta::Record &record, const std::string &name,
                                           const google::protobuf::Descriptor *type);

template <typename M>
std::optional<M> message(const meta::Record &record, const std::string &name)
{
    const google::protobuf::Message *held = messageOf(record, name, M::descriptor());
    if (!held)
        return std::nullopt;
    M copy;
    copy.CopyFrom(*held);
    return copy;
}

} // namespace commands::financial_fields
