#include "commands/caller_rules.h"

#include "record/object_state.h"

#include "api/helpers/command_helpers.h"
#include "api/session/miravolt_api_session.h"
#include "api/session/session_dependencies.h"
#include "meta/settings/system_preference.h"
#include "meta/settings/settings_store.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <algorithm>
#include <variant>

namespace commands {

bool fieldIsEditPermission(const meta::Record &record, const std::string &name)
{
    const meta::LooseValue value = record[name];
    if (const auto *number = std::get_if<std::int64_t>(&value))
        return *number == miravolt_api::Permission_Edit;
    if (const auto *enumValue = std::get_if<meta::WireEnumValue>(&value))
        return enumValue->number() == miravolt_api::Permission_Edit;
    return false;
}

bool hasEditPermission(const CallerParameters &caller)
{
    return api::hasObjectEditPermission(caller.record);
}

bool fieldIsNull(const meta::Record &record, const std::string &name)
{
    return std::holds_alternative<std::monostate>(record[name]);
}

std::optional<std::string> fieldText(const meta::Record &record, const std::string &name)
{
    const meta::LooseValue value = record[name];
    if (const auto *text = std::get_if<std::string>(&value))
        return *text;
    return std::nullopt;
}

bool completedRequestRule(const CallerParameters &caller)
{
    const std::shared_ptr<const record::ObjectRecordState> state = caller.getState();
    const std::shared_ptr<const miravolt_api::Lock> lock = state ? state->lock() : nullptr;
    const bool completed = lock && std::ranges::find(lock->status(), std::string("Completed")) != lock->status().end();
    if (!completed)
        return true;
    if (!meta::getSetting(&meta::SystemPreference::completedRequestEditing).value_or(false))
        return false;
    const api::MiravoltApiSession *session = api::SessionDependencies::current().currentApiSession();
    return session && session->requestPermission() == miravolt_api::Permission_Edit;
}

} // namespace commands
