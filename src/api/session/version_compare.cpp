#include "api/session/version_compare.h"

#include <cstdint>

namespace api {

namespace {

// Reads the part of `text` from `pos` to the next "." (or the end) and moves `pos` past the
// dot. A part that is not all digits counts as 0; long numbers saturate.
[[gnu::always_inline]] inline std::uint64_t nextPart(std::string_view text, std::size_t &pos)
{
    const std::size_t start = pos;
    std::uint64_t value = 0;
    bool digits = true;
    while (pos < text.size() && text[pos] != '.') {
        const char c = text[pos];
        if (c < '0' || c > '9')
            digits = false;
        else if (value < (UINT64_MAX - 9) / 10)
            value = value * 10 + std::uint64_t(c - '0');
        ++pos;
    }
    const bool empty = pos == start;
    ++pos; // past the dot, or past the end
    return digits && !empty ? value : 0;
}

} // namespace

bool equalOrNewerThanExpectedVersion(std::string_view expected, std::string_view actual)
{
    if (actual.empty())
        actual = "0.0.0";
    std::size_t e = 0;
    std::size_t a = 0;
    // A text of n dots has n + 1 parts; walk while both still have one.
    while (e <= expected.size() && a <= actual.size()) {
        const std::uint64_t expectedPart = nextPart(expected, e);
        const std::uint64_t actualPart = nextPart(actual, a);
        if (actualPart > expectedPart)
            return true;
        if (actualPart < expectedPart)
            return false;
    }
    return true;
}

DottedVersion::DottedVersion(std::string_view text)
{
    if (text.empty())
        text = "0.0.0";
    std::size_t pos = 0;
    while (pos <= text.size()) {
        if (m_count == maxParts) {
            m_longText = std::string(text);
            return;
        }
        m_parts[m_count++] = nextPart(text, pos);
    }
}

bool DottedVersion::equalOrNewerThan(std::string_view expected) const
{
    if (!m_longText.empty())
        return equalOrNewerThanExpectedVersion(expected, m_longText);
    std::size_t e = 0;
    for (std::size_t i = 0; i < m_count && e <= expected.size(); ++i) {
        const std::uint64_t expectedPart = nextPart(expected, e);
        if (m_parts[i] > expectedPart)
            return true;
        if (m_parts[i] < expectedPart)
            return false;
    }
    return true;
}

} // namespace api
