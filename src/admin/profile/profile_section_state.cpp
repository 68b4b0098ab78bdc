/*
 * Holds a snapshot of the session model with the facts and the host's reachability derived from
 * it, and renews it on news from the session store or the network status before emitting
 * changed(). The offline and administrator flags are not part of the snapshot; they are asked for
 * on each call.
 */
#include "admin/profile/profile_section_state.h"

#include "api/helpers/offline_mode.h"
#include "api/network/network_status.h"
#include "api/signin/session_roles.h"
#include "api/signin/session_store.h"

#include <algorithm>

namespace admin {

bool apiHostConnected(const api::SessionModel &model)
{
    const std::optional<QString> host = model.apiHost();
    return host && api::networkStatus().connected(host->toStdString());
}

ProfileSectionState::ProfileSectionState(ProfileActions actions, QObject *parent)
    : QObject(parent), m_actions(std::move(actions)), m_model(api::sessionStore().model())
{
    // Both defaults are needed because these two closures are called without a check, and calling
    // an empty std::function throws.
    if (!m_actions.offlineModeActive)
        m_actions.offlineModeActive = [] { return api::offlineModeActive(); };
    if (!m_actions.organisationAdmin)
        m_actions.organisationAdmin = [] { return api::isOrganisationAdmin(); };
    takeModel();
    api::sessionStoreToken.listen(this, [this] {
        takeModel();
        Q_EMIT changed();
    });
    // Only the reachability is renewed here; changed() follows even if it came out the same.
    api::networkStatusToken.listen(this, [this] {
        computeConnected();
        Q_EMIT changed();
    });
}

void ProfileSectionState::takeModel()
{
    m_model = api::sessionStore().model();
    m_facts = profileFacts(m_model);
    computeConnected();
}

void ProfileSectionState::computeConnected()
{
    m_connected = apiHostConnected(api::sessionStore().model());
}

bool ProfileSectionState::offlineModeActive() const
{
    return m_actions.offlineModeActive();
}

std::vector<ProfileEntryState> ProfileSectionState::entries() const
{
    return profileEntries({.supportUser = m_facts.supportUser,
                           .organisationAdmin = m_actions.organisationAdmin(),
                           .offlineModeActive = offlineModeActive()});
}

void ProfileSectionState::tap(ProfileEntry entry)
{
    // Worked out anew at the tap, since the buttons show the state of the last refresh.
    const std::vector<ProfileEntryState> shown = entries();
    const auto at = std::find_if(shown.begin(), shown.end(), [&](const ProfileEntryState &e) { return e.entry == entry; });
    if (at == shown.end() || !at->enabled)
        return;
    if (entry == ProfileEntry::SwitchDatabase
        && !switchDatabaseTapActs(m_model.switchEnvironmentRequested(), offlineModeActive()))
        return;
    // An action left empty is skipped.
    const auto call = [](const std::function<void()> &action) {
        if (action)
            action();
    };
    call(m_actions.closeMenu);
    switch (entry) {
    case ProfileEntry::SwitchDatabase:
        if (m_actions.switchEnvironment)
            m_actions.switchEnvironment(true);
        break;
    case ProfileEntry::Support:
        call(m_actions.showSupport);
        break;
    case ProfileEntry::Help:
        call(m_actions.launchHelp);
        break;
    case ProfileEntry::About:
        call(m_actions.showAbout);
        break;
    case ProfileEntry::Settings:
        call(m_actions.showSettings);
        break;
    case ProfileEntry::SignOut:
        call(m_actions.signOut);
        break;
    }
}

} // namespace admin

#include "moc_profile_section_state.cpp"
