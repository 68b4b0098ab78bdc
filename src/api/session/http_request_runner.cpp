/*
 * Holds one process-wide runner pointer, null at first, which execute reads once per request.
 */
#include "api/session/http_request_runner.h"

namespace api {

namespace {
HttpRequestRunner *g_runner = nullptr;
} // namespace

HttpRequestRunner *HttpRequestRunner::installed()
{
    return g_runner;
}

void HttpRequestRunner::install(HttpRequestRunner *runner)
{
    g_runner = runner;
}

} // namespace api
