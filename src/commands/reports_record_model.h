#pragma once

// The form of a report page: the chosen report's definition (hidden) and the loaded report's
// data, both in the page's LoadReportCommand. It loads as the report list did.

#include "record/record_model.h"

#include "miravolt_software/api_v4/report.pb.h"

namespace commands {

class ReportsRecordModel final : public record::RecordModel {
public:
    ReportsRecordModel(meta::RecordKey key, miravolt_api::LoadReportCommand command,
                       meta::Result<miravolt_api::GetReportsByObjectTypeResult> reports, miravolt_api::Report report);

    // A factory for commands::setReportsRecordModelFactory.
    static std::unique_ptr<record::RecordModel> make(const meta::RecordKey &key, const miravolt_api::LoadReportCommand &command,
                                                     const miravolt_api::GetReportsByObjectTypeResult &reports,
                                                     const miravolt_api::Report &report);

    const meta::RecordKey &recordKey() const override { return m_key; }
    // One group " ": "ReportDefinition" (hidden; the listed report's definition equal to the
    // chosen one's, nothing when none is or the list failed) and "ReportDataResultData" (the
    // report's data; cleared, an empty ReportDataResult).
    QCoro::Task<meta::Result<record::RecordFormDescription>> buildRecord() override;

protected:
    // The report list's result.
    QCoro::Task<meta::Result<>> loadImpl() override;

private:
    meta::RecordKey m_key;
    std::shared_ptr<miravolt_api::LoadReportCommand> m_command;
    meta::Result<miravolt_api::GetReportsByObjectTypeResult> m_reports;
    miravolt_api::Report m_report;
};

} // namespace commands
