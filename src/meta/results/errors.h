#pragma once

#include "meta/results/error_registry.h"
#include "meta/results/failure.h"

#include <string>
#include <string_view>

namespace meta {

// The display texts of failures and the console form of stack traces.
class Errors {
public:
    // The text dialogs, notifications and the log show for a failure: the first rewrite rule
    // of its error code that matches its message, else its message, else its error code. An
    // unhandled Err around another failure is shown as that failure.
    static std::string displayValue(const Failure &failure);

    // The stack trace without the frames of the C++ runtime, of Qt and of the log itself.
    static std::string filterStackTrace(std::string_view text);

    // Sets the domain of the default services servers (rebuilds the rules).
    static void setServicesDomain(std::string domain);
    static const ErrorRegistry &registry();
};

} // namespace meta
