#pragma once

// The reports of an object: the user picks one of the reports the server defines for the
// object's type (or, for the request form, the first one is taken) and the report's command
// page opens in a large dialog; its send asks the server for the report (a job).

#include "commands/record_command.h"

#include "meta/results/result.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace miravolt_api {
class GetReportsByObjectTypeResult;
class LoadReportCommand;
class Report;
}

namespace record {
class RecordModel;
}

namespace commands {

// A reports command: `caption`, the object types and the icon's tooltip; with
// `shouldLoadRequestFormReport` the request-form report is asked for and taken without a choice.
RecordCommandPtr buildReportsCommand(std::string caption, std::vector<miravolt_api::ObjectType> objectTypes,
                                     std::string tooltip, bool shouldLoadRequestFormReport = false);
// "Request Reports" on requests: the request form's report, without a choice.
RecordCommandPtr newRequestFormReportsCommand();
// "Reports" on actions, assets, defects and requests.
RecordCommandPtr newReportsCommand();

// ReportService/GetReportsByObjectType for the type and the flag.
QCoro::Task<meta::Result<miravolt_api::GetReportsByObjectTypeResult>> loadReportListByObjectType(
    miravolt_api::ObjectType type, bool shouldLoadRequestFormReport);

// The record model of a report's page (for the page's key, the command, the report list and
// the chosen report); the library that builds it installs it. Without one the page has no form.
using ReportsRecordModelFactory = std::function<std::unique_ptr<record::RecordModel>(
    const meta::RecordKey &key, const miravolt_api::LoadReportCommand &command,
    const miravolt_api::GetReportsByObjectTypeResult &reports, const miravolt_api::Report &report)>;
// Installs `factory` and answers the previous one.
ReportsRecordModelFactory setReportsRecordModelFactory(ReportsRecordModelFactory factory);

} // namespace commands
