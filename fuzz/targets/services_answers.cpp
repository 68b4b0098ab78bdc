// The REST answers of the services tier: the token, the environment list, the profile, the
// organisation's users and a created user.
// Their readers report a body they cannot use by throwing, which the endpoint client turns
// into a failure; anything else is a fault.
#include "api/http/oauth_token_result.h"
#include "api/http/organisation_admin_requests.h"
#include "api/http/profile_info.h"
#include "api/http/select_environment_view_model_response.h"

#include <QString>

#include "read_answer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    fuzzing::readAnswer([&] { (void)api::OAuthTokenResult::decodeResponseBody(text); });
    fuzzing::readAnswer([&] { (void)api::SelectEnvironmentViewModelResponse::decodeResponseBody(text); });
    fuzzing::readAnswer([&] { (void)api::ProfileInfo::decodeResponseBody(text); });
    fuzzing::readAnswer([&] { (void)api::GetUsersRequest::decodeResponseBody(text); });
    fuzzing::readAnswer([&] { (void)api::AddUserRequest::decodeResponseBody(text); });
    return 0;
}
