#pragma once

// The raw side of the benchmarks that write the local database: a new file with the client's
// schema and journal settings (rollback journal, synchronous FULL), one prepared statement
// inside one "BEGIN IMMEDIATE" transaction, and the rows of the chunks they write: asset
// headers and assets with related lists, and the statements and texts the raw side writes of
// them.

#include "store/offline_check_in.h"
#include "store/sql_database.h"
#include "store/sqlite_connection.h"

#include "wire/forms/numbered_json.h"

#include "miravolt_software/api_v4/offline_data.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <QFile>
#include <QString>

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

namespace bench_sqlite {

inline std::unique_ptr<store::SqliteConnection> newDatabaseFile(const std::string &path)
{
    QFile::remove(QString::fromStdString(path));
    auto connection = std::make_unique<store::SqliteConnection>(path);
    connection->execute("PRAGMA journal_mode = DELETE");
    connection->execute("PRAGMA synchronous = FULL");
    for (const store::MigrationScript &script : store::allScripts())
        connection->execute(script.create);
    return connection;
}

// One prepared statement in one transaction, committed when it goes.
class RawInsert {
public:
    RawInsert(sqlite3 *db, const std::string &sql)
        : m_db(db)
    {
        sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(m_db, sql.c_str(), int(sql.size()), &m_statement, nullptr);
    }
    ~RawInsert()
    {
        sqlite3_finalize(m_statement);
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    }
    RawInsert(const RawInsert &) = delete;
    RawInsert &operator=(const RawInsert &) = delete;

    void row(const std::vector<std::string> &texts)
    {
        for (std::size_t i = 0; i < texts.size(); ++i)
            sqlite3_bind_text(m_statement, int(i) + 1, texts[i].data(), int(texts[i].size()), SQLITE_STATIC);
        sqlite3_step(m_statement);
        sqlite3_reset(m_statement);
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
};

// The raw connection of a new file at `path` (the client's schema and settings).
struct RawFile {
    explicit RawFile(const std::string &path)
    {
        newDatabaseFile(path);
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    }
    ~RawFile() { sqlite3_close(db); }
    RawFile(const RawFile &) = delete;
    RawFile &operator=(const RawFile &) = delete;
    sqlite3 *db = nullptr;
};

inline miravolt_api::ObjectKey assetKey(int id)
{
    miravolt_api::ObjectKey key;
    key.set_objecttype(miravolt_api::ObjectType_Asset);
    key.set_int32value(id);
    return key;
}

inline void addHeader(miravolt_api::ObjectHeaderListStreamData &list, int id)
{
    auto *header = list.add_objectheaderlist();
    *header->mutable_objectkey() = assetKey(id);
    header->set_objectname("Pump station " + std::to_string(id));
    header->set_status("Active");
}

// A related list of `rows` rows of an ID and a description.
inline miravolt_api::FindResult relatedList(int seed, int rows)
{
    miravolt_api::FindResult result;
    auto *set = result.mutable_recordset();
    set->add_columns()->set_alias("ID");
    set->add_columns()->set_alias("Description");
    set->mutable_columns(1)->set_index(1);
    for (int r = 0; r < rows; ++r) {
        auto *row = set->add_rows();
        *row->add_columns()->mutable_objectkeyvalue() = assetKey(seed * 100 + r);
        row->add_columns()->set_stringvalue("Related item " + std::to_string(r));
    }
    return result;
}

// An asset with its related actions, defects and assets, `relatedRows` rows each.
inline void addAsset(miravolt_api::ListAssetsEntityStreamData &list, int id, int relatedRows)
{
    auto *asset = list.add_listassetsentitydata();
    asset->set_assetid(id);
    asset->set_status("Active");
    asset->set_editor("bench");
    *asset->mutable_relatedactionlistfindresult() = relatedList(id, relatedRows);
    *asset->mutable_relateddefectlistfindresult() = relatedList(id + 1, relatedRows);
    *asset->mutable_relatedassetlistfindresult() = relatedList(id + 2, relatedRows);
}

inline constexpr const char *kHeaderInsert
    = "INSERT OR REPLACE INTO object_header_list_data (object_key, object_header_state_data) VALUES (?, ?)";
inline constexpr const char *kAssetInsert
    = "INSERT OR REPLACE INTO object_data (object_key, object_type, object_details_state, "
      "related_asset_list_result_state, related_action_list_result_state, related_defect_list_result_state, "
      "related_asset_inspection_list_result_state, condition_inspection_history_list_data_state, "
      "defect_inspection_history_list_data_state, document_list_result_state) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

inline std::vector<std::string> headerRow(const miravolt_api::ObjectHeader &header)
{
    return {wire::toNumberedJson(header.objectkey()), wire::toNumberedJson(header)};
}

inline std::vector<std::string> assetRow(const miravolt_api::AssetEntity &asset)
{
    return {store::objectDataKey(miravolt_api::ObjectType_Asset, asset.assetid()), "Asset",
        wire::toNumberedJson(asset), wire::toNumberedJson(asset.relatedassetlistfindresult()),
        wire::toNumberedJson(asset.relatedactionlistfindresult()),
        wire::toNumberedJson(asset.relateddefectlistfindresult()),
        wire::toNumberedJson(asset.relatedassetinspectionlistfindresult()),
        wire::toNumberedJson(asset.relatedconditioninspectionhistorylist()),
        wire::toNumberedJson(asset.relateddefectinspectionhistorylist()),
        wire::toNumberedJson(asset.documentlistresult())};
}

} // namespace bench_sqlite
