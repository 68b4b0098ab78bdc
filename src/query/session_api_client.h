#pragma once

#include "api/client/miravolt_api_client.h"

namespace query {

// An API client bound to the session store's current model: its API session is fetched
// when a call runs, and renewed through the model after a refused call.
api::MiravoltApiClient sessionApiClient();

} // namespace query
