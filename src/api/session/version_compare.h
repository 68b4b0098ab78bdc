#pragma once

#include <string_view>

namespace api {

// Whether the dotted version `actual` is equal to or newer than `expected`. An empty actual
// version counts as "0.0.0". Only the positions both versions have are compared, so "4.3"
// passes a 4.3.1 gate; a part that is not a decimal number counts as 0. Reads the texts in
// place and allocates nothing.
bool equalOrNewerThanExpectedVersion(std::string_view expected, std::string_view actual);

} // namespace api
