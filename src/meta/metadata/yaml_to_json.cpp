/*
 * Converts a YAML tree to JSON, deciding the type of untagged plain scalars from their text. The
 * conversion recurses through lists and maps and passes scalars to a chain of tests, from null and
 * booleans through integers and floats to plain text. The order of those tests matters, because a
 * later one may accept what an earlier one should claim. One conversion object carries the depth
 * and the remaining node budget through the recursion, and exceeding either limit throws.
 */
#include "meta/metadata/yaml_to_json.h"

#include "wire/decoding.h"

#include <yaml-cpp/yaml.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace meta {

namespace {

bool isDigits(std::string_view text, int base)
{
    // Refusing empty text keeps a lone "+" or "-" from passing as an integer once its sign is cut
    // off.
    if (text.empty())
        return false;
    for (char c : text) {
        const bool ok = base == 8    ? (c >= '0' && c <= '7')
                        : base == 10 ? (c >= '0' && c <= '9')
                                     : std::isxdigit(static_cast<unsigned char>(c)) != 0;
        if (!ok)
            return false;
    }
    return true;
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool isCoreFloat(std::string_view text)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    // Moves `i` past a run of digits and returns the run's length, which may be zero.
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i - start;
    };
    const std::size_t whole = digits();
    std::size_t fraction = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        fraction = digits();
        // A dot needs a digit on at least one side: "1." and ".5" pass, "." does not.
        if (whole == 0 && fraction == 0)
            return false;
    } else if (whole == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            ++i;
        if (digits() == 0)
            return false;
    }
    // Leftover characters refuse the text: "1.2.3" stops at its second dot.
    return i == text.size();
}

// The nearest double of a number text, without failing: out of range is an infinity or
// zero, as the floating point types have it.
double nearestDouble(const std::string &text)
{
    return std::strtod(text.c_str(), nullptr);
}

nlohmann::ordered_json integer(std::string_view digits, int base, bool negative)
{
    // The digits come without sign or base prefix, so the whole unsigned 64-bit range is available
    // for the magnitude.
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (error == std::errc() && end == digits.data() + digits.size()) {
        // Signed is preferred; 9223372036854775808, one above the signed maximum, stays an
        // unsigned integer.
        if (!negative)
            return magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                       ? nlohmann::ordered_json(static_cast<std::int64_t>(magnitude))
                       : nlohmann::ordered_json(magnitude);
        // The negative range reaches one further than the positive one. Subtracting from zero in
        // unsigned arithmetic wraps around, so magnitude 9223372036854775808 becomes the smallest
        // signed value without a signed overflow.
        if (magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1)
            return nlohmann::ordered_json(static_cast<std::int64_t>(0 - magnitude));
    }
    // Out of the 64-bit range: the nearest double, read in the integer's own base.
    double value = 0;
    if (base == 10) {
        value = nearestDouble(std::string(digits));
    } else {
        for (const char c : digits) {
            // The digits were checked by isDigits, so anything above '9' is a hex letter: 'F'
            // gives 5 + 10 = 15.
            const int digit = c <= '9' ? c - '0' : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
            value = value * base + digit;
        }
    }
    return negative ? -value : value;
}

