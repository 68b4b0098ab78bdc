#pragma once

// The one store of the signed-in session. It holds the current SessionModel, runs the
// authentication flow (one run at a time), saves every settled model under "__SESSION__" in
// the encrypted preference store and restores it once per run. The rest of the client changes
// the session by dispatching the actions of session_actions.h and follows the store's
// changed() signal.

#include "api/session/authentication_flow_state.h"
#include "api/session/session_model.h"
#include "api/signin/session_actions.h"
#include "meta/runtime/async.h"
#include "meta/log/console.h"
#include "meta/settings/preference_store.h"
#include "meta/settings/session_access.h"
#include "meta/runtime/store.h"

#include "miravolt_software/api_v4/system.pb.h"

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace api {

// The key of the saved session in the encrypted preference store.
inline const std::string sessionPreferenceKey = "__SESSION__";

class SessionStore final : public meta::StoreBase {
    Q_OBJECT

public:
    // A store holding the signed-out model, on the encrypted preference store in force
    // (meta::securePreferencesStore(), looked up at each use), or on `preferences`.
    SessionStore();
    explicit SessionStore(meta::PreferenceStore &preferences);
    ~SessionStore() override;

    // The store in force: the one of the run, created at first use, or one a test installed.
    static SessionStore &instance();

    const SessionModel &model() const { return m_model; }
    // The last state the running flow reported, or the flow state of the last model set.
    const std::optional<AuthenticationFlowState> &authenticationFlowState() const { return m_flowState; }
    bool flowInProgress() const { return m_flow.has_value(); }

    // True once the first model has been set (by the restore, or by any setSession).
    bool restored() const { return m_restored.isCompleted(); }
    // Completes when the first model has been set.
    meta::Completion<> restoredSignal() const { return m_restored; }

    // Runs the authentication flow on the current model and answers the settled model. A call
    // while a flow runs waits for it and answers its model; a user who signed out gets the
    // model as it is, without a flow. A sign-out while the flow runs wins: the flow's result is
    // dropped and the signed-out model stays.
    QCoro::Task<SessionModel> performAuthenticationFlow();

    // The value stored under `key` in the encrypted preference store; none when nothing is
    // stored or it is not a T.
    template <typename T>
    QCoro::Task<std::optional<T>> getPreference(std::string key)
    {
        const std::optional<nlohmann::ordered_json> stored = co_await preferences().read(key);
        if (!stored || stored->is_null())
            co_return std::nullopt;
        try {
            co_return stored->template get<T>();
        } catch (const std::exception &) {
            meta::consolePrint("SessionStore: the preference " + key + " holds another type");
            co_return std::nullopt;
        }
    }

    // Writes `value` under `key` in the encrypted preference store.
    template <typename T>
    QCoro::Task<void> setPreference(std::string key, T value)
    {
        co_await preferences().write(std::move(key), nlohmann::ordered_json(std::move(value)));
    }

    // Removes whatever is stored under `key` in the encrypted preference store.
    QCoro::Task<void> removePreference(std::string key) { co_await preferences().remove(std::move(key)); }

    // With an API session whose HTTP/2 flag differs, replaces the model at once with the
    // toggled one and sets it (which saves it).
    void enableHttp2(bool enabled);
    // When the model's flag differs, replaces the model at once with the toggled one and sets
    // it.
    void enableFeaturesInDevelopment(bool enabled);
    // Gives the model's API session these available features: nobody is told and nothing is
    // saved (the next save writes them). Nothing without an API session.
    void setAvailableFeatures(const miravolt_api::AvailableFeatures &features);

    // Writes the current model under "__SESSION__" when it is valid. Saves land in the order
    // they were asked for; the answer completes once this one has landed.
    QCoro::Task<void> save();
    // Reads, checks and sets the saved model; does nothing after the first call or once a
    // model has been set.
    QCoro::Task<void> restore();

    // The signed-out model on the default services environment with this device's id.
    SessionModel noSession() const;

private:
    explicit SessionStore(meta::PreferenceStore *preferences);
    meta::PreferenceStore &preferences() const
    {
        return m_preferences ? *m_preferences : meta::securePreferencesStore();
    }
    bool isInstalled() const;
    // Registers `step` (void or a task) for `action`; the listeners are told after it ran.
    template <typename P, typename Step>
    void handle(const meta::Action<P> &action, Step step);
    void registerHandlers();
    void setModel(SessionModel model) { m_model = std::move(model); }
    void notify() { Q_EMIT changed(); }

    QCoro::Task<void> applySession(SessionModel model);
    QCoro::Task<void> runSwitchEnvironment(bool requested);
    // Writes `snapshot` when it is valid, in the order of the saves.
    QCoro::Task<void> write(SessionModel snapshot);
    QCoro::Task<void> runSignOut();
    QCoro::Task<void> runEndApiSession(std::optional<QString> sessionId);
    QCoro::Task<void> clearCache();
    void runSelectEnvironment(const SelectedEnvironment &environment);
    QCoro::Task<bool> runUpdateProfile(UpdateProfileParameters parameters);
    void keepFlowState(const AuthenticationFlowState &state);

    friend class ScopedSessionStore;

    // Null for the encrypted preference store in force.
    meta::PreferenceStore *m_preferences;
    SessionModel m_model;
    meta::Completion<> m_restored;
    std::optional<meta::Completion<SessionModel>> m_flow;
    std::optional<AuthenticationFlowState> m_flowState;
    bool m_restoring = false;
    // Set by a change of environment that has cleared the session cache before it ends the old
    // server session: that end then clears nothing, since by the time its clear would run the
    // new environment's stash and offline copy are the current ones.
    bool m_endedSessionCleared = false;
    // The last save asked for; the next one waits for it.
    meta::Completion<> m_lastSave;
};

// The store in force (SessionStore::instance()).
inline SessionStore &sessionStore()
{
    return SessionStore::instance();
}

// The token by which screens subscribe to the session store.
inline constexpr meta::StoreToken<SessionStore> sessionStoreToken{&sessionStore};

// Installs a fresh store on `preferences` for the lifetime of the object (tests).
class ScopedSessionStore {
public:
    explicit ScopedSessionStore(meta::PreferenceStore &preferences);
    ~ScopedSessionStore();
    ScopedSessionStore(const ScopedSessionStore &) = delete;
    ScopedSessionStore &operator=(const ScopedSessionStore &) = delete;

    SessionStore &store() { return *m_store; }

private:
    std::unique_ptr<SessionStore> m_store;
    SessionStore *m_previous;
    meta::SessionAccess *m_previousAccess = nullptr;
};

} // namespace api
