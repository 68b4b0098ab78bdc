// The answers that steer a document's upload: the AddDocument answer (its bytes as the gRPC
// answer brings them) made into the upload's address, method and headers against a session on
// "https://api.example:8443/base", and the status of a refused upload answer made into the
// user's text. The session's token may go only to the API server's own scheme, host and port;
// every answer gives an upload and a text. Anything else is a fault.
#include "documents/files/upload_errors.h"
#include "documents/files/upload_requests.h"

#include "api/session/miravolt_api_session.h"
#include "meta/log/console.h"
#include "meta/results/http_service_error.h"
#include "wire/decoding.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

const api::MiravoltApiSession &session()
{
    static const api::MiravoltApiSession made(api::MiravoltApiSession::Fields{
        .sessionInfo = api::SessionInfo(QUrl("https://services.example"), QUrl("https://signin.example"),
                                        QStringLiteral("fuzz-device"), QStringLiteral("fuzz"), QStringLiteral("d1"),
                                        QStringLiteral("a1")),
        .accessToken = QStringLiteral("TOKEN-1"),
        .application = api::RegisteredApplication{"a1", "client", "https://api.example:8443/base", "Fuzz", "4",
                                                  std::nullopt, false, "o1", "Org", true},
        .database = api::RegisteredDatabase{"d1", "fuzz_db", "o1", "Org", true},
    });
    return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const meta::ConsoleSink quiet = meta::setConsoleSink([](std::string_view) {});
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    if (const auto answer = wire::decode<miravolt_api::AddDocumentResult>(bytes)) {
        const documents::UploadRequestParameters upload =
            documents::fromAddDocumentResult(session(), *answer, "application/pdf");
        const QUrl base = session().httpClientOptions().baseAddress;
        const bool sameServer = upload.uri.scheme() == base.scheme() && upload.uri.host() == base.host() &&
                                upload.uri.port(443) == base.port(443);
        const auto carriesToken = [](const auto &headers) {
            for (const auto &[name, value] : headers)
                if (value.find("TOKEN-1") != std::string::npos)
                    return true;
            return false;
        };
        if (!sameServer && carriesToken(upload.headers) && !carriesToken(answer->uploadheaders()))
            std::abort();
        if (upload.method.empty() || upload.document.contenttype().empty())
            std::abort();
    }
    int status = 0;
    for (std::size_t i = 0; i < size && i < 2; ++i)
        status = status * 256 + data[i];
    const documents::DocumentUploadException text =
        documents::mapUploadError(meta::HttpServiceError("", "PUT", "/u", status % 1000));
    if (std::string_view(text.what()).empty())
        std::abort();
    return 0;
}
