#pragma once

#include <stdexcept>
#include <string>

namespace api {

// A breach of an operation's precondition (a field it requires is absent): a bug in the
// caller, raised rather than returned.
class ProgrammingError : public std::logic_error {
public:
    explicit ProgrammingError(const std::string &what) : std::logic_error(what) {}
};

} // namespace api
