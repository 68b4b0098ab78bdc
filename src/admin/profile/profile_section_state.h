#pragma once

// The state of the profile panel: the session model and the API host's reachability, followed
// while the panel is open, and what a tap on an entry does. Widget-free: the actions are
// closures the panel (or a test) hands in.

#include "admin/profile/profile_section_rules.h"
#include "api/session/session_model.h"

#include <QObject>

#include <functional>
#include <vector>

namespace admin {

struct ProfileActions {
    // Closes the profile menu; every entry calls it before it acts.
    std::function<void()> closeMenu;
    std::function<void()> showSupport;
    std::function<void()> launchHelp;
    std::function<void()> showAbout;
    std::function<void()> showSettings;
    std::function<void()> signOut;
    std::function<void(bool requested)> switchEnvironment;
    // Defaults: api::offlineModeActive and api::isOrganisationAdmin.
    std::function<bool()> offlineModeActive;
    std::function<bool()> organisationAdmin;
};

class ProfileSectionState final : public QObject {
    Q_OBJECT
public:
    // Takes the session store's current model and follows the session store and the network
    // status until destroyed.
    explicit ProfileSectionState(ProfileActions actions, QObject *parent = nullptr);

    const api::SessionModel &model() const { return m_model; }
    const ProfileFacts &facts() const { return m_facts; }
    // NetworkStatus::connected for the session's API host; false without an API session.
    bool connected() const { return m_connected; }
    bool offlineModeActive() const;
    std::vector<ProfileEntryState> entries() const;

    // A tap on `entry`; a disabled entry does nothing.
    void tap(ProfileEntry entry);

Q_SIGNALS:
    void changed();

private:
    void takeModel();
    void computeConnected();

    ProfileActions m_actions;
    api::SessionModel m_model;
    ProfileFacts m_facts;
    bool m_connected = false;
};

// Whether the network status holds the API host of `model` reachable.
bool apiHostConnected(const api::SessionModel &model);

} // namespace admin
