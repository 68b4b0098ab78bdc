#pragma once

#include "api/client/miravolt_api_client.h"

namespace record {

// A client bound to the API session of the session store's current model, as every record
// service makes one per operation.
api::MiravoltApiClient sessionApiClient();

} // namespace record
