/*
 * Reads named fields out of a loosely typed record, where std::monostate marks an absent value.
 * The tests answer false or none for whatever does not fit, so they can run on a record of any
 * shape. The typed reads first handle absence, then try the kinds they accept, and end in
 * wrongKind, which throws. A new accepted kind therefore has to be tried before that last call.
 */
#include "commands/financial_tool_fields.h"

#include <QString>

#include <variant>

#include "meta/values/date_format.h"

namespace commands::financial_fields {

namespace {

// Being noreturn, it lets the typed reads end without a return value. A text in a field named Rate
// read as a number gives "The field Rate holds no number".
[[noreturn]] void wrongKind(const std::string &name, const std::string &expected)
{
    throw std::invalid_argument("The field " + name + " holds no " + expected);
}

} // namespace

// The dynamic_cast yields null for an empty message as well as for a message of another type, so
// both answer none. The key is returned as a copy.
std::optional<miravolt_api::ObjectKey> objectKeyOf(const meta::LooseValue &value)
{
    if (const auto *message = std::get_if<meta::WireMessage>(&value))
        if (const auto *key = dynamic_cast<const miravolt_api::ObjectKey *>(message->get()))
            return *key;
    return std::nullopt;
}

// A key whose integer id is unset reads as 0 and fails, as do negative ids.
bool hasValidObjectKey(const meta::LooseValue &value)
{
    const std::optional<miravolt_api::ObjectKey> key = objectKeyOf(value);
    return key && key->int32value() >= 1;
}

// Only absence counts: an empty text, a zero or false is present.
bool present(const meta::Record &record, const std::string &name)
{
    return !std::holds_alternative<std::monostate>(record[name]);
}

// The value is kept in a local so that the pointer from get_if stays valid. A text of three spaces
// gives false, " a " gives true.
bool notBlank(const meta::Record &record, const std::string &name)
{
    const meta::LooseValue value = record[name];
    const auto *held = std::get_if<std::string>(&value);
    return held && !QString::fromStdString(*held).trimmed().isEmpty();
}

// Accepts double, 64-bit integer and exact decimal. Whole numbers beyond 2^53 may be rounded,
// since a double can't hold them all.
double realOrZero(const meta::Record &record, const std::string &name)
{
    const meta::LooseValue value = record[name];
    if (std::holds_alternative<std::monostate>(value))
        return 0.0;
    if (const auto *real = std::get_if<double>(&value))
        return *real;
    if (const auto *whole = std::get_if<std::int64_t>(&value))
        return double(*whole);
    // The decimal goes through its plain text, so "12.50" becomes 12.5.
    if (const auto *decimal = std::get_if<meta::ExactDecimal>(&value))
        return std::stod(decimal->toPlainString());
    wrongKind(name, "number");
}

std::optional<google::protobuf::Timestamp> timestamp(const meta::Record &record, const std::string &name)
{
    const meta::LooseValue value = record[name];
    if (std::holds_alternative<std::monostate>(value))
        return std::nullopt;
    // An invalid date counts as absent and does not throw.
    if (const auto *date = std::get_if<QDateTime>(&value))
        return date->isValid() ? std::optional(meta::dateTimeToTimestamp(*date)) : std::nullopt;
    if (const auto *message = std::get_if<meta::WireMessage>(&value))
        if (const auto *stamp = dynamic_cast<const google::protobuf::Timestamp *>(message->get()))
            return *stamp;
    wrongKind(name, "timestamp");
}

std::optional<std::string> text(const meta::Record &record, const std::string &name)
{
    const meta::LooseValue value = record[name];
    if (std::holds_alternative<std::monostate>(value))
        return std::nullopt;
    if (const auto *held = std::get_if<std::string>(&value))
        return *held;
    wrongKind(name, "text");
}

std::optional<bool> boolean(const meta::Record &record, const std::string &name)
{
    const meta::LooseValue value = record[name];
    if (std::holds_alternative<std::monostate>(value))
        return std::nullopt;
    if (const auto *held = std::get_if<bool>(&value))
        return *held;
    wrongKind(name, "boolean");
}

// Stricter than objectKeyOf, which answers none for a wrong kind: here only absence gives none.
std::optional<miravolt_api::ObjectKey> objectKey(const meta::Record &record, const std::string &name)
{
    const meta::LooseValue value = record[name];
    if (std::holds_alternative<std::monostate>(value))
        return std::nullopt;
    if (std::optional<miravolt_api::ObjectKey> key = objectKeyOf(value))
        return key;
    wrongKind(name, "object key");
}

// A double is refused even when it is whole, so 3.0 throws.
std::optional<std::int64_t> integer(const meta::Record &record, const std::string &name)
{
    const meta::LooseValue value = record[name];
    if (std::holds_alternative<std::monostate>(value))
        return std::nullopt;
    if (const auto *whole = std::get_if<std::int64_t>(&value))
        return *whole;
    if (const auto *member = std::get_if<meta::WireEnumValue>(&value))
        return member->number();
    wrongKind(name, "integer");
}

// The descriptors are compared by address, which demands exactly the requested type. The message
// template relies on this, because CopyFrom needs both sides to be of one type.
const google::protobuf::Message *messageOf(const meta::Record &record, const std::string &name,
                                           const google::protobuf::Descriptor *type)
{
    const meta::LooseValue value = record[name];
    if (std::holds_alternative<std::monostate>(value))
        return nullptr;
    // A null message is not treated as absent: it falls through to the exception.
    if (const auto *message = std::get_if<meta::WireMessage>(&value))
        if (*message && (*message)->GetDescriptor() == type)
            return message->get();
    wrongKind(name, type->name());
}

} // namespace commands::financial_fields
