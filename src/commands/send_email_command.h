#pragma once

// The e-mail service behind the "send_email" command: one instance serves every run. It keeps
// the report a caller handed to the run being prepared, prepares the e-mail and sends the
// server call of the e-mailed object's type.

#include "commands/record_command.h"

#include "meta/results/result.h"

#include "miravolt_software/api_v4/email.pb.h"
#include "miravolt_software/api_v4/report.pb.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace commands {

class EmailCommandService {
public:
    // The preparation of one run: given the run's context, form and send step.
    using Prepare = std::function<QCoro::Task<void>(QObject *context, FormState form, SendFunction send)>;

    static EmailCommandService &shared();

    // The report handed to the run being prepared; none unless its caller offered one.
    const std::optional<miravolt_api::ReportDataResult> &reportDataResult() const { return m_reportDataResult; }
    void setReportDataResult(std::optional<miravolt_api::ReportDataResult> report) { m_reportDataResult = std::move(report); }

    // Runs the installed preparation. Until the e-mail editor is installed it sends the command
    // as it was built and follows the returned job.
    QCoro::Task<void> prepare(QObject *context, FormState form, SendFunction send) const;
    // Installs the preparation (the e-mail editor's library does); an empty one restores the
    // default. Answers the previous one.
    Prepare installPrepare(Prepare prepare);

    // SendEmailForAction for an action, SendEmailForReport for a report, SendEmailForRequest for
    // every other type.
    static QCoro::Task<meta::Result<miravolt_api::SendEmailResult>> sendEmailApi(miravolt_api::SendEmailCommand command);

private:
    std::optional<miravolt_api::ReportDataResult> m_reportDataResult;
    Prepare m_prepare;
};

} // namespace commands
