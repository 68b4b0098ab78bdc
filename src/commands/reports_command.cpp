/*
 * Runs the choice of a report and opens the page from which it is requested. The prepare step
 * loads the list for the object's type, settles on one report and shows its page in a dialog; the
 * page's send function then leads to the loadReport call. The form on that page comes from a
 * factory shared by the whole program, which has to be installed before the prepare step reaches
 * the page, otherwise a message is shown instead. A failed load, an empty choice and a missing
 * factory each end the run before a page opens.
 */
#include "commands/reports_command.h"

#include "commands/command_dependencies.h"
#include "commands/command_for_record_model_page.h"
#include "commands/command_store.h"
#include "commands/record_command_spec.h"

#include "api/report_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "meta/settings/unknown_error_notification.h"
#include "record/record_model.h"

#include "miravolt_software/api_v4/report.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <optional>

namespace commands {

namespace {

using miravolt_api::GetReportsByObjectTypeResult;
using miravolt_api::LoadReportCommand;
using miravolt_api::Report;

// Holds the one installed factory, empty until it is set. Being a static inside a function, it is
// created on first use, so it can be installed without regard to the order in which other statics
// are initialised.
ReportsRecordModelFactory &reportsRecordModelFactory()
{
    static ReportsRecordModelFactory factory;
    return factory;
}

// Answers nullopt when there is nothing to open, be it an empty list or a dismissed choice.
// `reports` is a reference used after the wait, so the caller must keep the list alive until the
// task has ended.
QCoro::Task<std::optional<Report>> chooseReport(QObject *context, const GetReportsByObjectTypeResult &reports,
                                                bool shouldLoadRequestFormReport)
{
    if (shouldLoadRequestFormReport) {
        if (reports.reports_size() == 0)
            co_return std::nullopt;
        co_return reports.reports(0);
    }
    // The names are added in the order of the reports, because the chosen position is used
    // directly as an index into them; sorting or filtering the names alone would open the wrong
    // report.
    ListChoiceRequest request{.title = "Select a report", .iconType = miravolt_api::ObjectType_DiaryEntry};
    for (const Report &report : reports.reports())
        request.items.push_back(report.reportname());
    QCoro::Task<std::optional<std::size_t>> choosing = CommandDependencies::current().selectFromList(context, std::move(request));
    const std::optional<std::size_t> chosen = co_await std::move(choosing);
    // The position is checked before it is narrowed to int: with three reports, 2 is taken and 3
    // counts as no choice.
    if (!chosen || *chosen >= std::size_t(reports.reports_size()))
        co_return std::nullopt;
    co_return reports.reports(int(*chosen));
}

// Builds the prepare step for one value of the flag. The flag is a capture, which belongs to the
// lambda and not to the coroutine's frame, and it is read again after the list has loaded, so the
// lambda must outlive the task it started.
PrepareCommand reportsPrepare(bool shouldLoadRequestFormReport)
{
    return [shouldLoadRequestFormReport](QObject *context, FormState form, SendFunction send) -> QCoro::Task<void> {
        const LoadReportCommand command = commandOf<LoadReportCommand>(form);
        // Nothing shows until the list comes (a slow server holds it up to the call's deadline).
        std::shared_ptr<void> busy = CommandDependencies::current().showBusy(context);
        QCoro::Task<meta::Result<GetReportsByObjectTypeResult>> loading =
            loadReportListByObjectType(command.objectkey().objecttype(), shouldLoadRequestFormReport);
        const meta::Result<GetReportsByObjectTypeResult> reports = co_await std::move(loading);
        // The busy handle is released before anything else is shown, so that it is not held while
        // the user reads an error or chooses a report.
        busy.reset();
        if (reports.isFailure()) {
            // The answer to the user's own tap: shown whatever its kind, else a refusal that is
            // no business rule would leave the tap without a word.
            meta::UnknownErrorNotification notification = meta::UnknownErrorNotification::of(reports.error());
            notification.alwaysShow = true;
            meta::sendNotification(notification);
            co_return;
        }
        // A success without a value is treated as an empty list, so the code below needs no null
        // check.
        const GetReportsByObjectTypeResult list = reports.value() ? *reports.value() : GetReportsByObjectTypeResult();
        QCoro::Task<std::optional<Report>> choosing = chooseReport(context, list, shouldLoadRequestFormReport);
        const std::optional<Report> report = co_await std::move(choosing);
        if (!report)
            co_return;
        // Checked only after the choice, and before the page is built, as a page without a model
        // would have no form.
        if (!reportsRecordModelFactory()) {
            MessageDialogRequest notice{.message = "The report form is not available yet."};
            QCoro::Task<void> telling = CommandDependencies::current().displayOptions(context, std::move(notice));
            co_await std::move(telling);
            co_return;
        }
        // The page may build its model later, so the builder owns copies of the command, the list
        // and the chosen report. The send function is moved because this is its last use here.
        auto page = std::make_shared<const CommandForRecordModelPage>(CommandForRecordModelPage::Fields{
            .title = report->reportname(),
            .model = form,
            .buildRecordModel = [command, list, chosen = *report](const meta::RecordKey &key,
                                                                  meta::MessagePtr) -> std::unique_ptr<record::RecordModel> {
                // The factory is looked up again when the model is built, since it may have been
                // replaced or removed after the check above; without one the model is null.
                const ReportsRecordModelFactory &factory = reportsRecordModelFactory();
                return factory ? factory(key, command, list, chosen) : nullptr;
            },
            .send = std::move(send),
            .context = context,
            .buttonBar = CommandDependencies::current().emptyButtonBar,
        });
        // With barrierDismissible off, a click beside the dialog does not close it.
        QCoro::Task<void> showing = CommandDependencies::current().showCommandPageInDialog(
            context, std::move(page),
            CommandPageDialog{.barrierDismissible = false,
                              .widthFraction = 0.7,
                              .heightFraction = 1.0,
                              .rootNavigator = true});
        co_await std::move(showing);
    };
}

} // namespace

// The flag goes to the server with the type, so it shapes the list itself and not only how
// chooseReport picks from it.
QCoro::Task<meta::Result<GetReportsByObjectTypeResult>> loadReportListByObjectType(miravolt_api::ObjectType type,
                                                                                   bool shouldLoadRequestFormReport)
{
    miravolt_api::GetReportsByObjectTypeCommand command;
    command.set_objecttype(type);
    command.set_shouldloadrequestformreport(shouldLoadRequestFormReport);
    return api::currentApiClient().call(
        [command](const api::Api &api) { return api.reports().getReportsByObjectType(command); });
}

ReportsRecordModelFactory setReportsRecordModelFactory(ReportsRecordModelFactory factory)
{
    // The old factory must be moved out before the new one is stored, else it would be
    // overwritten. The caller can install the returned one again to restore the earlier state.
    ReportsRecordModelFactory previous = std::move(reportsRecordModelFactory());
    reportsRecordModelFactory() = std::move(factory);
    return previous;
}

RecordCommandPtr buildReportsCommand(std::string caption, std::vector<miravolt_api::ObjectType> objectTypes,
                                     std::string tooltip, bool shouldLoadRequestFormReport)
{
    static_cast<void>(tooltip);
    return makeRecordCommand(RecordCommandSpec<LoadReportCommand, miravolt_api::JobKey>{
        .caption = std::move(caption),
        .objectTypes = std::move(objectTypes),
        .id = "reports",
        .createCommand = [](meta::RecordKey key, CallerParameters) -> QCoro::Task<LoadReportCommand> {
            // Each run starts from a cleared command record.
            QCoro::Task<void> clearing = commandStore().clearRecordState(key);
            // The clearing is awaited, so it has ended before the new command exists. The key is a
            // by-value parameter because it is needed again after this wait.
            co_await std::move(clearing);
            LoadReportCommand command;
            *command.mutable_objectkey() = key.objectKey();
            co_return command;
        },
        .prepareCommand = reportsPrepare(shouldLoadRequestFormReport),
        .sendCommand = [](FormState, LoadReportCommand command) {
            return api::currentApiClient().call([command](const api::Api &api) { return api.reports().loadReport(command); });
        },
        .icon = {.glyph = meta::Icon{.glyph = meta::IconGlyph{.codePoint = 0xF478, .fontFamily = "FontAwesomeSolid"},
                                     .size = 16}},
        .commandAvailable = [](const CallerParameters &) { return api::reportsFunctionalityVersionCheck(); },
    });
}

RecordCommandPtr newRequestFormReportsCommand()
{
    // The last argument makes the prepare step take the first report without asking; an empty list
    // then ends the run without a page.
    return buildReportsCommand("Request Reports", {miravolt_api::ObjectType_Request}, "Request Reports", true);
}

RecordCommandPtr newReportsCommand()
{
    // The flag keeps its default of false, so the user chooses from the list. Requests are served
    // by this command and by the request-form one, and both carry the id "reports".
    return buildReportsCommand("Reports",
                               {miravolt_api::ObjectType_Action, miravolt_api::ObjectType_Asset,
                                miravolt_api::ObjectType_Defect, miravolt_api::ObjectType_Request},
                               "Reports");
}

} // namespace commands
