#pragma once

#include "api/session/miravolt_services_session.h"

#include <QString>

#include <optional>

namespace api {

// What a services sign-in produced: the new session and the password that obtained it
// (none for the external sign-in).
struct MiravoltServicesSignInResult {
    MiravoltServicesSession servicesSession;
    std::optional<QString> password;
};

} // namespace api
