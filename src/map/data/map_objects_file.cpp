#include "map/data/map_objects_file.h"

#include "wire/decoding.h"
#include "wire/forms/form_text.h"
#include "wire/forms/kept_keys.h"
#include "wire/forms/numbered_json.h"
#include "wire/json_limits.h"
#include "wire/json_text.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace map {

namespace {

using miravolt_api::MapObject;
using miravolt_api::MapObjectsRecordSet;
using miravolt_api::ObjectKey;

// ---------------------------------------------------------------------------------------
// Writing

bool plainByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
}

// Whether the text needs no more than its quotes: no escapes, nothing for the UTF-8 check of
// appendJsonString. Sixteen bytes at a time where SSE2 is there (texts of well-known text run
// to kilobytes, and every text of a file is checked when it is written and when it is read):
// a byte below 0x20 or from 0x80 is below 0x20 as a signed byte; else eight bytes at a time,
// a word holding such a byte, a quote or a backslash when one of the tests sets that byte's
// top bit.
bool plainAscii(std::string_view text)
{
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text.data() + i));
        const __m128i refused = _mm_or_si128(_mm_cmplt_epi8(bytes, space),
                                             _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
        if (_mm_movemask_epi8(refused) != 0)
            return false;
    }
#endif
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t tops = 0x8080808080808080u;
    const auto hasZeroByte = [](std::uint64_t word) { return (word - ones) & ~word & tops; };
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        const std::uint64_t control = (word - ones * 0x20) & ~word & tops;
        if ((word & tops) || control || hasZeroByte(word ^ (ones * '"')) || hasZeroByte(word ^ (ones * '\\')))
            return false;
    }
    for (; i < text.size(); ++i) {
        if (!plainByte(text[i]))
            return false;
    }
    return true;
}

void appendString(std::string &out, std::string_view text)
{
    if (!plainAscii(text)) {
        wire::form_text::appendJsonString(out, text);
        return;
    }
    out.push_back('"');
    out.append(text);
    out.push_back('"');
}

template <typename Integer>
void appendInteger(std::string &out, Integer value)
{
    char digits[24];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, std::size_t(written.ptr - digits));
}

// A key of a type and an int32 id, nothing else.
bool plainKey(const ObjectKey &key)
{
    return !wire::hasKeptKeys(key) && (key.key_value_case() == ObjectKey::kInt32Value ||
                                       key.key_value_case() == ObjectKey::KEY_VALUE_NOT_SET);
}

class ObjectWriter {
public:
    explicit ObjectWriter(std::string &out) : m_out(out) { m_out.push_back('{'); }
    ~ObjectWriter() { m_out.push_back('}'); }
    ObjectWriter(const ObjectWriter &) = delete;
    ObjectWriter &operator=(const ObjectWriter &) = delete;

    // Starts the member of a field number.
    std::string &member(const char *key)
    {
        if (!m_first)
            m_out.push_back(',');
        m_first = false;
        m_out.append(key);
        return m_out;
    }

private:
    std::string &m_out;
    bool m_first = true;
};

void appendKey(std::string &out, const ObjectKey &key)
{
    ObjectWriter object(out);
    if (key.has_objecttype())
        appendInteger(object.member("\"1\":"), int(key.objecttype()));
    if (key.has_int32value())
        appendInteger(object.member("\"2\":"), key.int32value());
}

void appendMapObject(std::string &out, const MapObject &mapObject)
{
    if (wire::hasKeptKeys(mapObject) || (mapObject.has_objectkey() && !plainKey(mapObject.objectkey()))) {
        out += wire::toNumberedJson(mapObject);
        return;
    }
    ObjectWriter object(out);
    if (mapObject.has_objectkey())
        appendKey(object.member("\"1\":"), mapObject.objectkey());
    if (mapObject.has_objectname())
        appendString(object.member("\"2\":"), mapObject.objectname());
    if (mapObject.has_wkt())
        appendString(object.member("\"3\":"), mapObject.wkt());
    if (mapObject.has_group())
        appendInteger(object.member("\"4\":"), mapObject.group());
    if (mapObject.has_style())
        object.member("\"5\":") += wire::toNumberedJson(mapObject.style());
    if (mapObject.has_editdate())
        object.member("\"6\":") += wire::toNumberedJson(mapObject.editdate());
    if (mapObject.has_islocationestimated())
        object.member("\"7\":") += mapObject.islocationestimated() ? "true" : "false";
}

