// The chunks of the offline-data stream as the check-in stores them: the input is one chunk's
// bytes as the stream delivers them, decoded as every gRPC answer is (a text that does not
// decode is the stream's failure) and checked into the offline tables of one database that
// lives for the whole run ("fuzz_offline.db" in a temporary application data folder), so
// that the merges find the rows of earlier chunks. A chunk the check-in refuses is rolled back
// and raised as a standard exception, which the fetch reports as a chunk not stored; anything
// else is a fault. The failures are caught inside the coroutine: one that escapes it would
// leave QCoro::waitFor's event loop waiting for ever.
#include "store/sql_record_repository.h"

#include "meta/log/console.h"
#include "wire/decoding.h"

#include "miravolt_software/api_v4/offline_data.pb.h"

#include "app_data_folder.h"
#include "core_application.h"

#include <QCoroTask>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>

namespace {

using Chunk = miravolt_api::DownloadOfflineStreamDataResult;

struct Escaped {
    std::exception_ptr error;
};

QCoro::Task<Escaped> checkIn(store::SqlRecordRepository &repository, Chunk chunk)
{
    Escaped escaped;
    try {
        co_await repository.checkInOfflineData(std::move(chunk));
    } catch (const std::exception &) {
        // the chunk refused and rolled back
    } catch (...) {
        escaped.error = std::current_exception();
    }
    co_return escaped;
}

QCoro::Task<void> initialise(store::SqlRecordRepository &repository)
{
    co_await repository.init();
}

store::SqlRecordRepository &repository()
{
    static std::unique_ptr<store::SqlRecordRepository> opened = [] {
        (void)fuzzing::temporaryAppDataFolder();
        auto made = std::make_unique<store::SqlRecordRepository>("fuzz_offline.db");
        QCoro::waitFor(initialise(*made));
        return made;
    }();
    return *opened;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const meta::ConsoleSink quiet = meta::setConsoleSink([](std::string_view) {});
    fuzzing::ensureCoreApplication(); // the database's worker answers through the event loop
    std::optional<Chunk> chunk = wire::decode<Chunk>(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!chunk)
        return 0;
    if (const Escaped escaped = QCoro::waitFor(checkIn(repository(), std::move(*chunk))); escaped.error)
        std::rethrow_exception(escaped.error);
    return 0;
}
