#include "record/hook_caller.h"

#include "api/helpers/hook_call.h"

namespace record {

namespace {

HookCaller &installed()
{
    static HookCaller caller;
    return caller;
}

} // namespace

HookCaller installHookCaller(HookCaller caller)
{
    HookCaller previous = std::move(installed());
    installed() = std::move(caller);
    return previous;
}

QCoro::Task<QString> callHook(QString address, QJsonObject body)
{
    const HookCaller caller = installed();
    if (caller)
        co_return co_await caller(std::move(address), std::move(body));
    co_return co_await api::callHookURL(std::move(address), std::move(body));
}

} // namespace record
