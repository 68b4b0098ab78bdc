/*
 * Defines the action objects that the header declares extern, each with its payload type and a
 * name text. The include is needed for more than the types: without an earlier extern declaration,
 * a const object at namespace scope is visible in its own source file only.
 */
#include "api/signin/session_actions.h"

namespace api {

const meta::Action<SessionModel> setSession{"_setSession"};
const meta::Action<MiravoltServicesSignInResult> signIn{"signIn"};
const meta::Action<> signOut{"signOut"};
const meta::Action<std::optional<QString>> endApiSession{"endApiSession"};
const meta::Action<bool> switchEnvironment{"switchEnvironment"};
const meta::Action<SelectedEnvironment> selectEnvironment{"selectEnvironment"};
const meta::Action<> disconnectFromEnvironment{"disconnectFromEnvironment"};
const meta::Action<> restoreSession{"restoreSession"};
const meta::Action<AuthenticationFlowState> authenticationFlowStateChanged{"_authenticationFlowStateChanged"};
const meta::Action<UpdateProfileParameters> updateProfile{"updateProfile"};
const meta::Action<> clearHierarchies{"clearHierarchies"};

} // namespace api
