// The answers of the import uploads (a bare JSON text, the job id) and of the error lists
// that imports and offline downloads leave (CSV text): the first byte chooses the status (no
// answer, successes, refusals), the rest is the body. Both readers answer every body with a
// value or a failure; a success must carry its value. Anything else is a fault.
#include "jobs/download_csv_errors_file_command.h"
#include "jobs/import_requests.h"

#include "meta/log/console.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const meta::ConsoleSink quiet = meta::setConsoleSink([](std::string_view) {});
    if (size == 0)
        return 0;
    static constexpr int statuses[] = {0, 200, 201, 204, 299, 300, 400, 404, 500};
    const int status = statuses[data[0] % std::size(statuses)];
    const QByteArray body(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const QByteArray reason("Bad Request");
    const meta::Result<std::string> job = jobs::importAnswerResult(status, reason, body);
    if (job.isSuccess() != bool(job.value()))
        std::abort();
    const meta::Result<QString> csv = jobs::csvErrorsFromAnswer(status, reason, body);
    if (csv.isSuccess() && (!csv.value() || csv.value()->toUtf8() != body))
        std::abort();
    return 0;
}
