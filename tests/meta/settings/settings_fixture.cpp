/*
 * Turns a completion into a task by awaiting it in a coroutine that holds its own copy of the
 * completion.
 */
#include "settings_fixture.h"

namespace settings_testing {

QCoro::Task<meta::Result<miravolt_api::GetSystemSettingsResult>>
awaitReply(meta::Completion<meta::Result<miravolt_api::GetSystemSettingsResult>> reply)
{
    co_return co_await reply;
}

QCoro::Task<meta::Result<std::monostate>> awaitUpdate(meta::Completion<meta::Result<std::monostate>> reply)
{
    co_return co_await reply;
}

} // namespace settings_testing
