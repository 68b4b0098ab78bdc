#pragma once

#include <exception>
#include <string>

namespace meta {

// The message of a caught exception: `what()` of a standard exception, else "unknown error".
std::string exceptionText(const std::exception_ptr &error);

} // namespace meta
