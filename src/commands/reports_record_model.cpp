/*
 * Describes the form of a report page through two accessors instead of stored field values. The
 * model keeps its own copies of the key, command, report list and chosen report, so it makes no
 * server call: loading repeats the outcome of the list, and building the form hands over the
 * command with its two attributes. The definition is looked up in the list, whereas the report's
 * data is read from and written to the LoadReportCommand given to the accessor.
 */
#include "commands/reports_record_model.h"

#include "meta/metadata/form_attribute.h"
#include "meta/records/proto_data.h"
#include "record/record_form_description.h"

namespace commands {

using miravolt_api::GetReportsByObjectTypeResult;
using miravolt_api::LoadReportCommand;
using miravolt_api::ReportDataResult;

ReportsRecordModel::ReportsRecordModel(meta::RecordKey key, LoadReportCommand command,
                                       meta::Result<GetReportsByObjectTypeResult> reports, miravolt_api::Report report)
    : m_key(std::move(key)), m_command(std::make_shared<LoadReportCommand>(std::move(command))),
      m_reports(std::move(reports)), m_report(std::move(report))
{
}

// Wraps the list as a success, so a model made here loads without error; a failed list can enter
// only through the constructor.
std::unique_ptr<record::RecordModel> ReportsRecordModel::make(const meta::RecordKey &key, const LoadReportCommand &command,
                                                              const GetReportsByObjectTypeResult &reports,
                                                              const miravolt_api::Report &report)
{
    return std::make_unique<ReportsRecordModel>(key, command, meta::Result<GetReportsByObjectTypeResult>::success(reports),
                                                report);
}

// Nothing is fetched: the stored result is reduced to success or its error.
QCoro::Task<meta::Result<>> ReportsRecordModel::loadImpl()
{
    if (m_reports.isFailure())
        co_return meta::Result<>(m_reports.error());
    co_return meta::Result<>::empty();
}

QCoro::Task<meta::Result<record::RecordFormDescription>> ReportsRecordModel::buildRecord()
{
    using meta::FormAttribute;
    // The accessors may be used after this function has ended, so they capture the shared list and
    // a copy of the definition, not the model. The pointer stays null when the list failed or has
    // no value.
    std::shared_ptr<const GetReportsByObjectTypeResult> listed;
    if (!m_reports.isFailure() && m_reports.value())
        listed = std::make_shared<const GetReportsByObjectTypeResult>(*m_reports.value());
    const std::string chosen = m_report.reportdefinition();
    // Ignores the message and returns the first listed definition equal to the chosen one, or an
    // empty ProtoData without a match. It is given no setter, so the form has no way to write the
    // definition through it.
    meta::FieldAccessor definition([listed, chosen](const google::protobuf::Message &) {
        if (listed)
            for (const miravolt_api::Report &report : listed->reports())
                if (report.reportdefinition() == chosen)
                    return std::any(meta::ProtoData(report.reportdefinition()));
        return std::any(meta::ProtoData());
    });
    meta::FieldAccessor data(
        [](const google::protobuf::Message &message) {
            // Without a report yet the field holds an empty one: a field of no value at all
            // reads as a bad value, which no later write of the report's data would change.
            const auto &command = dynamic_cast<const LoadReportCommand &>(message);
            return std::any(meta::ProtoData(std::shared_ptr<const google::protobuf::Message>(
                std::make_shared<const ReportDataResult>(command.reportdataresultdata()))));
        },
        [](google::protobuf::Message &message, const std::any &value) {
            // A cast to a reference throws std::bad_cast if the accessor is handed another kind of
            // message, so the form must be built on a LoadReportCommand.
            auto &command = dynamic_cast<LoadReportCommand &>(message);
            // Starts empty and stays so when the value is no ProtoData, holds no message, holds a
            // null pointer or holds a message of another type. The descriptors are compared first
            // because CopyFrom between different message types is a fatal error in protobuf.
            ReportDataResult report;
            if (const auto *proto = std::any_cast<meta::ProtoData>(&value))
                if (const auto *held = std::get_if<std::shared_ptr<const google::protobuf::Message>>(proto))
                    if (*held && (*held)->GetDescriptor() == ReportDataResult::descriptor())
                        report.CopyFrom(**held);
            // Cleared or not, the field stays present: a cleared report is an empty one.
            *command.mutable_reportdataresultdata() = std::move(report);
        });
    // Both attributes are declared for the Report type although the form's message is a
    // LoadReportCommand; the accessors bridge the two.
    const std::vector<std::shared_ptr<const meta::MiravoltAttribute>> attributes{
        FormAttribute::makeInline("ReportDefinition", miravolt_api::ValueType_String, "Report Definition",
                                  {.accessor = std::move(definition),
                                   .hidden = true,
                                   .objectType = miravolt_api::ObjectType_Report}),
        FormAttribute::makeInline("ReportDataResultData", miravolt_api::ValueType_String, " ",
                                  {.accessor = std::move(data),
                                   .dataType = "GeneratedMessage",
                                   .inputType = "multiline",
                                   .objectType = miravolt_api::ObjectType_Report}),
    };
    co_return record::RecordFormDescription::inlineForm(m_key, m_command, attributes, " ");
}

} // namespace commands
