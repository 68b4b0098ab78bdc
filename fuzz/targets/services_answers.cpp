// The REST answers of the services tier: the token, the environment list, the profile, the
// organisation's users and a created user.
// Their readers report a body they cannot use by throwing, which the endpoint client turns
// into a failure; anything else is a fault.
#include "api/http/oauth_token_result.h"
#include "api/http/organisation_admin_requests.h"
#include "api/http/profile_info.h"
#include "api/http/select_environment_view_model_response.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <exception>

namespace {

template <typename Read>
void read(Read reader)
{
    try {
        reader();
    } catch (const std::exception &) {
        // the reader's clear error
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    read([&] { (void)api::OAuthTokenResult::decodeResponseBody(text); });
    read([&] { (void)api::SelectEnvironmentViewModelResponse::decodeResponseBody(text); });
    read([&] { (void)api::ProfileInfo::decodeResponseBody(text); });
    read([&] { (void)api::GetUsersRequest::decodeResponseBody(text); });
    read([&] { (void)api::AddUserRequest::decodeResponseBody(text); });
    return 0;
}
