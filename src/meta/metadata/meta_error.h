#pragma once

#include <stdexcept>
#include <string>

namespace meta {

// A failure raised by the metadata code itself: a document of the wrong shape, a value of
// the wrong type, an attribute or a field that cannot be built. The form tree builder turns
// it into a bad field; every other exception fails the whole build.
class MetaError : public std::logic_error {
public:
    explicit MetaError(const std::string &message) : std::logic_error(message) {}
};

} // namespace meta
