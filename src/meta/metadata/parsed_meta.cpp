#include "meta/metadata/parsed_meta.h"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace meta {

namespace {

using Json = nlohmann::ordered_json;

// Builds the document from the CBOR reader's events. Each map and list is given its size up
// front (CBOR tells it), so that no element is copied as it grows; texts are moved in, and
// unsigned integers are made signed as they are read (yamlToJson gives signed integers only, so
// every unsigned one the CBOR reader makes fits; a larger one is refused).
class DocumentBuilder {
public:
    explicit DocumentBuilder(Json &root) : m_root(root) {}

    const std::string &failure() const { return m_failure; }

    bool null() { return add(nullptr); }
    bool boolean(bool value) { return add(value); }
    bool number_integer(Json::number_integer_t value) { return add(value); }
    bool number_unsigned(Json::number_unsigned_t value)
    {
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return fail("an integer beyond 64 signed bits");
        return add(static_cast<Json::number_integer_t>(value));
    }
    bool number_float(Json::number_float_t value, const Json::string_t &) { return add(value); }
    bool string(Json::string_t &value) { return add(std::move(value)); }
    bool binary(Json::binary_t &value) { return add(Json::binary(std::move(value))); }

    bool start_object(std::size_t elements) { return open<Json::object_t>(Json::object(), elements); }
    bool key(Json::string_t &name)
    {
        auto &object = m_open.back()->get_ref<Json::object_t &>();
        // A key given twice keeps its place and takes the later value, as the library's own
        // reader does.
        for (auto &element : object) {
            if (element.first == name) {
                m_value = &element.second;
                return true;
            }
        }
        object.Container::emplace_back(std::move(name), nullptr);
        m_value = &object.back().second;
        return true;
    }
    bool end_object() { return close(); }

    bool start_array(std::size_t elements) { return open<Json::array_t>(Json::array(), elements); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &error)
    {
        return fail(error.what());
    }

private:
    // The new value in its place: the document itself (the reader gives one value only), the
    // next element of the open list, or the value of the open map's last key.
    template <typename Value>
    Json *add(Value &&value)
    {
        if (m_open.empty()) {
            m_root = Json(std::forward<Value>(value));
            return &m_root;
        }
        Json &open = *m_open.back();
        if (open.is_array()) {
            auto &array = open.get_ref<Json::array_t &>();
            array.emplace_back(std::forward<Value>(value));
            return &array.back();
        }
        *m_value = Json(std::forward<Value>(value));
        return m_value;
    }

    // A map or list, given room for its `elements` when CBOR tells them.
    template <typename Container>
    bool open(Json empty, std::size_t elements)
    {
        Json *container = add(std::move(empty));
        if (elements != static_cast<std::size_t>(-1))
            container->get_ref<Container &>().reserve(elements);
        m_open.push_back(container);
        return true;
    }

    bool close()
    {
        m_open.pop_back();
        return true;
    }

    bool fail(std::string failure)
    {
        if (m_failure.empty())
            m_failure = std::move(failure);
        return false;
    }

    Json &m_root;
    std::vector<Json *> m_open;
    Json *m_value = nullptr;
    std::string m_failure;
};

} // namespace

QString parsedMetaAssetPath(const QString &path)
{
    return QStringLiteral("parsed/") + path + QStringLiteral(".cbor");
}

std::vector<std::uint8_t> encodeParsedMeta(const nlohmann::ordered_json &document)
{
    return nlohmann::ordered_json::to_cbor(document);
}

nlohmann::ordered_json decodeParsedMeta(const QByteArray &bytes)
{
    const auto *begin = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    Json document;
    DocumentBuilder builder(document);
    if (!Json::sax_parse(begin, begin + bytes.size(), &builder, Json::input_format_t::cbor))
        throw std::invalid_argument("the parsed document cannot be read: " + builder.failure());
    if (!document.is_object())
        throw std::invalid_argument("the parsed document is no map");
    return document;
}

} // namespace meta
