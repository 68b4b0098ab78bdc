/*
 * Turns a record's fields into plain values that rules can test. Two helpers fetch the raw value,
 * one the current and one the stored, and both yield an empty value for a null record; the typed
 * readers then accept only the kinds they know. Apart from currentInteger, which throws, they
 * answer none or false for another kind. Locks take a separate path, through the record store.
 */
#include "custom_fields/rule_reading.h"

#include "meta/log/logging_client.h"
#include "meta/records/record.h"
#include "meta/results/err.h"
#include "record/record_store_access.h"

#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <stdexcept>
#include <variant>

namespace custom_fields {

namespace {

meta::LooseValue current(const meta::Record *record, const std::string &name)
{
    return record ? (*record)[name] : meta::LooseValue();
}

meta::LooseValue stored(const meta::Record *record, const std::string &name)
{
    if (!record)
        return {};
    const meta::ValuePtr value = record->originalValue(name);
    return value ? value->loosePayload() : meta::LooseValue();
}

} // namespace

AttributeRef attribute(miravolt_api::ObjectType type, std::string path)
{
    return std::make_shared<const meta::AttributeReference>(type, std::move(path));
}

// For the prefix "Text" and a count of 3 this gives Text1, Text2 and Text3. The count must not be
// negative, as the cast would turn it into a huge size.
std::vector<AttributeRef> numberedAttributes(miravolt_api::ObjectType type, const std::string &prefix, int count)
{
    std::vector<AttributeRef> out;
    out.reserve(std::size_t(count));
    for (int n = 1; n <= count; ++n)
        out.push_back(attribute(type, prefix + std::to_string(n)));
    return out;
}

std::optional<std::int64_t> currentInteger(const meta::Record *record, const std::string &name)
{
    const meta::LooseValue value = current(record, name);
    if (std::holds_alternative<std::monostate>(value))
        return std::nullopt;
    if (const auto *number = std::get_if<std::int64_t>(&value))
        return *number;
    if (const auto *member = std::get_if<meta::WireEnumValue>(&value))
        return member->number();
    throw std::invalid_argument("the value of " + name + " is not an integer");
}

bool currentEquals(const meta::Record *record, const std::string &name, std::int64_t expected)
{
    try {
        // An unset value comes back as an empty optional, which never equals a number, so only a
        // value of another kind needs the catch.
        return currentInteger(record, name) == expected;
    } catch (const std::invalid_argument &) {
        return false;
    }
}

std::optional<std::int64_t> currentId(const meta::Record *record, const std::string &name)
{
    const meta::LooseValue value = current(record, name);
    if (const auto *number = std::get_if<std::int64_t>(&value))
        return *number;
    if (const auto *message = std::get_if<meta::WireMessage>(&value)) {
        // A message other than an ObjectKey falls through to none, and so does a key whose id is
        // not set as an int32, rather than reading as id 0.
        if (const auto *key = dynamic_cast<const miravolt_api::ObjectKey *>(message->get()))
            return key->has_int32value() ? std::optional<std::int64_t>(key->int32value()) : std::nullopt;
    }
    return std::nullopt;
}

bool currentTrue(const meta::Record *record, const std::string &name)
{
    const meta::LooseValue value = current(record, name);
    const auto *flag = std::get_if<bool>(&value);
    return flag && *flag;
}

bool storedTrue(const meta::Record *record, const std::string &name)
{
    const meta::LooseValue value = stored(record, name);
    const auto *flag = std::get_if<bool>(&value);
    return flag && *flag;
}

std::optional<std::string> storedText(const meta::Record *record, const std::string &name)
{
    const meta::LooseValue value = stored(record, name);
    if (const auto *text = std::get_if<std::string>(&value))
        return *text;
    return std::nullopt;
}

std::shared_ptr<const miravolt_api::Lock> lockOf(const meta::Record *record)
{
    if (!record)
        return nullptr;
    // The lock is looked up by the record's key in the store, so it follows the store's state and
    // not the record object passed in.
    const meta::RecordStatePtr state = record::recordStoreAccess().get(record->recordKey());
    return state ? state->lock() : nullptr;
}

void logRuleFailure(std::exception_ptr failure)
{
    meta::debugLog()(meta::Result<>(meta::Err::coerce(failure)));
}

} // namespace custom_fields
