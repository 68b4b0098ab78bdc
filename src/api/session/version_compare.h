#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace api {

// Whether the dotted version `actual` is equal to or newer than `expected`. An empty actual
// version counts as "0.0.0". Only the positions both versions have are compared, so "4.3"
// passes a 4.3.1 gate; a part that is not a decimal number counts as 0. Reads the texts in
// place and allocates nothing.
bool equalOrNewerThanExpectedVersion(std::string_view expected, std::string_view actual);

// A dotted version read once, for gates asked many times against the same version: compares as
// equalOrNewerThanExpectedVersion(expected, text) does, reading only `expected` each time.
class DottedVersion {
public:
    explicit DottedVersion(std::string_view text);

    bool equalOrNewerThan(std::string_view expected) const;

private:
    static constexpr std::size_t maxParts = 8;
    std::array<std::uint64_t, maxParts> m_parts {};
    std::size_t m_count = 0;
    // A version of more parts than fit is kept as text and compared as text.
    std::string m_longText;
};

} // namespace api
