#pragma once

// "Download Offline Data": asks the API server to prepare an offline copy of the records behind
// a list or a map view (OfflineDataService/SaveQueryResultsToFileForOffline) and hands the job
// the server starts to the job monitor, which fetches the copy into the local database once it
// is ready. Before sending, the user confirms (lists), and a download estimated to take more
// than 15 minutes asks again with the estimate.

#include "commands/record_command.h"

#include <QCoroTask>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace miravolt_api {
class FindQuery;
class JobKey;
}

namespace commands {

RecordCommandPtr newDownloadData();

namespace offline_download {

// The seconds one record of `type` takes to prepare: assets, asset inspections and map views
// 5, actions 4, defects 3, requests 1.5, any other type 5.
double timePerObject(miravolt_api::ObjectType type);
// `count` records at `secondsPerRecord`, in whole seconds, halves away from zero.
std::chrono::seconds totalDownloadTime(int count, double secondsPerRecord);
// The question for `count` records of `type`: none for no record or at most 900 s, else
// "You've selected <count> records, which may take around <H>h <M>m <S>s to process. …".
std::optional<std::string> estimateText(int count, miravolt_api::ObjectType type);
// The records `query` finds: with a filter id ViewService/Find (its total count, else its
// count), without one ViewService/FindMapObjects (the map objects' count); 0 when the call
// fails or answers nothing.
QCoro::Task<int> totalRecordCount(std::optional<std::int32_t> filterId, miravolt_api::FindQuery query);

// The download's job handed over for the command record `key`: a job is monitored and named to
// the notification scope above `context`; no job clears the record and tells the user.
void processJobKey(QObject *context, const miravolt_api::JobKey &job, const meta::RecordKey &key);

} // namespace offline_download

} // namespace commands
