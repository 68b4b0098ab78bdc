/*
 * Picks the text shown for a failure and thins out stack traces. One process-wide registry, built
 * on first use, supplies the rewrite rules. Setting the services domain replaces that registry as
 * a whole, and later lookups use the new one.
 */
#include "meta/results/errors.h"

#include "meta/results/err.h"

#include <array>
#include <memory>

namespace meta {

namespace {

std::unique_ptr<ErrorRegistry> &currentRegistry()
{
    static std::unique_ptr<ErrorRegistry> registry = std::make_unique<ErrorRegistry>();
    return registry;
}

} // namespace

const ErrorRegistry &Errors::registry()
{
    return *currentRegistry();
}

void Errors::setServicesDomain(std::string domain)
{
    // The new registry is built before the old one is destroyed. References taken earlier from
    // registry() or rulesFor() must not be used after this call.
    currentRegistry() = std::make_unique<ErrorRegistry>(std::move(domain));
}

std::string Errors::displayValue(const Failure &given)
{
    const Failure *failure = &given;
    // Unwraps one level only; the code, rules and message used below are then those of the inner
    // failure.
    if (const Err *err = dynamic_cast<const Err *>(failure); err && err->status() == ErrStatusCode::unhandled && err->inner())
        failure = err->inner().get();

    const std::string errorCode = failure->errorCode();
    // "ServiceStatus.unavailable" becomes "unavailable". Without a dot, rfind() gives npos, npos +
    // 1 wraps to 0 and the whole code is kept.
    const std::string indexed = errorCode.substr(errorCode.rfind('.') + 1);
    for (const ErrorRewriteRule *rule : registry().rulesFor(indexed)) {
        if (std::optional<std::string> text = rule->rewrite(*failure))
            return *text;
    }
    const std::optional<std::string> message = failure->message();
    if (message && !message->empty())
        return *message;
    return errorCode;
}

std::string Errors::filterStackTrace(std::string_view text)
{
    static constexpr std::array<std::string_view, 4> dropped = {"/c++/", "libstdc++", "libQt6", "logging_client"};
    std::string out;
    // A flag rather than a test for empty `out`: "#0 main#1 libQt6Core" starts with an empty piece
    // that still needs a '#' after it. The result is "#0 main".
    bool first = true;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('#', start);
        const std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        bool keep = true;
        for (std::string_view needle : dropped) {
            if (piece.find(needle) != std::string_view::npos)
                keep = false;
        }
        if (keep) {
            if (!first)
                out += '#';
            out += piece;
            first = false;
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return out;
}

} // namespace meta
