#pragma once

#include "api/session/miravolt_api_session.h"
#include "api/session/miravolt_services_session.h"
#include "meta/results/result.h"

#include "miravolt_software/api_v4/system.pb.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace api {

class SessionModel;

// What the session layer needs from parts of the client built on top of it (offline mode,
// the network status, the session store, the API client, the extension store). The client
// installs the real ones at start-up; tests install fakes. Each has a neutral default.
struct SessionDependencies {
    // Offline mode is active (default: never).
    std::function<bool()> offlineModeActive;
    // Checks the network before a services call in offline mode; its outcome is ignored
    // (default: nothing to do).
    std::function<QCoro::Task<void>()> checkNetworkForClient;
    // The model's services-session provider: given a failure, may re-authenticate and answer
    // the renewed session. Default: the model's own provider (SessionModel::getServicesSession).
    std::function<QCoro::Task<meta::Result<MiravoltServicesSession>>(const SessionModel &, meta::FailurePtr)>
        servicesSessionProvider;
    // The current API session, or null. Default: the API session of the session store in force.
    // The pointer is read at once, never kept.
    std::function<const MiravoltApiSession *()> currentApiSession;
    // Whether the device has a network connection, asked once after restoring a connected
    // session while offline mode is off (default: the network status).
    std::function<QCoro::Task<bool>()> isNetworkAvailable;
    // Deletes the stored context queries when the session cache is cleared (default: nothing
    // to delete).
    std::function<QCoro::Task<void>()> deleteStoredContextQueries;
    // SystemService.GetAvailableFeatures on a client fixed to `session` (default: the API client).
    std::function<QCoro::Task<meta::Result<miravolt_api::AvailableFeatures>>(const MiravoltApiSession &session)>
        getAvailableFeatures;
    // The extension store's loadGetExtensionConfigurations for `session` (default: nothing).
    std::function<QCoro::Task<void>(const MiravoltApiSession &session)> loadGetExtensionConfigurations;
    // This device's id for the "X-DeviceID" header and the session store's signed-out model
    // (default: the device information, else the session's own device id, or none for the
    // signed-out model).
    std::function<QString()> deviceId;

    static const SessionDependencies &current();
    // Replaces the whole set; unset members take their defaults.
    static void install(SessionDependencies dependencies);
};

} // namespace api
