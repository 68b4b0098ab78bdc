#pragma once

// The client's one list of the server's import jobs, for the Import page: a refresh asks
// JobsService/GetJobState for the jobs of the five import types and lists them newest first.
// One refresh runs at a time and lasts at least 2 s, also when the server answers at once, so a
// page that asks every second refreshes at most every 2 s. The tracker also deletes import jobs
// and writes their error lists.

#include "jobs/import_job_state.h"

#include "meta/runtime/async.h"
#include "meta/runtime/clock.h"
#include "meta/runtime/store.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include "meta/results/result.h"

#include <optional>
#include <string>
#include <vector>

namespace jobs {

// Refreshes the tracker's list unless a refresh runs; the listeners hear of it only when the
// list was replaced.
extern const meta::Action<> refreshImportJobStates;

// The shortest time a refresh takes.
inline constexpr meta::Duration kImportRefreshMinimum = std::chrono::milliseconds(2000);

class ImportTracker final : public meta::StoreBase {
    Q_OBJECT

public:
    ImportTracker();
    ~ImportTracker() override;

    // The tracker in force: the run's, made at first use, or the one a test installed.
    static ImportTracker &instance();

    // The listed jobs, newest first (a copy).
    std::vector<ImportJobStatePtr> states() const { return m_states; }
    bool refreshing() const { return m_pending.has_value(); }

    // Completes when the running refresh, or a new one, has ended; a refresh it started tells
    // the listeners afterwards whatever its outcome.
    QCoro::Task<void> waitForRefreshedImportJobStates();
    // Deletes the first listed job of the id on the server; on success every state of the id
    // leaves the list and the listeners hear of it; a failure is printed and the list stays. An
    // id not listed sends nothing.
    QCoro::Task<void> deleteImport(std::string jobId);
    // Fetches the job's error list and writes it as UTF-8 to `fileName` (joined to the import
    // errors folder unless absolute); the written path, or none when nothing was fetched or the
    // path does not lie inside the folder.
    QCoro::Task<meta::Result<QString>> downloadErrorFile(std::string jobId, QString fileName);

private:
    // The refresh's body: the fetch, then the rest of the 2 s; whether the list was replaced.
    QCoro::Task<bool> runRefresh();
    QCoro::Task<bool> fetch();

    std::vector<ImportJobStatePtr> m_states;
    std::optional<meta::Completion<bool>> m_pending;

    friend class ScopedImportTracker;
};

inline ImportTracker &importStatusModel()
{
    return ImportTracker::instance();
}

inline constexpr meta::StoreToken<ImportTracker> importStatusStoreToken{&importStatusModel};

// Installs a fresh tracker for the lifetime of the object (tests).
class ScopedImportTracker {
public:
    ScopedImportTracker();
    ~ScopedImportTracker();
    ScopedImportTracker(const ScopedImportTracker &) = delete;
    ScopedImportTracker &operator=(const ScopedImportTracker &) = delete;

    ImportTracker &tracker() { return *m_tracker; }

private:
    std::unique_ptr<ImportTracker> m_tracker;
    ImportTracker *m_previous;
};

} // namespace jobs
