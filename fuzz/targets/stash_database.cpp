// The local database file as the record store opens it: the input is the file's content
// ("fuzz.db" in a temporary application data folder, without journal). Opening brings it to
// the current schema or, when it cannot serve, sets it aside, starts anew and puts back the
// stash rows that still read; then the stash list is read and every listed state checked out
// and read as a record state. A failure is the repository's StoreError, the database's
// SqliteError (which the record store turns into its failure) or a stash row whose state does
// not read (UnreadableStashRow, kept for the user); nothing else may escape. The failures are caught inside the coroutine: one that escapes
// it would leave QCoro::waitFor's event loop waiting for ever.
#include "store/record_repository.h"
#include "store/sql_record_repository.h"
#include "store/sqlite_connection.h"

#include "record/command_state.h"
#include "record/object_state.h"

#include "meta/log/console.h"

#include "app_data_folder.h"
#include "core_application.h"

#include <QCoroTask>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <stdexcept>

namespace {

QCoro::Task<void> readEntries(store::SqlRecordRepository &repository)
{
    co_await repository.init();
    const std::vector<store::StashEntryInfo> entries = co_await repository.index(false);
    for (const store::StashEntryInfo &entry : entries) {
        const std::optional<nlohmann::ordered_json> state = co_await repository.checkout(entry.recordKey);
        if (!state)
            continue;
        try {
            if (entry.recordKey.type() == meta::RecordType::Object)
                (void)record::ObjectRecordState::fromJson(*state)->toJson().dump();
            else
                (void)record::CommandRecordState::fromJson(*state)->toJson().dump();
        } catch (const std::invalid_argument &) {
            // the state reader's clear error
        }
    }
    co_await repository.database().close();
}

// What escaped the reading other than its clear errors; none when nothing did. (A task
// cannot hold an exception_ptr itself: QCoro keeps its result beside one.)
struct Escaped {
    std::exception_ptr error;
};

QCoro::Task<Escaped> readStash(store::SqlRecordRepository &repository)
{
    Escaped escaped;
    try {
        co_await readEntries(repository);
    } catch (const store::StoreError &) {
        // the repository's clear error
    } catch (const store::SqliteError &) {
        // the database's own, passed on by the repository
    } catch (const store::UnreadableStashRow &) {
        // a stored state that is no JSON
    } catch (...) {
        escaped.error = std::current_exception();
    }
    co_return escaped;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const meta::ConsoleSink quiet = meta::setConsoleSink([](std::string_view) {});
    fuzzing::ensureCoreApplication(); // the storage's worker answers through the event loop
    if (!fuzzing::writeDatabaseFile(QStringLiteral("fuzz.db"), QStringLiteral("fuzz.db.*.damaged*"), data, size))
        return 0;

    store::SqlRecordRepository repository("fuzz.db");
    if (const Escaped escaped = QCoro::waitFor(readStash(repository)); escaped.error)
        std::rethrow_exception(escaped.error);
    return 0;
}