// The item's map object (see mapObjectsFileText).
void appendItem(std::string &out, const MappedItem &item)
{
    const GeographyPtr shape = item.pin() ? nullptr : item.geography();
    const bool ownText = shape && !isBadGeography(shape) && item.geographyData().has_wkt();
    if (!ownText || !plainKey(item.objectKey())) {
        miravolt_api::MapObject object = item.toMapObject();
        if (ownText)
            object.set_wkt(item.geographyData().wkt().value());
        appendMapObject(out, object);
        return;
    }
    // The members toMapObject sets: the key, the title, the group, the text and the style.
    ObjectWriter object(out);
    appendKey(object.member("\"1\":"), item.objectKey());
    appendString(object.member("\"2\":"), item.title());
    appendString(object.member("\"3\":"), item.geographyData().wkt().value());
    appendInteger(object.member("\"4\":"), item.group());
    if (item.style())
        object.member("\"5\":") += wire::toNumberedJson(*item.style());
}

// ---------------------------------------------------------------------------------------
// Reading

[[noreturn]] void fail(const std::string &why)
{
    throw std::invalid_argument("map objects file: " + why);
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

class Reader {
public:
    explicit Reader(std::string_view text) : m_at(text.data()), m_end(text.data() + text.size()) {}

    void skipSpace()
    {
        while (m_at != m_end && isSpace(*m_at))
            ++m_at;
    }

    bool next(char c)
    {
        skipSpace();
        return m_at != m_end && *m_at == c;
    }

    bool take(char c)
    {
        if (!next(c))
            return false;
        ++m_at;
        return true;
    }

    void expect(char c)
    {
        if (!take(c))
            fail(std::string("expected '") + c + "'");
    }

    bool atEnd()
    {
        skipSpace();
        return m_at == m_end;
    }

    // Calls member(key) for each member of an object, positioned at its value.
    template <typename Member>
    void object(Member member)
    {
        expect('{');
        enter();
        if (!take('}')) {
            do {
                const std::string key = string();
                expect(':');
                member(key);
            } while (take(','));
            expect('}');
        }
        --m_depth;
    }

    // Calls element() for each element of a list, positioned at it.
    template <typename Element>
    void list(Element element)
    {
        expect('[');
        enter();
        if (!take(']')) {
            do
                element();
            while (take(','));
            expect(']');
        }
        --m_depth;
    }

    // A JSON string, decoded: plain ASCII at once, anything else by the JSON parser (which
    // also refuses what is no valid JSON string).
    std::string string()
    {
        const std::string_view token = stringToken();
        const std::string_view inner = token.substr(1, token.size() - 2);
        if (plainAscii(inner))
            return std::string(inner);
        const nlohmann::ordered_json decoded = wire::parseJsonText(token);
        return decoded.get<std::string>();
    }

    // The text of the next value, whole, for the numbered JSON reader.
    std::string_view value()
    {
        skipSpace();
        if (m_at == m_end)
            fail("a value is missing");
        const char *start = m_at;
        if (*m_at == '"')
            return stringToken();
        if (*m_at == '{' || *m_at == '[') {
            int depth = 0;
            while (m_at != m_end) {
                const char c = *m_at;
                if (c == '"') {
                    stringToken();
                    continue;
                }
                ++m_at;
                if (c == '{' || c == '[') {
                    if (m_depth + ++depth > wire::kMaxNestingDepth)
                        fail("too deeply nested");
                } else if ((c == '}' || c == ']') && --depth == 0) {
                    return std::string_view(start, std::size_t(m_at - start));
                }
            }
            fail("an object or list does not end");
        }
        while (m_at != m_end && !isSpace(*m_at) && *m_at != ',' && *m_at != '}' && *m_at != ']')
            ++m_at;
        return std::string_view(start, std::size_t(m_at - start));
    }

private:
    // The file is held to the wire's limit of nested objects and lists, counted from its top.
    void enter()
    {
        if (++m_depth > wire::kMaxNestingDepth)
            fail("too deeply nested");
    }

    std::string_view stringToken()
    {
        skipSpace();
        if (m_at == m_end || *m_at != '"')
            fail("expected a string");
        const char *start = m_at++;
        for (;;) {
            const void *quote = std::memchr(m_at, '"', std::size_t(m_end - m_at));
            if (!quote)
                fail("a string does not end");
            const char *end = static_cast<const char *>(quote);
            std::size_t backslashes = 0;
            for (const char *c = end; c != m_at && c[-1] == '\\'; --c)
                ++backslashes;
            m_at = end + 1;
            if (backslashes % 2 == 0)
                return std::string_view(start, std::size_t(m_at - start));
        }
    }

    const char *m_at;
    const char *m_end;
    int m_depth = 0;
};

// The integer of a JSON integer text (no "+", no leading zeros) within the type's range.
template <typename Integer>
std::optional<Integer> integerOf(std::string_view text)
{
    const std::string_view digits = !text.empty() && text.front() == '-' ? text.substr(1) : text;
    if (digits.empty() || (digits.front() == '0' && digits.size() > 1))
        return std::nullopt;
    Integer value = 0;
    const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), value);
    if (read.ec != std::errc() || read.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Merges {"key": value} into the message through the numbered JSON reader.
void mergeMember(const std::string &key, std::string_view value, google::protobuf::Message &message)
{
    std::string text;
    text.reserve(key.size() + value.size() + 8);
    text += '{';
    wire::form_text::appendJsonString(text, key);
    text += ':';
    text += value;
    text += '}';
    if (const wire::ReadOutcome outcome = wire::mergeFromNumberedJson(text, message); !outcome)
        fail("member " + key + " cannot be read");
}

// A key {"1": type, "2": id}; false for any other (left to the numbered JSON reader).
bool readPlainKey(std::string_view text, ObjectKey &key)
{
    if (text.empty() || text.front() != '{')
        return false;
    ObjectKey read;
    bool plain = true;
    Reader reader(text);
    reader.object([&](const std::string &member) {
        const std::string_view value = reader.value();
        const std::optional<int> number = integerOf<int>(value);
        if (member == "1" && number && miravolt_api::ObjectType_IsValid(*number))
            read.set_objecttype(miravolt_api::ObjectType(*number));
        else if (member == "2" && number)
            read.set_int32value(*number);
        else
            plain = false;
    });
    if (!plain || !reader.atEnd())
        return false;
    key = std::move(read);
    return true;
}

void readMapObject(Reader &reader, MapObject &object)
{
    reader.object([&](const std::string &key) {
        if ((key == "2" || key == "3") && reader.next('"')) {
            std::string text = reader.string();
            if (key == "2")
                object.set_objectname(std::move(text));
            else
                object.set_wkt(std::move(text));
            return;
        }
        const std::string_view value = reader.value();
        if (key == "1" && readPlainKey(value, *object.mutable_objectkey()))
            return;
        if (key == "4") {
            if (const std::optional<int> group = integerOf<int>(value)) {
                object.set_group(*group);
                return;
            }
        }
        mergeMember(key, value, object);
    });
}

void readRecordSet(Reader &reader, MapObjectsRecordSet &recordSet)
{
    reader.object([&](const std::string &key) {
        if (key != "1" || !reader.next('[')) {
            mergeMember(key, reader.value(), recordSet);
            return;
        }
        // A key given twice counts once, with its last value, as in a JSON document.
        recordSet.clear_objects();
        reader.list([&] { readMapObject(reader, *recordSet.add_objects()); });
    });
}

} // namespace

