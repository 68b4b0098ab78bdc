#pragma once

// The actions of the session store. The rest of the client changes the session only by
// dispatching these; the store (session_store.h) handles them and tells its listeners.
// clearSessionCache, which every store handles to drop what it cached for the session, is
// meta::clearSessionCache.

#include "api/http/empty_response.h"
#include "api/session/authentication_flow_state.h"
#include "api/session/miravolt_services_sign_in_result.h"
#include "api/session/selected_environment.h"
#include "api/session/session_model.h"
#include "meta/results/result.h"
#include "meta/runtime/store.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace api {

// The payload of updateProfile: the new picture and who hears the server's answer.
struct UpdateProfileParameters {
    // "data:image/jpeg;base64," followed by the Base64 image.
    std::string profilePicture;
    std::function<void(const meta::Result<EmptyResponse> &result)> onResult;
};

// Sets the model and settles it: saved when it carries no flow state, else the flow runs.
extern const meta::Action<SessionModel> setSession;
extern const meta::Action<MiravoltServicesSignInResult> signIn;
extern const meta::Action<> signOut;
// Ends the API server's session with this id (none: the current one).
extern const meta::Action<std::optional<QString>> endApiSession;
extern const meta::Action<bool> switchEnvironment;
extern const meta::Action<SelectedEnvironment> selectEnvironment;
extern const meta::Action<> disconnectFromEnvironment;
// Starts the restore of the saved session, once per run.
extern const meta::Action<> restoreSession;
// A state the running authentication flow passed.
extern const meta::Action<AuthenticationFlowState> authenticationFlowStateChanged;
extern const meta::Action<UpdateProfileParameters> updateProfile;

// Makes the hierarchy service forget the hierarchies it loaded for the session; dispatched by
// the session store when the user or the database changes.
extern const meta::Action<> clearHierarchies;

} // namespace api
