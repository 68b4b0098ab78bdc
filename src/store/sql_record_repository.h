#pragma once

// The stash in the table stash_item of the connection's SQLite database.

#include "store/record_repository.h"
#include "store/sql_database.h"

#include "miravolt_software/api_v4/relations.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <functional>
#include <memory>
#include <optional>

namespace store {

// The object header kept with a record stashed offline; an empty header until the offline
// helpers install theirs.
using StashHeaderName = std::function<miravolt_api::ObjectHeader(const meta::RecordState &state)>;
StashHeaderName setStashHeaderName(StashHeaderName headerName);

class SqlRecordRepository final : public SimpleRecordRepository {
public:
    explicit SqlRecordRepository(std::string name);
    ~SqlRecordRepository() override;

    SqlDatabase &database() { return m_database; }

    QCoro::Task<void> init() override;
    std::string path() const override { return m_database.name(); }
    // Replaces the key's row in one transaction: a failing insert keeps the previous row and
    // raises its error.
    QCoro::Task<void> checkin(meta::RecordStatePtr state) override;
    QCoro::Task<std::optional<nlohmann::ordered_json>> checkout(meta::RecordKey key) override;
    // Also the rows of the same object and type parameter that have a second or parent key.
    QCoro::Task<void> clear(meta::RecordKey key) override;
    // NULL and unknown numbers read as NotStashed.
    QCoro::Task<std::optional<meta::StashItemStatus>> getStatus(meta::RecordKey key) override;
    QCoro::Task<void> updateTitle(meta::RecordKey key, std::string title) override;
    // Live rows: by creation, oldest first, or by the last check-in, latest first.
    QCoro::Task<std::vector<StashEntryInfo>> index(bool isOrderByCreatedAt) override;
    QCoro::Task<void> checkInOfflineData(miravolt_api::DownloadOfflineStreamDataResult chunk) override;
    QCoro::Task<void> destroy() override;

    // The first live object row whose first or second key is `key`, leaving out document
    // rows; command rows count too for a condition history asked for from a data table.
    QCoro::Task<std::optional<StashEntryInfo>> getStashItemByObjectKey(miravolt_api::ObjectKey key,
                                                                       bool isFromDataTable = false);

    // The object header kept with the live row of `key` (document rows left out); none when
    // there is no row or no header.
    QCoro::Task<std::optional<miravolt_api::ObjectHeader>> getStashItemObjectHeaderData(miravolt_api::ObjectKey key);
    // The relate command stashed for the object under the command id `typeParameter`.
    QCoro::Task<std::optional<miravolt_api::RelateCommand>> getRelatedStashItemData(std::string typeParameter,
                                                                                  miravolt_api::ObjectKey key);
    // The command message ("record" → "viewModel") of the status-5 row of that command and object.
    QCoro::Task<std::optional<nlohmann::ordered_json>>
    getCacheUnmodifiedForLaterCommandStashItemData(std::string typeParameter, miravolt_api::ObjectKey key);

private:
    // The first row of `sql` with `values`, or none.
    QCoro::Task<std::optional<SqlRow>> firstRow(std::string sql, std::vector<SqlValue> values);
    // The command message of the first live (or, with `cached`, status-5) row of that command
    // and object.
    QCoro::Task<std::optional<nlohmann::ordered_json>> storedViewModel(std::string typeParameter,
                                                                       miravolt_api::ObjectKey key, bool cached);

    SqlDatabase m_database;
};

// The entries of stash rows, in row order; rows without a readable key are left out.
std::vector<StashEntryInfo> stashEntriesOfRows(const std::vector<SqlRow> &rows);

} // namespace store
