#pragma once

#include "api/session/miravolt_api_session.h"
#include "api/session/miravolt_services_session.h"

namespace api {

// The sessions of an application connection the user chose, both taken from the model the
// connection produced.
struct SelectedEnvironment {
    MiravoltApiSession apiSession;
    MiravoltServicesSession servicesSession;
};

} // namespace api
