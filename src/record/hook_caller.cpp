#include "record/hook_caller.h"

#include "api/helpers/hook_call.h"

namespace record {

namespace {

HookCaller &installedHookCaller()
{
    static HookCaller caller;
    return caller;
}

} // namespace

HookCaller installHookCaller(HookCaller caller)
{
    HookCaller previous = std::move(installedHookCaller());
    installedHookCaller() = std::move(caller);
    return previous;
}

QCoro::Task<QString> callHook(QString address, QJsonObject body)
{
    const HookCaller caller = installedHookCaller();
    if (caller)
        co_return co_await caller(std::move(address), std::move(body));
    co_return co_await api::callHookURL(std::move(address), std::move(body));
}

} // namespace record