nlohmann::ordered_json plainScalar(const std::string &text)
{
    // The empty text must be handled first, since the tests below read `view[0]`.
    if (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL")
        return nullptr;
    if (text == "true" || text == "True" || text == "TRUE")
        return true;
    if (text == "false" || text == "False" || text == "FALSE")
        return false;
    const std::string_view view(text);
    // The base prefixes take lower case, no sign and at least one digit: "0x1F" gives 31, while
    // "0x" and "-0x10" end up as text.
    if (view.size() > 2 && view[0] == '0' && view[1] == 'o' && isDigits(view.substr(2), 8))
        return integer(view.substr(2), 8, false);
    if (view.size() > 2 && view[0] == '0' && view[1] == 'x' && isDigits(view.substr(2), 16))
        return integer(view.substr(2), 16, false);
    {
        // A leading zero does not mean octal here: "010" gives 10, and "+5" gives 5.
        const bool sign = view[0] == '-' || view[0] == '+';
        if (isDigits(view.substr(sign ? 1 : 0), 10))
            return integer(view.substr(sign ? 1 : 0), 10, view[0] == '-');
    }
    // Must follow the integer tests, because isCoreFloat also accepts bare digits and would turn
    // 12 into 12.0.
    if (isCoreFloat(view))
        return nearestDouble(text);
    const std::string_view unsigned_ = (view[0] == '-' || view[0] == '+') ? view.substr(1) : view;
    if (unsigned_ == ".inf" || unsigned_ == ".Inf" || unsigned_ == ".INF")
        return view[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    // Compared with its sign still on, unlike the infinities, so "-.nan" stays text.
    if (view == ".nan" || view == ".NaN" || view == ".NAN")
        return std::numeric_limits<double>::quiet_NaN();
    return text;
}

nlohmann::ordered_json scalar(const YAML::Node &node)
{
    // A quoted "12" stays text while a plain 12 becomes a number. Tags other than these two are
    // ignored and the text decides.
    const std::string &tag = node.Tag();
    // "!" marks a quoted (non-plain) scalar, "?" a plain one without a tag.
    if (tag == "!" || tag == "tag:yaml.org,2002:str")
        return node.Scalar();
    return plainScalar(node.Scalar());
}

// One conversion: the depth of the node being converted and the nodes still allowed.
class Conversion {
public:
    explicit Conversion(std::size_t maxNodes) : m_nodesLeft(maxNodes) {}

    nlohmann::ordered_json convert(const YAML::Node &node)
    {
        // Every visit costs one, so an aliased node is paid for again wherever it appears. With a
        // budget of 3, a list of three scalars spends 1 on itself and 2 on its items, then throws
        // at the third.
        if (m_nodesLeft == 0)
            throw std::invalid_argument("the aliases expand the document to more nodes than its text holds");
        --m_nodesLeft;
        switch (node.Type()) {
        case YAML::NodeType::Undefined:
        case YAML::NodeType::Null:
            return nullptr;
        case YAML::NodeType::Scalar:
            return scalar(node);
        case YAML::NodeType::Sequence: {
            // Held while the items are converted, so the depth drops again on return. Scalars do
            // not count as a level.
            const Level level(m_depth);
            nlohmann::ordered_json list = nlohmann::ordered_json::array();
            for (const YAML::Node &item : node)
                list.push_back(convert(item));
            return list;
        }
        case YAML::NodeType::Map: {
            const Level level(m_depth);
            nlohmann::ordered_json map = nlohmann::ordered_json::object();
            for (const auto &entry : node) {
                if (!entry.first.IsScalar() && !entry.first.IsNull())
                    throw std::invalid_argument("a map key that is no scalar");
                // Keys keep their text untyped, so a key 1 becomes "1". A key met again keeps its
                // first place and takes the later value.
                map[entry.first.IsNull() ? std::string("null") : entry.first.Scalar()] = convert(entry.second);
            }
            return map;
        }
        }
        return nullptr;
    }

private:
    struct Level {
        explicit Level(int &depth) : m_depth(depth)
        {
            // When this throws, the destructor does not run and the depth stays raised; that does
            // no harm because the exception ends the whole conversion.
            if (++m_depth > wire::kMaxNestingDepth)
                throw std::invalid_argument("more than " + std::to_string(wire::kMaxNestingDepth)
                                            + " levels of nested maps and lists");
        }
        ~Level() { --m_depth; }
        Level(const Level &) = delete;
        Level &operator=(const Level &) = delete;
        int &m_depth;
    };

    int m_depth = 0;
    std::size_t m_nodesLeft;
};

} // namespace

nlohmann::ordered_json yamlToJson(const YAML::Node &node, std::size_t maxNodes)
{
    // A new Conversion per call starts at depth zero with the full budget, so calls share no
    // counts.
    return Conversion(maxNodes).convert(node);
}

} // namespace meta
