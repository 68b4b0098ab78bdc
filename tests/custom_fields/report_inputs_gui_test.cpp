// What the user sees of the report list and the report preview of a report form, what a pick
// writes into the form's record and sends, and what the end of the report's job writes or posts.
// No shipped form holds the report list, so the form is made here: the three fields of a
// report form over a controller the test holds.
#include "custom_fields_test_support.h"

#include "custom_fields/report_input_rules.h"
#include "custom_fields/report_inputs.h"
#include "custom_fields/selectable_list.h"

#include "lists/list_item_tile.h"
#include "lists/object_selector.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/object_attribute.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/object_value.h"
#include "meta/values/string_value.h"
#include "record/job_monitor.h"
#include "support/screenshot.h"
#include "support/test_record_state.h"
#include "widgets/dialogs/dialog_launchers.h"
#include "widgets/display/progress_circle.h"
#include "widgets/icons/object_type_icon.h"

#include "miravolt_software/api_v4/jobs.pb.h"
#include "miravolt_software/api_v4/report.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QLabel>
#include <QTest>

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace report_inputs_test {

using namespace custom_fields_testing;
using namespace miravolt_api;
using custom_fields::ReportPreviewContent;

// The path as the fixture records it for each call. Tests that expect a load compare the whole
// recorded list with this single entry, so a second call fails them just as a missing one does.
const char *const loadReportPath = "/miravolt_api.ReportService/LoadReport";

Report report(const std::string &name, const std::string &definition)
{
    Report entry;
    entry.set_reportname(name);
    entry.set_reportdefinition(definition);
    return entry;
}

// The order matters, because the tests pick by row: row 0 is "work-order" and row 1 is
// "action-history".
GetReportsByObjectTypeResult twoReports()
{
    GetReportsByObjectTypeResult result;
    *result.add_reports() = report("Work order", "work-order");
    *result.add_reports() = report("Action history", "action-history");
    return result;
}

// Only the token differs between the reports made here, so it is what the tests use to tell which
// report reached the form or the viewer.
ReportDataResult loaded(const std::string &token)
{
    ReportDataResult data;
    data.set_reportname("Work order");
    data.set_pbiembededtoken(token);
    data.set_pbiembededurl("https://reports.example.test/embed/1");
    return data;
}

JobKey jobKey(const std::string &id)
{
    JobKey key;
    key.set_job_id(id);
    return key;
}

// The job's end as the monitor reports it; with `error`, a result holding it.
JobState ended(JobStatus status, std::optional<ReportDataResult> data, const std::string &error = "",
               bool withResult = true)
{
    // The report travels in the job's creation details and the outcome in its result, so the two
    // can be set apart from each other. That allows a job that carries a report but has no result,
    // which must count as a job without a report.
    JobState state;
    state.mutable_progress()->set_status(status);
    if (data)
        *state.mutable_creation_details()->mutable_load_report_command()->mutable_reportdataresultdata() = *data;
    // An error text takes precedence over withResult. With no text and withResult false the result
    // stays unset, which differs from an empty result: calling mutable_empty() is enough to mark
    // the result as present.
    if (!error.empty())
        state.mutable_result()->mutable_error()->mutable_error()->set_value(error);
    else if (withResult)
        state.mutable_result()->mutable_empty();
    return state;
}

// Builds a field without any form definition from the server. The path goes into both the
// attribute data and the object attribute, and the data type tells an object field from a text
// field.
meta::Field reportField(const std::string &path, const std::string &dataType)
{
    auto data = std::make_shared<const meta::AttrData>("Report", path, std::nullopt, std::nullopt, false, false);
    auto attribute = std::make_shared<const meta::ObjectAttribute>(
        meta::AttributeLookup(), meta::ObjectAttributeData{.path = path, .dataType = dataType}, ObjectType_Report);
    return meta::Field(std::make_shared<meta::FormAttribute>(data, "reports", attribute, meta::FormAttributeOptions{}));
}

// A report form for action 7: its reports, the stored definition and the stored data.
struct ReportForm {
    // Without `running` the record has no operation under way. The controller is complete when the
    // constructor ends, so a view can be made over it at once.
    ReportForm(std::optional<GetReportsByObjectTypeResult> reports, std::string definition,
               std::optional<ReportDataResult> data, std::optional<meta::OpState> running = std::nullopt)
        : controller(std::make_shared<testing_support::FakeRecordController>()), feed(controller)
    {
        // Every field is part of the record; an unset one holds no value.
        std::vector<meta::RecordFieldMap::Entry> entries = {
            {custom_fields::report_fields::list,
             reports ? meta::ObjectValue::of<GetReportsByObjectTypeResult>(
                           std::make_shared<const GetReportsByObjectTypeResult>(*reports))
                     : nullptr},
            {custom_fields::report_fields::definition, definition.empty() ? nullptr : text(definition)},
            {custom_fields::report_fields::data,
             data ? meta::ObjectValue::of<ReportDataResult>(std::make_shared<const ReportDataResult>(*data)) : nullptr},
        };
        const meta::RecordFieldMap fields(entries);
        auto state = std::make_shared<testing_support::TestRecordState>(meta::RecordStateFields{.op = running});
        // The record gets its key from the member initialiser further down, so the load command
        // and the followed job can be checked against Action 7.
        state->record = meta::Record(key, std::make_shared<const meta::RecordValue>(fields, ""), meta::Revision());
        controller->state = state;
        std::vector<meta::FormFieldData> items;
        // The same three names as in the record above. Each form item takes its value from the
        // record, so the two cannot start out different, and a field that is unset still gets an
        // item and a state.
        for (const auto &[name, type] : std::vector<std::pair<std::string, std::string>>{
                 {custom_fields::report_fields::list, "Object"},
                 {custom_fields::report_fields::definition, "String"},
                 {custom_fields::report_fields::data, "Object"}}) {
            items.push_back({reportField(name, type), name, state->record.currentValue(name)});
            states.emplace(name, std::make_unique<meta::FieldState>(items.back().field, controller));
        }
        controller->items = items;
    }

    // The name must be one of the three fields: at() throws for any other. Some tests pass the
    // literal "ReportList" or "ReportDataResultData", which therefore has to equal the constant in
    // report_fields.
    meta::FieldState &state(const std::string &name) { return *states.at(name); }
    // Reads the controller's state at each call and keeps nothing, so a test sees what the last
    // update left there.
    std::string definition() const { return custom_fields::reportDefinitionOf(controller->state->objectRecord()); }
    std::shared_ptr<const ReportDataResult> data() const { return custom_fields::ReportLoader::currentData(controller); }

    meta::RecordKey key{meta::RecordType::Object, meta::objectKeyFor(ObjectType_Action, {.id = 7})};
    std::shared_ptr<testing_support::FakeRecordController> controller;
    // Declared after the controller because it is built from it: members are initialised in the
    // order of declaration. For the same reason the field states below are destroyed before the
    // feed and the controller they were made with.
    testing_support::ScopedRecordStateFeed feed;
    std::map<std::string, std::unique_ptr<meta::FieldState>> states;
};

// Puts recorders in place of the job starter, the notification poster and the dialog factories,
// and puts the earlier ones back at the end. No job is really followed: a load adds an entry to
// `monitored`, and nothing more happens until the test calls endJob() with the state the job
// should end in.
class ReportInputsTest : public CustomFieldsTest {
protected:
    ReportInputsTest()
    {
        // Installing returns the starter that was there before, which is kept for the destructor.
        // The same pattern serves the two hooks below.
        m_previousStarter = record::installMonitorJob(
            [this](const JobKey &job, const meta::RecordKey &key, record::JobCompletion onCompleted) {
                monitored.push_back({job, key, std::move(onCompleted)});
            });
        m_previousPoster = meta::setNotificationPoster(
            [this](const meta::UnknownErrorNotification &notification) { posted.push_back(notification); });
        widgets::FeatureDialogFactories factories;
        // Stands in for the real report viewer. It notes the token and address it was asked for,
        // so the size of `viewers` is the number of viewers made and not the number on screen. A
        // plain label is returned for the view to place.
        factories.reportViewer = [this](const QString &token, const QString &url) -> QWidget * {
            viewers.emplace_back(token, url);
            auto *viewer = new QLabel(QStringLiteral("Report ") + token);
            viewer->setObjectName(QStringLiteral("recordedReportViewer"));
            return viewer;
        };
        m_previousFactories = widgets::setFeatureDialogFactories(std::move(factories));
    }
    // The installed functions capture this fixture, so they must be gone before its members are
    // destroyed. The destructor's body runs before that, and undoes the installs in reverse order.
    ~ReportInputsTest() override
    {
        widgets::setFeatureDialogFactories(m_previousFactories);
        meta::setNotificationPoster(m_previousPoster);
        record::installMonitorJob(m_previousStarter);
    }

    // Ends the last monitored job with `state`.
    void endJob(const JobState &state)
    {
        // A failed assertion leaves only this helper and the test goes on, so a missing job shows
        // up here first and perhaps in later checks as well.
        ASSERT_FALSE(monitored.empty());
        // A copy, because the completion may start another load. That would append to `monitored`
        // and could move its elements while a reference into it was still in use.
        const Monitored job = monitored.back();
        ASSERT_TRUE(job.onCompleted) << "the report's job is followed with a completion";
        job.onCompleted(record::MonitoredJob::started(job.job, job.key).withState(state));
        // Lets updates that were put off to a later turn of the event loop arrive, so the caller
        // can check the form right away.
        testing_support::processPendingEvents();
    }

    // The open selector's dialog, waited for.
    lists::ObjectSelectorDialog *selector()
    {
        // The dialog may take some turns to open, so it is looked for again after each, up to 50
        // times. The result is null if none appeared, which callers have to check before they use
        // it; tap() does so itself.
        lists::ObjectSelectorDialog *dialog = nullptr;
        for (int turn = 0; turn < 50 && !(dialog = lists::openObjectSelectorDialog(&window.root)); ++turn)
            testing_support::processPendingEvents();
        return dialog;
    }

    // Waits until `dialog` has gone.
    void closed(lists::ObjectSelectorDialog *dialog)
    {
        // The pointer clears itself when the dialog is deleted. A plain pointer could dangle, and
        // a new dialog at the same address would look like the old one.
        const QPointer<lists::ObjectSelectorDialog> watched(dialog);
        testing_support::processPendingEvents();
        // Either sign is enough: the dialog has been deleted, or it is no longer the open one.
        // After 50 turns the wait gives up and the check below fails, so a selector that never
        // closes cannot hang the test.
        for (int turn = 0; turn < 50 && watched && lists::openObjectSelectorDialog(&window.root) == watched; ++turn)
            testing_support::processPendingEvents();
        EXPECT_FALSE(watched && lists::openObjectSelectorDialog(&window.root) == watched) << "the selector closes";
    }

    // Taps `row` of the selector's list and lets the selection reach the selector.
    static void tap(lists::ObjectSelectorDialog *dialog, std::size_t row)
    {
        // The assertions end only this helper. The row must exist, as its tile is clicked without
        // a check of the row count.
        ASSERT_NE(dialog, nullptr);
        custom_fields::SelectableListBase *rows = rowsOf(dialog);
        ASSERT_NE(rows, nullptr);
        QTest::mouseClick(rows->tile(row), Qt::LeftButton);
        testing_support::processPendingEvents();
    }

    // The selector's rows.
    static custom_fields::SelectableListBase *rowsOf(lists::ObjectSelectorDialog *dialog)
    {
        // The content's list may be the selectable list itself or a widget that holds it, so the
        // cast is tried first and the children are searched next. Null means that neither was
        // found.
        QWidget *list = dialog->content()->list();
        if (auto *rows = qobject_cast<custom_fields::SelectableListBase *>(list))
            return rows;
        return list->findChild<custom_fields::SelectableListBase *>();
    }

    // The arguments of one call to the job starter, kept so that a test can check the job and the
    // record and later run the completion.
    struct Monitored {
        JobKey job;
        meta::RecordKey key;
        record::JobCompletion onCompleted;
    };
    std::vector<Monitored> monitored;
    std::vector<meta::UnknownErrorNotification> posted;
    std::vector<std::pair<QString, QString>> viewers;
    // Declared after the recording vectors, so its widgets are destroyed while those still exist.
    // Its fixed size also decides the height expected of the preview.
    Window window{QSize(800, 700)};

private:
    record::JobStarter m_previousStarter;
    meta::NotificationPoster m_previousPoster;
    widgets::FeatureDialogFactories m_previousFactories;
};

// ---- the rules ----

TEST(ReportInputRulesTest, WhatThePreviewShowsAndWhenItLoads)
{
    // Three ways to hold a report: with a token, with no token set and with a token set to empty
    // text. The last two must count alike as no report to show.
    const ReportDataResult withToken = loaded("embed-token");
    const ReportDataResult empty;
    ReportDataResult emptyToken;
    emptyToken.set_pbiembededtoken("");
    struct Case {
        const char *name;
        const ReportDataResult *data;
        bool loading;
        std::string definition;
        ReportPreviewContent shows;
        bool failed = false;
    };
    // The rows fix an order of precedence. A token wins even while loading; then loading gives the
    // spinner, even after a failure; then a definition gives the spinner, or the failure text if
    // its load failed; what remains is the prompt. So a failure with no definition still shows the
    // prompt, as the last row checks.
    const std::vector<Case> cases = {
        {"an embed token", &withToken, false, "work-order", ReportPreviewContent::Viewer},
        {"an embed token while loading", &withToken, true, "", ReportPreviewContent::Viewer},
        {"loading", nullptr, true, "", ReportPreviewContent::Spinner},
        {"a definition without data", &empty, false, "work-order", ReportPreviewContent::Spinner},
        {"an empty token and a definition", &emptyToken, false, "work-order", ReportPreviewContent::Spinner},
        {"neither", nullptr, false, "", ReportPreviewContent::Prompt},
        {"an empty report, no definition", &empty, false, "", ReportPreviewContent::Prompt},
        {"a definition whose load failed", &empty, false, "work-order", ReportPreviewContent::Failed, true},
        {"loading again after a failure", &empty, true, "work-order", ReportPreviewContent::Spinner, true},
        {"a failed load of no definition", nullptr, false, "", ReportPreviewContent::Prompt, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(custom_fields::reportPreviewContent(c.data, c.loading, c.definition, c.failed), c.shows) << c.name;

    EXPECT_TRUE(custom_fields::reportPreviewLoadsOnStart(nullptr, false));
    EXPECT_TRUE(custom_fields::reportPreviewLoadsOnStart(&empty, false));
    EXPECT_FALSE(custom_fields::reportPreviewLoadsOnStart(&withToken, false)) << "already loaded";
    // The data is null as in the first check, so it is the running job alone that stops the load.
    EXPECT_FALSE(custom_fields::reportPreviewLoadsOnStart(nullptr, true)) << "a job already runs";

    // Two reports share the definition "b", at 1 and 2, so the answer 1 shows that the search
    // stops at the first.
    const std::vector<Report> reports = {report("A", "a"), report("B", "b"), report("B again", "b")};
    EXPECT_EQ(custom_fields::reportIndexFor(reports, "b"), 1u) << "the first match";
    EXPECT_EQ(custom_fields::reportIndexFor(reports, "c"), std::nullopt);
    EXPECT_EQ(custom_fields::reportIndexFor(reports, ""), std::nullopt);
}

// ---- the report list ----

TEST_F(ReportInputsTest, TheListShowsTapToSelectWithoutAMatchingStoredReport)
{
    struct Case {
        const char *name;
        std::optional<GetReportsByObjectTypeResult> reports;
        std::string definition;
        QString shown;
    };
    // The text comes from matching the stored definition against the reports, so a definition
    // alone shows nothing of itself: "work-order" with an unset list and "gone" with two reports
    // both leave the invitation to tap.
    const std::vector<Case> cases = {
        {"an unset list", std::nullopt, "work-order", "Tap to select"},
        {"a definition no report has", twoReports(), "gone", "Tap to select"},
        {"nothing stored", twoReports(), "", "Tap to select"},
        {"a stored report", twoReports(), "action-history", "Action history"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReportForm form(c.reports, c.definition, std::nullopt);
        custom_fields::ReportListView list(form.state("ReportList"), form.controller);
        EXPECT_EQ(list.shownText(), c.shown);
        // An unset list reads as no reports. With a list set, both reports stay on offer even when
        // the stored definition matches neither.
        EXPECT_EQ(list.reports().size(), c.reports ? 2u : 0u);
    }
}

TEST_F(ReportInputsTest, APickWritesTheDefinitionThenClearsTheDataAndLoadsTheReport)
{
    // Starts with a report already loaded, so the test can tell the old token's removal from a
    // field that was empty all along.
    ReportForm form(twoReports(), "", loaded("old-token"));
    auto *list = new custom_fields::ReportListView(form.state("ReportList"), form.controller);
    window.show(list);
    // The answer has to be ready before the pick, since the load goes out while the events after
    // it are processed.
    reply(jobKey("report-1"));

    QTest::mouseClick(list, Qt::LeftButton);
    lists::ObjectSelectorDialog *dialog = selector();
    ASSERT_NE(dialog, nullptr);
    auto *rows = rowsOf(dialog);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->rowCount(), 2u);
    EXPECT_EQ(rows->tile(0)->content().title, "Work order");
    EXPECT_EQ(rows->tile(1)->content().title, "Action history");
    auto *icon = rows->tile(0)->findChild<widgets::ObjectTypeIcon *>();
    ASSERT_NE(icon, nullptr);
    // The rows use the icon of ObjectType_DiaryEntry, and only its asset is compared.
    EXPECT_EQ(icon->spec().asset, widgets::objectTypeIconSpec(ObjectType_DiaryEntry, std::nullopt, false, false).asset);
    EXPECT_FALSE(rows->ignoresPointer());
    QTest::mouseClick(rows->tile(1), Qt::LeftButton);
    testing_support::processPendingEvents();
    testing_support::saveScreenshot(dialog, QStringLiteral("report_list_selector"));
    // The tap only marks a row. It is this button that makes the choice take effect, as the test
    // of the cancelled selector shows from the other side.
    dialog->content()->press(QStringLiteral("Select"));
    closed(dialog);

    // The definition in one update, before the old report goes.
    ASSERT_FALSE(form.feed.dispatched.empty());
    // Looks at the first state dispatched and not the latest, because the order is the point: the
    // very first update must already hold the new definition.
    EXPECT_EQ(custom_fields::reportDefinitionOf(form.feed.dispatched.front()->objectRecord()), "action-history");
    EXPECT_EQ(list->shownText(), "Action history");
    testing_support::processPendingEvents();

    // On the next turn the old report goes and the chosen one is asked for.
    ASSERT_NE(form.data(), nullptr);
    // The field holds a report without a token and not null. Together with a definition this makes
    // a preview show its spinner, where the old report would have kept the viewer up.
    EXPECT_FALSE(form.data()->has_pbiembededtoken()) << "an empty report replaces the old one";
    ASSERT_EQ(paths(), std::vector<std::string>{loadReportPath});
    const auto sent = request<LoadReportCommand>(0);
    // The key is that of the record the form belongs to, Action 7. The report itself is named only
    // by its definition.
    EXPECT_EQ(sent.objectkey().objecttype(), ObjectType_Action);
    EXPECT_EQ(sent.objectkey().int32value(), 7);
    EXPECT_EQ(sent.reportdefinition(), "action-history");
    // Presence and value are checked apart: the flag has to be sent as false, not left out.
    EXPECT_TRUE(sent.has_reportforemail());
    EXPECT_FALSE(sent.reportforemail());
    ASSERT_EQ(monitored.size(), 1u);
    // The id comes from the answer prepared above, so the job that is followed is the one the load
    // call returned.
    EXPECT_EQ(monitored[0].job.job_id(), "report-1");
    EXPECT_EQ(monitored[0].key, form.key);

    // Its good end writes the report into the form, which keeps its record.
    endJob(ended(JobStatus_Completed, loaded("new-token")));
    ASSERT_NE(form.data(), nullptr);
    EXPECT_EQ(form.data()->pbiembededtoken(), "new-token");
    // One more turn of events, so that an update still waiting could show itself by undoing the
    // definition or the token checked next.
    testing_support::processPendingEvents();
    EXPECT_EQ(form.definition(), "action-history") << "the form's record stays after the job";
    EXPECT_EQ(form.data()->pbiembededtoken(), "new-token");
    EXPECT_TRUE(posted.empty());
}

TEST_F(ReportInputsTest, ACancelledSelectorClearsTheSelectionAndAFailedLoadPostsNothing)
{
    ReportForm form(twoReports(), "", std::nullopt);
    auto *list = new custom_fields::ReportListView(form.state("ReportList"), form.controller);
    window.show(list);

    list->showSelector();
    lists::ObjectSelectorDialog *dialog = selector();
    tap(dialog, 0);
    // The selection is already held by the list while the dialog is open, which is why a cancel
    // has to clear it.
    EXPECT_EQ(list->selection().selection(), std::vector<int>{0});
    dialog->content()->cancel();
    closed(dialog);
    EXPECT_TRUE(list->selection().selection().empty());
    EXPECT_TRUE(form.feed.dispatched.empty()) << "a cancel writes nothing";
    EXPECT_EQ(list->shownText(), "Tap to select");

    // From here the same pick is made with a call that fails. The failure is set up only now, as
    // the cancelled selector sends nothing.
    fail(api::StatusCode::Unavailable, QStringLiteral("the server is down"));
    list->showSelector();
    dialog = selector();
    tap(dialog, 0);
    dialog->content()->press(QStringLiteral("Select"));
    testing_support::processPendingEvents();
    EXPECT_EQ(paths(), std::vector<std::string>{loadReportPath});
    // The definition is written before the load is sent, so it stays when the call fails. No job
    // id came back, so there is no job to follow either.
    EXPECT_EQ(form.definition(), "work-order");
    EXPECT_TRUE(monitored.empty());
    EXPECT_TRUE(posted.empty()) << "the list says nothing of a failed call";
}

TEST_F(ReportInputsTest, TheSelectorIsReadOnlyWhileTheRecordHasAnOperationRunning)
{
    // The only difference from the forms above is the operation under way, here a submit.
    ReportForm form(twoReports(), "", std::nullopt, meta::OpState{meta::StashItemOperationStatus::Submitting, "test"});
    auto *list = new custom_fields::ReportListView(form.state("ReportList"), form.controller);
    window.show(list);
    list->showSelector();
    lists::ObjectSelectorDialog *dialog = selector();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(rowsOf(dialog)->ignoresPointer());
    // The click is sent all the same. The empty selection after it shows that the rows really
    // ignore the pointer and do not merely report so.
    tap(dialog, 0);
    EXPECT_TRUE(list->selection().selection().empty());
    dialog->content()->cancel();
    testing_support::processPendingEvents();
}

// ---- the job's end ----

TEST_F(ReportInputsTest, AJobsEndWritesTheReportPostsItsErrorOrChangesNothing)
{
    // What one end of the job must leave behind: the token in the form, the number of
    // notifications and the text handed to the completion callback.
    struct Case {
        const char *name;
        JobState state;
        std::string token;
        std::size_t posted;
        std::string failure;
    };
    // Both Completed and SyncPending with a result count as a good end. An error in the result is
    // posted and its text passed on. Without a result nothing is posted, and the text is built
    // from the status name instead; the report "unseen" in the last row is then not written,
    // although the job carries it.
    const std::vector<Case> cases = {
        {"ok with a result", ended(JobStatus_Completed, loaded("fresh")), "fresh", 0, ""},
        {"sync pending with a result", ended(JobStatus_SyncPending, loaded("pending")), "pending", 0, ""},
        {"failed with a result", ended(JobStatus_CompletedWithError, std::nullopt, "The report server refused"), "", 1,
         "The report server refused"},
        {"failed without a result", ended(JobStatus_CompletedWithError, std::nullopt, "", false), "", 0,
         "its job ended without a report (CompletedWithError)"},
        {"completed without a result", ended(JobStatus_Completed, loaded("unseen"), "", false), "", 0,
         "its job ended without a report (Completed)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The recorders belong to the fixture and outlive one pass of the loop. With `monitored`
        // cleared, a case that starts no job fails in endJob() and cannot run the completion of an
        // earlier case, whose captured `failure` no longer exists.
        posted.clear();
        monitored.clear();
        calls().clearCalls();
        // The form starts with an empty report and not with none, so the cases that write nothing
        // still have data to read, with an empty token.
        ReportForm form(twoReports(), "work-order", ReportDataResult());
        reply(jobKey("report-9"));
        std::optional<std::string> failure;
        const meta::Result<> sent = testing_support::runTask(custom_fields::ReportLoader(form.controller)
                                                                 .load("work-order", [&failure](const std::string &why) { failure = why; }));
        // Success here means only that the call was answered with a job. How the report fares is
        // told later through the callback.
        ASSERT_TRUE(sent.isSuccess());
        endJob(c.state);
        // An optional without a value does not equal an empty string, so the good cases also need
        // the callback to have run, with empty text.
        EXPECT_EQ(failure, c.failure) << "told once the job has ended";
        ASSERT_NE(form.data(), nullptr);
        EXPECT_EQ(form.data()->pbiembededtoken(), c.token);
        ASSERT_EQ(posted.size(), c.posted);
        if (c.posted) {
            ASSERT_TRUE(posted[0].error);
            EXPECT_EQ(posted[0].error->message(), "The report server refused");
            // The job's text reaches the user as an error with the code of a failed validation;
            // only the codes are compared, as the text "x" is just filler.
            EXPECT_EQ(posted[0].error->errorCode(), meta::validationFailed("x").errorCode());
        }
    }
}

// ---- the report preview ----

TEST_F(ReportInputsTest, ThePreviewShowsTheViewerOfALoadedReportWithoutLoadingAgain)
{
    ReportForm form(twoReports(), "work-order", loaded("embed-token"));
    auto *preview = new custom_fields::ReportPreview(form.state("ReportDataResultData"), form.controller);
    window.show(preview);
    EXPECT_TRUE(paths().empty()) << "no load with an embed token";
    EXPECT_EQ(preview->content(), ReportPreviewContent::Viewer);
    ASSERT_EQ(viewers.size(), 1u);
    EXPECT_EQ(viewers[0].first, "embed-token");
    EXPECT_EQ(viewers[0].second, "https://reports.example.test/embed/1");
    // The share is taken of the window's height, and the product is cut to a whole number, so the
    // expected value has to be cut in the same way.
    EXPECT_EQ(preview->height(), int(window.root.height() * custom_fields::ReportPreview::desktopHeightShare));
    testing_support::saveScreenshot(&window.root, QStringLiteral("report_preview_viewer"));

    // Another report arrives: the viewer is made anew for it.
    ReportDataResult next = loaded("next-token");
    custom_fields::ReportLoader::writeData(form.controller, std::make_shared<const ReportDataResult>(next));
    testing_support::processPendingEvents();
    // The count rises to 2 because the new token needs a viewer of its own; the first entry stays
    // in the record.
    ASSERT_EQ(viewers.size(), 2u);
    EXPECT_EQ(viewers[1].first, "next-token");

    // A preview over a controller that already follows a job does not load either.
    ReportForm running(twoReports(), "work-order", std::nullopt);
    // With neither data nor a loaded report this preview would normally load on start. The running
    // job is what holds it back, and the stored definition gives the spinner.
    running.controller->runningJob = true;
    custom_fields::ReportPreview waiting(running.state("ReportDataResultData"), running.controller);
    EXPECT_TRUE(paths().empty());
    EXPECT_EQ(waiting.content(), ReportPreviewContent::Spinner);
}

TEST_F(ReportInputsTest, ThePreviewLoadsForTheDefinitionAndSpinsUntilTheJobEnds)
{
    ReportForm form(twoReports(), "work-order", std::nullopt);
    // Prepared before the preview is made, because the preview sends its load without any action
    // by the user.
    reply(jobKey("report-3"));
    auto *preview = new custom_fields::ReportPreview(form.state("ReportDataResultData"), form.controller);
    window.show(preview);
    ASSERT_EQ(paths(), std::vector<std::string>{loadReportPath});
    EXPECT_EQ(request<LoadReportCommand>(0).reportdefinition(), "work-order");
    // The call has been answered by now, but loading lasts until the job it started has ended.
    EXPECT_TRUE(preview->loading());
    EXPECT_EQ(preview->content(), ReportPreviewContent::Spinner);
    auto *spinner = qobject_cast<widgets::ProgressCircle *>(preview->shown());
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->size(), QSize(25, 25));
    testing_support::saveScreenshot(&window.root, QStringLiteral("report_preview_loading"));

    // The completion writes the report into the form, and the preview follows that change: loading
    // ends and the first viewer is made with the new token.
    endJob(ended(JobStatus_Completed, loaded("arrived")));
    EXPECT_FALSE(preview->loading());
    EXPECT_EQ(preview->content(), ReportPreviewContent::Viewer);
    ASSERT_EQ(viewers.size(), 1u);
    EXPECT_EQ(viewers[0].first, "arrived");
}

TEST_F(ReportInputsTest, APreviewWhoseJobFailsSaysWhyInPlaceOfTheSpinner)
{
    ReportForm form(twoReports(), "work-order", ReportDataResult());
    reply(jobKey("report-4"));
    auto *preview = new custom_fields::ReportPreview(form.state("ReportDataResultData"), form.controller);
    window.show(preview);
    ASSERT_EQ(preview->content(), ReportPreviewContent::Spinner);
    endJob(ended(JobStatus_CompletedWithError, std::nullopt, "The report server refused"));
    EXPECT_FALSE(preview->loading());
    // The failure is told twice: once as a notification and once in the preview itself, which
    // remains after the notification.
    EXPECT_EQ(posted.size(), 1u) << "the job's error is posted";
    ASSERT_EQ(preview->content(), ReportPreviewContent::Failed) << "no spinner that never ends";
    auto *told = qobject_cast<QLabel *>(preview->shown());
    ASSERT_NE(told, nullptr);
    // A fixed opening followed by the text that the loader passed to its callback, here the job's
    // own error.
    EXPECT_EQ(told->text(), "The report could not be loaded: The report server refused");
    testing_support::saveScreenshot(&window.root, QStringLiteral("report_preview_failed"));

    // Another report chosen: its own load spins again.
    meta::ChangeMap changes;
    changes.set(custom_fields::report_fields::definition,
                meta::makeUpdate(std::make_shared<const meta::StringValue>(std::string("asset-register"))));
    form.state(custom_fields::report_fields::definition).performUpdates(changes);
    testing_support::processPendingEvents();
    // With a definition, a remembered failure and no load under way the rules give Failed. The
    // spinner therefore shows that the old failure no longer counts for the new definition.
    EXPECT_EQ(preview->content(), ReportPreviewContent::Spinner);
}

TEST_F(ReportInputsTest, ThePreviewAsksToSelectAReportAndReportsAFailedLoad)
{
    ReportForm form(twoReports(), "", std::nullopt);
    fail(api::StatusCode::Unavailable, QStringLiteral("the server is down"));
    auto *preview = new custom_fields::ReportPreview(form.state("ReportDataResultData"), form.controller);
    window.show(preview);
    // An empty definition does not stop the load on start, which looks only at the data and at a
    // running job.
    EXPECT_EQ(paths(), std::vector<std::string>{loadReportPath}) << "loaded for the empty definition";
    EXPECT_EQ(request<LoadReportCommand>(0).reportdefinition(), "");
    EXPECT_FALSE(preview->loading());
    // This differs from the report list, which posts nothing when its load call fails.
    ASSERT_EQ(posted.size(), 1u) << "the preview reports a failed call";
    // The load failed here too, but with no definition there is no chosen report to blame, so the
    // prompt is shown and not the failure text.
    EXPECT_EQ(preview->content(), ReportPreviewContent::Prompt);
    auto *prompt = qobject_cast<QLabel *>(preview->shown());
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->text(), "Please select report");
    EXPECT_TRUE(viewers.empty());
    testing_support::saveScreenshot(&window.root, QStringLiteral("report_preview_prompt"));
}

} // namespace report_inputs_test
