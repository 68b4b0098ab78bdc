/*
 * Builds notifications stamped with the current clock time and answers questions about one of
 * unknown kind. The questions visit the variant, so a new alternative must fit the visitors here
 * or the code does not compile.
 */
#include "meta/settings/notifications.h"

#include "meta/runtime/clock.h"

namespace meta {

namespace {

std::int64_t nowMs()
{
    return clock().now().toMSecsSinceEpoch();
}

// Merges several lambdas into one visitor; overload resolution then picks the one for the
// alternative held.
template <typename... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

} // namespace

InfoNotification InfoNotification::of(std::string message, std::optional<RecordKey> recordKey, bool isError)
{
    return InfoNotification{std::move(message), std::move(recordKey), isError, nowMs()};
}

RecordErrorNotification RecordErrorNotification::of(RecordKey recordKey, FailurePtr error, bool alwaysShow)
{
    // The initializer takes the error before the key, the reverse of the parameters.
    return RecordErrorNotification{std::move(error), std::move(recordKey), alwaysShow, nowMs()};
}

std::int64_t timestampOf(const OpNotification &notification)
{
    return std::visit([](const auto &n) { return n.timestamp; }, notification);
}

FailurePtr errorOf(const OpNotification &notification)
{
    // The exact lambda wins over the generic one for InfoNotification, which yields a null error.
    return std::visit(Overloaded{[](const InfoNotification &) { return FailurePtr(); },
                                 [](const auto &n) { return n.error; }},
                      notification);
}

bool alwaysShow(const OpNotification &notification)
{
    // A signed-out unknown error answers true even when its own alwaysShow is false.
    return std::visit(Overloaded{[](const InfoNotification &) { return false; },
                                 [](const RecordErrorNotification &n) { return n.alwaysShow; },
                                 [](const UnknownErrorNotification &n) { return n.signedOut || n.alwaysShow; }},
                      notification);
}

std::optional<RecordKey> recordKeyOf(const OpNotification &notification)
{
    // std::visit needs one return type from every lambda, hence the explicit optionals.
    return std::visit(Overloaded{[](const InfoNotification &n) { return n.recordKey; },
                                 [](const RecordErrorNotification &n) { return std::optional<RecordKey>(n.recordKey); },
                                 [](const UnknownErrorNotification &) { return std::optional<RecordKey>(); }},
                      notification);
}

} // namespace meta
