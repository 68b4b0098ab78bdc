/*
 * Turns messages into JSON text keyed by field number and reads such JSON back into them, working
 * through protobuf reflection, so no message type needs code of its own. Writer walks a message
 * depth first and appends to one shared string. Reader walks the parsed JSON instead, finds the
 * field for each key and sends the value down to put, where the conversion rules meet. A failure
 * stores its text in m_error and passes false up through the calls, and what was read before it
 * stays in the message. One Reader serves one read, because a failure leaves its depth count
 * raised.
 */
#include "wire/forms/numbered_json.h"
#include "wire/json_text.h"

#include "wire/decoding.h"
#include "wire/json_limits.h"
#include "wire/forms/form_fields.h"
#include "wire/forms/form_text.h"
#include "wire/forms/kept_keys.h"
#include "wire/forms/map_entries.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace wire {

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;
using Json = nlohmann::ordered_json;

// Shared by Reader::message and mergeFromNumberedJson, so a JSON array gets the same error whether
// it arrives as text or already parsed.
constexpr const char *kNotAnObject = "Does not parse to a JSON object.";

template <typename Integer>
void appendInteger(std::string &out, Integer value)
{
    // Room for the longest 64-bit text, the 20 characters of -9223372036854775808, which is why
    // result.ec goes unchecked. to_chars writes no terminating null, so the length comes from
    // result.ptr.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

// ---------------------------------------------------------------------------------------
// Writing

class Writer {
public:
    explicit Writer(std::string &out) : m_out(out) {}

    // Writes one object, and is called again through singular and element for nested messages. The
    // flag first runs on from the fields into the kept keys, so the commas are right when either
    // group is empty: no fields and one kept key 99 give {"99":...}.
    void message(const Message &message)
    {
        std::vector<const FieldDescriptor *> fields;
        formFields(message, fields); // by field number
        m_out.push_back('{');
        bool first = true;
        for (const FieldDescriptor *field : fields) {
            if (!first)
                m_out.push_back(',');
            first = false;
            m_out.push_back('"');
            appendInteger(m_out, field->number());
            m_out.append("\":");
            // A map field also counts as repeated in protobuf, so it has to be tested first;
            // otherwise its entries would be written in storage order instead of by key.
            if (field->is_map())
                map(message, field);
            else if (field->is_repeated())
                repeated(message, field);
            else
                singular(message, field);
        }
        if (hasKeptKeys(message)) {
            // The named local keeps the object alive during the loop, since items() only refers to
            // it.
            const nlohmann::ordered_json kept = keptKeys(message);
            for (const auto &[key, value] : kept.items()) {
                if (!first)
                    m_out.push_back(',');
                first = false;
                form_text::appendJsonString(m_out, key);
                m_out.push_back(':');
                // Compact, with non-ASCII characters left as they are. The replace handler puts
                // U+FFFD where a kept string holds invalid UTF-8; the default handler would throw
                // in the middle of the text.
                m_out.append(value.dump(-1, ' ', false, Json::error_handler_t::replace));
            }
        }
        m_out.push_back('}');
    }

private:
    // Also writes the key and value of a map entry, with the entry as the message. Reflection
    // getters return the default of an unset field, so an entry without a value still gets its
    // "2", such as 0 or {}.
    void singular(const Message &message, const FieldDescriptor *field)
    {
        const Reflection *r = message.GetReflection();
        switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32: appendInteger(m_out, r->GetInt32(message, field)); break;
        case FieldDescriptor::CPPTYPE_UINT32: appendInteger(m_out, r->GetUInt32(message, field)); break;
        // Quoted because many JSON readers hold numbers as doubles, which are exact only up to
        // 2^53: 9007199254740993 would come back as 9007199254740992.
        case FieldDescriptor::CPPTYPE_INT64: quotedInteger(r->GetInt64(message, field)); break;
        case FieldDescriptor::CPPTYPE_UINT64: quotedInteger(r->GetUInt64(message, field)); break;
        case FieldDescriptor::CPPTYPE_DOUBLE: form_text::appendJsonDouble(m_out, r->GetDouble(message, field)); break;
        // Widening to double is exact, so 0.1f is formatted as the double 0.10000000149011612, and
        // narrowing that on reading gives the same float again.
        case FieldDescriptor::CPPTYPE_FLOAT: form_text::appendJsonDouble(m_out, r->GetFloat(message, field)); break;
        case FieldDescriptor::CPPTYPE_BOOL: m_out.append(r->GetBool(message, field) ? "true" : "false"); break;
        // The number is taken without looking up its member, so one that the enumeration does not
        // list is written unchanged.
        case FieldDescriptor::CPPTYPE_ENUM: appendInteger(m_out, r->GetEnumValue(message, field)); break;
        case FieldDescriptor::CPPTYPE_STRING: {
            // The returned reference may point into the message or into scratch, so scratch has to
            // live until text has used it.
            std::string scratch;
            text(field, r->GetStringReference(message, field, &scratch));
            break;
        }
        case FieldDescriptor::CPPTYPE_MESSAGE: this->message(r->GetMessage(message, field)); break;
        }
    }

    // The indexed counterpart of singular. The two switches must write a type in the same way,
    // since put reads both with the same conversions.
    void element(const Message &message, const FieldDescriptor *field, int i)
    {
        const Reflection *r = message.GetReflection();
        switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32: appendInteger(m_out, r->GetRepeatedInt32(message, field, i)); break;
        case FieldDescriptor::CPPTYPE_UINT32: appendInteger(m_out, r->GetRepeatedUInt32(message, field, i)); break;
        case FieldDescriptor::CPPTYPE_INT64: quotedInteger(r->GetRepeatedInt64(message, field, i)); break;
        case FieldDescriptor::CPPTYPE_UINT64: quotedInteger(r->GetRepeatedUInt64(message, field, i)); break;
        case FieldDescriptor::CPPTYPE_DOUBLE:
            form_text::appendJsonDouble(m_out, r->GetRepeatedDouble(message, field, i));
            break;
        case FieldDescriptor::CPPTYPE_FLOAT:
            form_text::appendJsonDouble(m_out, r->GetRepeatedFloat(message, field, i));
            break;
        case FieldDescriptor::CPPTYPE_BOOL: m_out.append(r->GetRepeatedBool(message, field, i) ? "true" : "false"); break;
        case FieldDescriptor::CPPTYPE_ENUM: appendInteger(m_out, r->GetRepeatedEnumValue(message, field, i)); break;
        case FieldDescriptor::CPPTYPE_STRING: {
            std::string scratch;
            text(field, r->GetRepeatedStringReference(message, field, i, &scratch));
            break;
        }
        case FieldDescriptor::CPPTYPE_MESSAGE: this->message(r->GetRepeatedMessage(message, field, i)); break;
        }
    }

    void repeated(const Message &message, const FieldDescriptor *field)
    {
        const int size = message.GetReflection()->FieldSize(message, field);
        m_out.push_back('[');
        for (int i = 0; i < size; ++i) {
            if (i > 0)
                m_out.push_back(',');
            element(message, field, i);
        }
        m_out.push_back(']');
    }

    // One text for one map: the entries sorted by key, each as {"1": key, "2": value}.
    void map(const Message &message, const FieldDescriptor *field)
    {
        m_out.push_back('[');
        bool first = true;
        for (const Message *entry : sortedMapEntries(message, field)) {
            if (!first)
                m_out.push_back(',');
            first = false;
            m_out.append("{\"1\":");
            singular(*entry, entry->GetDescriptor()->map_key());
            m_out.append(",\"2\":");
            singular(*entry, entry->GetDescriptor()->map_value());
            m_out.push_back('}');
        }
        m_out.push_back(']');
    }

    template <typename Integer>
    void quotedInteger(Integer value)
    {
        m_out.push_back('"');
        appendInteger(m_out, value);
        m_out.push_back('"');
    }

    // Strings and bytes share one cpp_type, so type() tells them apart. Base64 has no character
    // that JSON must escape, hence the plain quotes around it.
    void text(const FieldDescriptor *field, const std::string &value)
    {
        if (field->type() == FieldDescriptor::TYPE_BYTES) {
            m_out.push_back('"');
            form_text::appendBase64(m_out, value);
            m_out.push_back('"');
        } else {
            form_text::appendJsonString(m_out, value);
        }
    }

    // Borrowed from the caller, so it must outlive the Writer. Text is appended after whatever the
    // string already holds.
    std::string &m_out;
};

