#pragma once

#include "api/client/miravolt_api_client.h"

namespace api {

// A client whose sessions come from the session store in force: each call takes the API
// session of the store's model at that moment (and renews it through that model).
MiravoltApiClient currentApiClient();

} // namespace api