std::string mapObjectsFileText(const query::ContextQuery &query, const std::vector<MappedItemPtr> &items)
{
    std::string text = "{\"contextQuery\":";
    text += query.toJson().dump();
    text += ",\"mapObjectsRecordSet\":";
    if (items.empty()) {
        text += "{}}";
        return text;
    }
    text += "{\"1\":[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text.push_back(',');
        appendItem(text, *items[i]);
    }
    text += "]}}";
    return text;
}

query::ContextQuery readMapObjectsFile(std::string_view text, MapObjectsRecordSet &recordSet)
{
    if (text.size() > std::size_t(wire::kMaxMessageBytes))
        fail("longer than the JSON limit");
    std::optional<query::ContextQuery> contextQuery;
    bool recordSetRead = false;
    recordSet.Clear();
    Reader reader(text);
    reader.object([&](const std::string &key) {
        if (key == "contextQuery") {
            contextQuery = query::ContextQuery::fromJson(wire::parseJson(reader.value()));
        } else if (key == "mapObjectsRecordSet" && reader.next('{')) {
            recordSet.Clear();
            readRecordSet(reader, recordSet);
            recordSetRead = true;
        } else {
            // Passed over, but it must be JSON, as in a document.
            (void)wire::parseJson(reader.value());
            if (key == "mapObjectsRecordSet")
                recordSetRead = false;
        }
    });
    if (!reader.atEnd())
        fail("text follows the object");
    if (!contextQuery || !recordSetRead)
        fail("the query or the record set is missing");
    return std::move(*contextQuery);
}

MapObjectsFile readMapObjectsFile(std::string_view text)
{
    MapObjectsRecordSet recordSet;
    query::ContextQuery contextQuery = readMapObjectsFile(text, recordSet);
    return {std::move(contextQuery), std::move(recordSet)};
}

} // namespace map
