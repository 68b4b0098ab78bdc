// The JSON that server extensions answer: a hook's reply (the first byte chooses a status of
// 200 or another, the rest is the body), an integration flow, which must read back the same
// from the JSON it writes, the login provider's tenant ids, a user's sessions, and the
// business-intelligence service's export answers. The REST readers report a body they cannot
// use by throwing, which the endpoint client turns into a failure; the others answer a value
// for every body. Anything else is a fault.
#include "api/helpers/hook_call.h"
#include "api/http/azure_flow.h"
#include "api/http/get_azure_tenant_ids_response.h"
#include "api/http/report_export_answer.h"
#include "api/http/session_query.h"

#include <QByteArray>
#include <QString>

#include "read_answer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!bytes.isEmpty()) {
        const api::HookAnswer answer = api::readHookAnswer(bytes.front() & 1 ? 400 : 200, bytes.mid(1));
        if (answer.failed && (answer.information || answer.error))
            std::abort();
    }
    const QString text = QString::fromUtf8(bytes);
    fuzzing::readAnswer([&] {
        const api::AzureFlow flow = api::AzureFlow::decodeResponseBody(text);
        if (api::AzureFlow::fromJson(flow.toJson()) != flow)
            std::abort();
    });
    fuzzing::readAnswer([&] { (void)api::GetAzureTenantIDsResponse::decodeResponseBody(text); });
    fuzzing::readAnswer([&] { (void)api::SessionQuery::decodeResponseBody(text); });
    (void)api::reportExportAnswerText(bytes, "id");
    (void)api::reportExportAnswerText(bytes, "status");
    return 0;
}