// ---------------------------------------------------------------------------------------
// Reading

// A key of the form: an optional minus and decimal digits.
bool isWholeNumber(std::string_view key)
{
    // After an optional minus at least one digit must follow: "-" leaves i at 1, equal to the
    // size, and fails as the empty key does.
    std::size_t i = (!key.empty() && key[0] == '-') ? 1 : 0;
    if (i == key.size())
        return false;
    for (; i < key.size(); ++i) {
        if (key[i] < '0' || key[i] > '9')
            return false;
    }
    return true;
}

// Succeeds only when the whole text is one number in range: "12x" stops before the end, and
// "2147483648" overflows an int32. A leading plus or space fails too, as does a minus for an
// unsigned type. After "12x" out already holds 12, so callers must not use it when the result is
// false.
template <typename Integer>
bool parseInteger(std::string_view text, Integer &out)
{
    if (text.empty())
        return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Shortens a value for an error message: 80 bytes stay whole, while 81 become the first 77 and
// three dots, again 80.
std::string describe(const Json &value)
{
    std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (text.size() > 80)
        text = text.substr(0, 77) + "...";
    return text;
}

// Carries the nesting depth and the error through the recursive calls. Each caller returns as soon
// as a step gives false, so the error describes the first problem and no later key is applied.
class Reader {
public:
    const std::string &error() const { return m_error; }

    bool message(const Json &json, Message &message)
    {
        if (!json.is_object())
            return fail(std::string(kNotAnObject));
        // The outermost message is checked at depth 0, so exactly kMaxNestingDepth levels may lie
        // below it. Map entries are filled without passing through here and add no level; a
        // message that is a map value does.
        if (m_depth > kMaxNestingDepth)
            return fail("More than " + std::to_string(kMaxNestingDepth) + " levels of nested messages in "
                        + message.GetDescriptor()->full_name());
        ++m_depth;
        const Descriptor *descriptor = message.GetDescriptor();
        // Starts as null and turns into an object at the first key stored, so is_null() below
        // means that every key named a field.
        Json kept;
        for (auto it = json.begin(); it != json.end(); ++it) {
            const std::string &key = it.key();
            if (!isWholeNumber(key))
                return fail("The key \"" + key + "\" of " + descriptor->full_name() + " is no field number");
            int number = 0;
            // Leading zeros do not matter: "007" finds field 7. A key too large for int fails to
            // parse and, like "-5" or an unused number, is kept instead of ending the read.
            const FieldDescriptor *field = parseInteger(key, number) ? descriptor->FindFieldByNumber(number) : nullptr;
            if (!field) {
                kept[key] = it.value();
                continue;
            }
            if (!this->field(it.value(), message, field))
                return false;
        }
        if (!kept.is_null())
            keepKeys(message, kept);
        --m_depth;
        return true;
    }

private:
    // Chooses the container first, testing for a map before repeated because a map field is both.
    // A JSON null is refused for every kind of field. List elements are added one by one, so those
    // before a bad one remain.
    bool field(const Json &value, Message &message, const FieldDescriptor *field)
    {
        if (field->is_map())
            return map(value, message, field);
        if (field->is_repeated()) {
            if (!value.is_array())
                return expected("an array", value, message, field);
            for (const Json &element : value) {
                if (!this->element(element, message, field))
                    return false;
            }
            return true;
        }
        return singular(value, message, field, false);
    }

    // How a value lands in its field: set on a singular field, set on the value of a map entry
    // (where an enumeration number that the enumeration does not list stands for its member
    // 0), or added to a repeated field (where such a number also stands for member 0).
    enum class Put { Singular, MapValue, Element };

    // Map keys come here with mapValue false; the distinction matters only for enumerations, which
    // protobuf does not allow as map keys.
    bool singular(const Json &value, Message &message, const FieldDescriptor *field, bool mapValue)
    {
        return put(value, message, field, mapValue ? Put::MapValue : Put::Singular);
    }

    bool element(const Json &value, Message &message, const FieldDescriptor *field)
    {
        return put(value, message, field, Put::Element);
    }

    // Converts first and touches the message only on success, so a bad value leaves the field as
    // it was. The set and add arguments are Reflection member functions for the same V, and what
    // completes the error "Expected ... for field".
    template <typename V, typename Read, typename Set, typename Add>
    bool scalar(const Json &value, Message &message, const FieldDescriptor *field, Put how, const char *what,
                Read read, Set set, Add add)
    {
        V v{};
        if (!read(value, v))
            return expected(what, value, message, field);
        const Reflection *r = message.GetReflection();
        if (how == Put::Element)
            (r->*add)(&message, field, v);
        else
            (r->*set)(&message, field, v);
        return true;
    }

    bool put(const Json &value, Message &message, const FieldDescriptor *field, Put how)
    {
        const Reflection *r = message.GetReflection();
        // Generic lambdas stand in for the integer template, which cannot be passed as an argument
        // itself; each scalar call then fixes the type and so the range that is checked.
        const auto asInteger = [](const Json &j, auto &v) { return integer(j, v); };
        const auto asNumber = [](const Json &j, double &v) { return number(j, v); };
        const auto asBoolean = [](const Json &j, bool &v) { return boolean(j, v); };
        switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32:
            return scalar<std::int32_t>(value, message, field, how, "an int32", asInteger, &Reflection::SetInt32,
                                        &Reflection::AddInt32);
        case FieldDescriptor::CPPTYPE_UINT32:
            return scalar<std::uint32_t>(value, message, field, how, "a uint32", asInteger, &Reflection::SetUInt32,
                                         &Reflection::AddUInt32);
        case FieldDescriptor::CPPTYPE_INT64:
            return scalar<std::int64_t>(value, message, field, how, "an int64", asInteger, &Reflection::SetInt64,
                                        &Reflection::AddInt64);
        case FieldDescriptor::CPPTYPE_UINT64:
            return scalar<std::uint64_t>(value, message, field, how, "a uint64", asInteger, &Reflection::SetUInt64,
                                         &Reflection::AddUInt64);
        case FieldDescriptor::CPPTYPE_DOUBLE:
            return scalar<double>(value, message, field, how, "a double", asNumber, &Reflection::SetDouble,
                                  &Reflection::AddDouble);
        case FieldDescriptor::CPPTYPE_FLOAT: {
            // Kept apart from scalar because number fills a double, while the Reflection setters
            // here take a float.
            double v = 0;
            if (!number(value, v))
                return expected("a float", value, message, field);
            if (how == Put::Element)
                r->AddFloat(&message, field, static_cast<float>(v));
            else
                r->SetFloat(&message, field, static_cast<float>(v));
            return true;
        }
        case FieldDescriptor::CPPTYPE_BOOL:
            return scalar<bool>(value, message, field, how, "a bool", asBoolean, &Reflection::SetBool,
                                &Reflection::AddBool);
        case FieldDescriptor::CPPTYPE_ENUM: {
            std::int32_t v = 0;
            if (!integer(value, v))
                return expected("an enumeration number", value, message, field);
            // With members 0, 1 and 2 listed, the number 9 adds 0 to a list and sets a map value
            // to 0, but leaves a singular field holding 2 at 2. The read succeeds in all three
            // cases.
            const bool listed = field->enum_type()->FindValueByNumber(v) != nullptr;
            if (how == Put::Element)
                r->AddEnumValue(&message, field, listed ? v : zeroMember(field));
            else if (listed)
                r->SetEnumValue(&message, field, v);
            else if (how == Put::MapValue)
                r->SetEnumValue(&message, field, zeroMember(field));
            // A singular field keeps its value.
            return true;
        }
        case FieldDescriptor::CPPTYPE_STRING: {
            std::string v;
            if (!text(value, field, v))
                return expected(field->type() == FieldDescriptor::TYPE_BYTES ? "Base64 text" : "a string", value,
                                message, field);
            if (how == Put::Element)
                r->AddString(&message, field, std::move(v));
            else
                r->SetString(&message, field, std::move(v));
            return true;
        }
        case FieldDescriptor::CPPTYPE_MESSAGE: {
            // Tested before the field is touched, so a wrong value neither creates nor clears the
            // nested message, and the error can name the field.
            if (!value.is_object())
                return expected("an object", value, message, field);
            if (how == Put::Element)
                return this->message(value, *r->AddMessage(&message, field));
            Message *nested = r->MutableMessage(&message, field);
            // The recursive call merges, so without this the old fields whose keys are absent from
            // the object would survive instead of being replaced. The message from AddMessage is
            // new and needs no clearing.
            nested->Clear();
            return this->message(value, *nested);
        }
        }
        // Every cpp_type has returned by now; this only closes the function.
        return false;
    }

    // Reads entries through the repeated view of the map field. A missing "1" or "2" leaves that
    // part at its default, so an entry without a key counts as key 0, false or "". Keys other than
    // these two are passed over.
    bool map(const Json &value, Message &message, const FieldDescriptor *field)
    {
        if (!value.is_array())
            return expected("an array of map entries", value, message, field);
        const Reflection *r = message.GetReflection();
        const Descriptor *entryType = field->message_type();
        for (const Json &item : value) {
            if (!item.is_object())
                return expected("a map entry object", item, message, field);
            // The entry is appended before its key is known, which is why duplicates are resolved
            // only after it has been filled.
            Message *entry = r->AddMessage(&message, field);
            if (const auto key = item.find("1"); key != item.end()) {
                if (!singular(*key, *entry, entryType->map_key(), false))
                    return false;
            }
            if (const auto v = item.find("2"); v != item.end()) {
                if (!singular(*v, *entry, entryType->map_value(), true))
                    return false;
            }
            // The entry replaces one with the same key.
            const int last = r->FieldSize(message, field) - 1;
            // With a:1, b:2 stored and a:3 read, the list is a:1, b:2, a:3; swapping 0 and 2 gives
            // a:3, b:2, a:1, and the last is removed. Keys were unique before, so one match is
            // enough. The scan makes a large map quadratic in its entries.
            for (int i = 0; i < last; ++i) {
                if (sameMapKey(r->GetRepeatedMessage(message, field, i), *entry)) {
                    r->SwapElements(&message, field, i, last);
                    r->RemoveLast(&message, field);
                    break;
                }
            }
        }
        return true;
    }

    // An enumeration that does not list 0 gives its first declared member instead. Protobuf
    // requires at least one member, so value(0) exists.
    static int zeroMember(const FieldDescriptor *field)
    {
        const auto *zero = field->enum_type()->FindValueByNumber(0);
        return zero ? 0 : field->enum_type()->value(0)->number();
    }

    // Takes JSON integers and integer text, and refuses what does not fit instead of wrapping:
    // 2147483648 fails for an int32. A number with a fraction part, even 1.0, is no integer here.
    // Unsigned values are tested first because is_number_integer() is true for them too, and
    // get<std::int64_t>() would turn those above the int64 maximum negative.
    template <typename Integer>
    static bool integer(const Json &value, Integer &out)
    {
        if (value.is_number_unsigned()) {
            const auto v = value.get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(std::numeric_limits<Integer>::max()))
                return false;
            out = static_cast<Integer>(v);
            return true;
        }
        if (value.is_number_integer()) {
            const auto v = value.get<std::int64_t>();
            if constexpr (std::numeric_limits<Integer>::is_signed) {
                if (v < std::numeric_limits<Integer>::min() || v > std::numeric_limits<Integer>::max())
                    return false;
            } else {
                // The sign is tested before the cast: -1 cast to uint64 equals the largest uint64
                // and would pass the second comparison.
                if (v < 0 || static_cast<std::uint64_t>(v) > std::numeric_limits<Integer>::max())
                    return false;
            }
            out = static_cast<Integer>(v);
            return true;
        }
        if (value.is_string())
            return parseInteger(value.get_ref<const std::string &>(), out);
        return false;
    }

    // Takes any JSON number, the three names for non-finite values, or decimal text that is used
    // up to its end. "1.5x" fails on the leftover character and "1e999" on the range.
    static bool number(const Json &value, double &out)
    {
        if (value.is_number()) {
            out = value.get<double>();
            return true;
        }
        if (!value.is_string())
            return false;
        const std::string &text = value.get_ref<const std::string &>();
        if (text == "NaN") {
            out = std::numeric_limits<double>::quiet_NaN();
            return true;
        }
        if (text == "Infinity" || text == "-Infinity") {
            out = text[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
            return true;
        }
        if (text.empty())
            return false;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
        // from_chars also takes "inf" and "nan"; only the three names above stand for those.
        return result.ec == std::errc() && result.ptr == text.data() + text.size() && std::isfinite(out);
    }

    // Besides true and false, accepts their exact lowercase names as strings and the integers 0
    // and 1. The number 2, the number 1.0 and the string "1" are refused.
    static bool boolean(const Json &value, bool &out)
    {
        if (value.is_boolean()) {
            out = value.get<bool>();
            return true;
        }
        if (value.is_string()) {
            const std::string &text = value.get_ref<const std::string &>();
            if (text != "true" && text != "false")
                return false;
            out = text == "true";
            return true;
        }
        if (value.is_number_integer()) { // unsigned numbers included
            const auto v = value.get<std::int64_t>();
            if (v != 0 && v != 1)
                return false;
            out = v == 1;
            return true;
        }
        return false;
    }

    // For a bytes field the string must decode as Base64. On failure out is left alone, and put
    // reports the kind of text it expected.
    static bool text(const Json &value, const FieldDescriptor *field, std::string &out)
    {
        if (!value.is_string())
            return false;
        if (field->type() != FieldDescriptor::TYPE_BYTES) {
            out = value.get<std::string>();
            return true;
        }
        std::optional<std::string> bytes = form_text::decodeBase64(value.get_ref<const std::string &>());
        if (!bytes)
            return false;
        out = std::move(*bytes);
        return true;
    }

    // Gives, for example, Expected an int32 for field 3 (Count) of pkg.Order, got "abc". Strings
    // show their quotes because describe writes the value as JSON.
    bool expected(const char *kind, const Json &value, const Message &message, const FieldDescriptor *field)
    {
        return fail(std::string("Expected ") + kind + " for field " + std::to_string(field->number()) + " ("
                    + field->name() + ") of " + message.GetDescriptor()->full_name() + ", got " + describe(value));
    }

    // Returns false so that a caller can record the error and leave in one statement.
    bool fail(std::string error)
    {
        m_error = std::move(error);
        return false;
    }

    // The number of messages open around the one being read. It is lowered only when a message
    // ends successfully.
    int m_depth = 0;
    std::string m_error;
};

} // namespace

std::string toNumberedJson(const Message &message)
{
    std::string out;
    Writer(out).message(message);
    return out;
}

// A value that is already parsed meets only the Reader's nesting limit, since the text limits are
// checked in the overload below.
ReadOutcome mergeFromNumberedJsonValue(const Json &json, Message &message)
{
    Reader reader;
    if (!reader.message(json, message))
        return ReadOutcome::failure(reader.error());
    return {};
}

ReadOutcome mergeFromNumberedJson(std::string_view text, Message &message)
{
    // Checked before parsing, so the parser never gets text beyond the limits. This failure and
    // the next one leave the message untouched.
    if (std::optional<std::string> error = jsonLimitError(text, kMaxMessageJsonDepth))
        return ReadOutcome::failure("The JSON text has " + *error + ".");
    const Json json = wire::parseJsonTextOrDiscarded(text);
    if (!json.is_object())
        return ReadOutcome::failure(kNotAnObject);
    return mergeFromNumberedJsonValue(json, message);
}

} // namespace wire
