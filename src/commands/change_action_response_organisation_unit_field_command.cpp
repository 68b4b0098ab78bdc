/*
 * Follows a standard-action field and carries a newly chosen standard action's unit into
 * OrganisationUnitID. The listener drops notifications that leave the value as it was and starts a
 * coroutine for a real change; that coroutine writes the unit, then has the e-mail answer stored
 * in sendEmail. Both writes go through the same field state that is listened to, so m_lastSeen is
 * what keeps them from starting another load.
 */
#include "commands/change_action_response_organisation_unit_field_command.h"

#include "commands/command_dependencies.h"

#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "api/standard_action_service_client.h"
#include "meta/log/console.h"
#include "meta/records/change.h"
#include "meta/records/change_map.h"
#include "meta/records/field_state.h"
#include "meta/results/exception_text.h"
#include "meta/settings/system_preference.h"
#include "meta/values/boolean_value.h"
#include "meta/values/hierarchy_value.h"
#include "meta/values/key_value.h"
#include "miravolt_software/api_v4/standard_objects.pb.h"

#include <google/protobuf/wrappers.pb.h>

namespace commands {

QCoro::Task<bool> askToEmailOnUnitChange(QObject *context)
{
    // This test comes before the preference, so autoSendEmail has no effect below that version.
    if (!api::equalOrNewerThanApiVersion("4.1.21"))
        co_return false;
    if (meta::getSetting(&meta::SystemPreference::autoSendEmail).value_or(false))
        co_return true;
    const QPointer<QObject> guarded = context;
    // The Confirm callback shares ownership of the flag, so it stays valid however long the dialog
    // keeps the callback. Unless Confirm runs, the answer stays false.
    auto answer = std::make_shared<bool>(false);
    MessageDialogRequest question{.message = "The Organisation Unit has changed. Do you want to email the recipient?"};
    question.actions = {{"Cancel", [] {}}, {"Confirm", [answer] { *answer = true; }}};
    QCoro::Task<void> asking = CommandDependencies::current().displayOptions(guarded.data(), std::move(question));
    co_await std::move(asking);
    co_return *answer;
}

ClearOrganisationUnitInputState::ClearOrganisationUnitInputState(std::shared_ptr<meta::FieldState> state, QObject *context)
    : m_state(std::move(state)), m_context(context)
{
    // The value the input opens with counts as seen: only a change of it takes another unit.
    // (Starting from none would have the first edit of any field load the stored standard
    // action and overwrite the request's unit.)
    m_lastSeen = m_state->currentValue();
    m_listener = m_state->addListener([this] { onFieldStateChanged(); });
}

ClearOrganisationUnitInputState::~ClearOrganisationUnitInputState()
{
    // The listener captures a bare this, and the shared field state can outlive this object.
    m_state->removeListener(m_listener);
}

void ClearOrganisationUnitInputState::onFieldStateChanged()
{
    const meta::ValuePtr current = m_state->currentValue();
    // Values are compared by content, not by pointer, and two missing values count as equal.
    if ((!current && !m_lastSeen) || (current && m_lastSeen && *current == *m_lastSeen))
        return;
    // Recorded before the load starts and for cleared values too: going from 5 to none and back to
    // 5 loads standard action 5 again.
    m_lastSeen = current;
    const auto key = std::dynamic_pointer_cast<const meta::KeyValue>(current);
    // Nobody awaits this task, so the coroutine has to catch its own exceptions.
    if (key && key->value())
        static_cast<void>(loadStandardActionAndUpdateOrgUnit(*key->value()));
}

QCoro::Task<void> ClearOrganisationUnitInputState::loadStandardActionAndUpdateOrgUnit(miravolt_api::ObjectKey key)
{
    // The input can be destroyed while the call is pending; no member may be touched after the
    // wait until this pointer has been checked.
    const QPointer<ClearOrganisationUnitInputState> self(this);
    try {
        google::protobuf::Int32Value request;
        request.set_value(key.int32value());
        QCoro::Task<meta::Result<miravolt_api::StandardActionEntity>> loading = api::currentApiClient().call(
            [request](const api::Api &api) { return api.standardAction().getStandardAction(request); });
        const meta::Result<miravolt_api::StandardActionEntity> loaded = co_await std::move(loading);
        if (!self)
            co_return;
        // A failed call, an empty result and an unset department all give 0, which leaves the
        // change as a clearing one.
        const std::int32_t unit =
            loaded.isSuccess() && loaded.value() ? loaded.value()->record().department().value() : 0;
        meta::ChangePtr change = meta::makeCleared();
        if (unit > 0) {
            // A value of the class the record holds: a form's unit is a hierarchy node, which its
            // input shows by name (a plain key would show nothing there).
            auto node = std::make_shared<const miravolt_api::ObjectKey>(
                meta::objectKeyFor(miravolt_api::ObjectType_OrganisationUnit, {.id = unit}));
            // The class is taken from the unit the record holds now; if it holds none, the cast
            // gives null and a plain key value is written.
            const bool hierarchy = bool(std::dynamic_pointer_cast<const meta::HierarchyValue>(
                m_state->record().currentValue("OrganisationUnitID")));
            change = hierarchy ? meta::makeUpdate(std::make_shared<const meta::HierarchyValue>(std::move(node)))
                               : meta::makeUpdate(std::make_shared<const meta::KeyValue>(std::move(node)));
        }
        m_state->performUpdates(meta::ChangeMap{{std::string("OrganisationUnitID"), change}});
        QCoro::Task<void> asking = handleOrganisationUnitChangeDialog();
        co_await std::move(asking);
        // The question may have outlasted this object, so the pointer is checked again before the
        // signal.
        if (self)
            Q_EMIT organisationUnitFollowed();
    } catch (...) {
        meta::consolePrint("Failed to load standard action: " + meta::exceptionText(std::current_exception()) + "\n");
    }
}

QCoro::Task<void> ClearOrganisationUnitInputState::handleOrganisationUnitChangeDialog()
{
    const meta::ChangePtr pending = m_state->change();
    if (!pending || pending->type() == meta::ChangeType::none)
        co_return;
    // After the question only this local copy is used, never a member, so the answer can still be
    // stored if this object is gone by then.
    const std::shared_ptr<meta::FieldState> state = m_state;
    const bool email = co_await askToEmailOnUnitChange(m_context.data());
    state->performUpdates(meta::ChangeMap{{std::string("sendEmail"), meta::makeUpdate(std::make_shared<const meta::BooleanValue>(email))}});
}

} // namespace commands

#include "moc_change_action_response_organisation_unit_field_command.cpp"
