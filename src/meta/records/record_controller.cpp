/*
 * Holds two process-wide hooks, one receiving record states and one supplying session information.
 * Either may be empty, so callers test before calling.
 */
#include "meta/records/record_controller.h"

namespace meta {

namespace {
RecordStateDispatcher &dispatcher()
{
    // Built on first use, so it exists however early a setter runs.
    static RecordStateDispatcher installed;
    return installed;
}
FieldSessionProvider &sessionProvider()
{
    static FieldSessionProvider installed;
    return installed;
}
} // namespace

void RecordController::publish(std::shared_ptr<const RecordState> state)
{
    dispatchSetRecordState(std::move(state));
}

void dispatchSetRecordState(std::shared_ptr<const RecordState> state)
{
    // Without a dispatcher the state is dropped silently.
    if (dispatcher())
        dispatcher()(std::move(state));
}

RecordStateDispatcher setRecordStateDispatcher(RecordStateDispatcher next)
{
    RecordStateDispatcher previous = std::move(dispatcher());
    dispatcher() = std::move(next);
    return previous;
}

std::optional<FieldSessionInfo> currentFieldSession()
{
    return sessionProvider() ? sessionProvider()() : std::nullopt;
}

FieldSessionProvider setFieldSessionProvider(FieldSessionProvider next)
{
    // Handed back so the caller can reinstall it.
    FieldSessionProvider previous = std::move(sessionProvider());
    sessionProvider() = std::move(next);
    return previous;
}

} // namespace meta
