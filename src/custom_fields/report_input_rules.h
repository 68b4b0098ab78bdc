#pragma once

// What the report list and the report preview of a report form decide, without widgets: which
// listed report a stored definition names, what the preview shows, when it loads, and loading
// a report as a server job whose end writes the report's data into the form's record.

#include "meta/results/result.h"

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace meta {
class FieldState;
class Record;
class RecordController;
} // namespace meta

namespace miravolt_api {
class Report;
class ReportDataResult;
} // namespace miravolt_api

namespace record {
struct MonitoredJob;
}

namespace custom_fields {

namespace report_fields {
inline constexpr const char *list = "ReportList";
inline constexpr const char *definition = "ReportDefinition";
inline constexpr const char *data = "ReportDataResultData";
} // namespace report_fields

// The first report whose definition is `definition`; none for an empty definition or no match.
std::optional<std::size_t> reportIndexFor(const std::vector<miravolt_api::Report> &reports,
                                          const std::string &definition);

// The record's "ReportDefinition"; empty when unset or not a string.
std::string reportDefinitionOf(const meta::Record &record);

enum class ReportPreviewContent { Viewer, Spinner, Prompt, Failed };
// The viewer once the data carries an embed token; else the spinner while loading or while a
// definition is chosen, unless the load of that definition ended without the report (then
// why, in place of a spinner that would never end); else the prompt to select a report.
ReportPreviewContent reportPreviewContent(const miravolt_api::ReportDataResult *data, bool loading,
                                          const std::string &definition, bool loadFailed = false);

// Why the ended job of `job` brought no report: the job's error text, else its end; empty when
// it ended well with a result.
std::string reportJobFailure(const record::MonitoredJob &job);
// Whether a preview shown now loads its report: not while the form's controller follows a
// job, nor when the data already carries an embed token.
bool reportPreviewLoadsOnStart(const miravolt_api::ReportDataResult *data, bool monitoringJob);

// The report data the job of `job` ended with, to be written into the form; none when the job
// did not end well with a result. A job that failed with a result posts its error text.
std::shared_ptr<const miravolt_api::ReportDataResult> reportJobEnded(const record::MonitoredJob &job);

// Loads reports for one form: `LoadReport` for the form record's object, the job followed for
// the form's record key, and on its good end the data written into "ReportDataResultData" of
// the form's record (the form's controller outlives the input that asked). The form's own
// record is left in the store: the job's entry ends with the job monitor.
class ReportLoader {
public:
    explicit ReportLoader(std::shared_ptr<meta::RecordController> controller);

    // The failure of the call, if it failed; `onJobEnded` runs once the job has ended, whatever
    // its outcome, with why it brought no report (empty when the report was written).
    QCoro::Task<meta::Result<>> load(std::string definition,
                                     std::function<void(const std::string &failure)> onJobEnded = {});

    // "ReportDataResultData" of the controller's form: its current message, and one update.
    static std::shared_ptr<const miravolt_api::ReportDataResult>
    currentData(const std::shared_ptr<meta::RecordController> &controller);
    static void writeData(const std::shared_ptr<meta::RecordController> &controller,
                          std::shared_ptr<const miravolt_api::ReportDataResult> data);

private:
    std::shared_ptr<meta::RecordController> m_controller;
};

} // namespace custom_fields
