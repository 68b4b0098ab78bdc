// "Export to Excel": when it is offered, the ids and the file name it proposes, and the export
// against the fixture server, from the rows to the file the save dialog names and the program
// that opens it.
#include "command_test_support.h"

#include "commands/command_dependencies.h"
#include "commands/export_to_excel_command.h"

#include "api/helpers/info_notification.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/provider.h"
#include "platform/url_launcher.h"
#include "query/view_editor_controller.h"
#include "record/controller_seams.h"
#include "shell/recording_launcher.h"
#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "workbook_reader.h"
#include "commands_tests_paths.h"

#include "miravolt_software/api_v4/view.pb.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace export_to_excel_command_test {

using miravolt_api::ObjectType;
using namespace std::chrono_literals;

// The id may be 0: the selected-ids test passes such a key as a command key that lists nothing.
miravolt_api::ObjectKey assetKey(std::int32_t id)
{
    return meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = id});
}

// Each filter gets id 30, so tests tell filters apart by type and name alone. Without a name
// argument the filter name is set to an empty string, which the file name test uses as the unnamed
// case.
miravolt_api::Filter filterOf(miravolt_api::FilterType type, std::string name = {})
{
    miravolt_api::Filter filter;
    filter.set_filterid(30);
    filter.set_filtertype(type);
    filter.set_filtername(std::move(name));
    return filter;
}

// Stands in for the page's selection. The getters hand out the public fields as they are at the
// time of the call, so a test can change them between two runs of the command. A null records
// pointer means that no page has loaded, while an empty record set counts as a loaded one.
class FakeSelection final : public record::SelectionSource {
public:
    miravolt_api::ObjectType initializeObjectType() const override { return miravolt_api::ObjectType_Asset; }
    std::string stringContainingSelectedObjectIDs() const override { return {}; }
    std::optional<miravolt_api::Filter> currentFilter() const override { return filter; }
    std::vector<miravolt_api::ObjectKey> selectedObjectKeys() const override { return keys; }
    std::shared_ptr<const miravolt_api::RecordSet> recordSet() const override { return records; }
    std::shared_ptr<const miravolt_api::FindQuery> currentFindQuery() const override { return findQuery; }

    std::optional<miravolt_api::Filter> filter;
    std::vector<miravolt_api::ObjectKey> keys;
    std::shared_ptr<const miravolt_api::RecordSet> records;
    std::shared_ptr<const miravolt_api::FindQuery> findQuery;
};

class ExportToExcelTest : public ::testing::Test {
protected:
    // Each outward effect of the command is redirected into a vector of the fixture: failures into
    // errors, notifications into notices, save dialogs into requests. A failure that is null or
    // has no message is recorded as an empty string, so it still counts in the size checks.
    ExportToExcelTest()
        : m_dependencies(commands::CommandDependencies{
              .showError = [this](QObject *, meta::FailurePtr error) { errors.push_back(error && error->message() ? *error->message() : ""); },
          }),
          m_launcher(launcher)
    {
        // The selection is provided on page and context is made its child, so a lookup that starts
        // at context and climbs the parents finds it.
        meta::provide<record::SelectionSource>(&page, &selection);
        context.setParent(&page);
        // Error notifications get the prefix "error: ", so one string comparison checks both the
        // kind and the text. The previous poster is kept for the destructor to put back.
        m_previousPoster = api::setInfoNotificationPoster([this](const api::InfoNotification &notification) {
            notices.push_back((notification.isError ? "error: " : "") + notification.message.toStdString());
        });
        // The fake dialog records what it was asked before it replies with the current answer, so
        // a test must set answer before it runs the export.
        m_previousDialog = commands::installSaveFileDialog(
            [this](QObject *, commands::SaveFileRequest request) -> QCoro::Task<meta::Result<std::optional<QString>>> {
                requests.push_back(request);
                co_return answer;
            });
    }
    ~ExportToExcelTest() override
    {
        // Context is a member and not a heap object, so page must never delete it as a child.
        // Detaching it first keeps that true whatever the order of the members.
        context.setParent(nullptr);
        // The poster and the dialog are global hooks whose lambdas hold this fixture's address, so
        // they must be replaced before the vectors they write to are gone.
        api::setInfoNotificationPoster(std::move(m_previousPoster));
        commands::installSaveFileDialog(std::move(m_previousDialog));
    }

    // Builds parameters for an asset key without an id. The filter is copied from the selection at
    // this moment, so a test must set selection.filter before the call; a later change would not
    // reach the parameters.
    record::CallerParameters caller()
    {
        record::CallerParameters parameters =
            command_testing::callerOf(meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {})));
        parameters.filter = selection.filter;
        parameters.context = &context;
        return parameters;
    }

    // Drives the command's coroutine through runTask, so that the assertions after the call can
    // look at the finished result.
    void runExport()
    {
        testing_support::runTask(commands::exportToExcelCommand()->run(&context, caller(), nullptr));
    }

    // The clock must be declared before scopedClock, which refers to it and so has to be destroyed
    // first. Time moves only when a test advances it.
    testing_support::FakeClock clock;
    meta::ScopedClock scopedClock{clock};
    command_testing::FakeCommandStore store;
    command_testing::RecordedErrors recordErrors;
    QObject page;
    QObject context;
    FakeSelection selection;
    RecordingLauncher launcher;
    QTemporaryDir folder;
    std::vector<std::string> errors;
    std::vector<std::string> notices;
    std::vector<commands::SaveFileRequest> requests;
    // Success without a path is what the dialog returns when the user cancels, so a test that sets
    // no answer runs a cancelled export.
    meta::Result<std::optional<QString>> answer = meta::Result<std::optional<QString>>::success(std::nullopt);

private:
    // Declared after the vectors and the launcher they refer to, so these scoped replacements are
    // undone while their targets still exist.
    commands::ScopedCommandDependencies m_dependencies;
    platform::ScopedUrlLauncher m_launcher;
    api::InfoNotificationPoster m_previousPoster;
    commands::SaveFileDialog m_previousDialog;
};

TEST_F(ExportToExcelTest, OfferedExceptOnAUserViewInTheFilterBuilderAndOnAQueryFilterBeforeItsPageLoaded)
{
    const commands::RecordCommandPtr command = commands::exportToExcelCommand();
    // A second page carries the builder, so the same selection can be tried both from a context
    // below a view editor and from the fixture's own context, which has none above it.
    QObject builderPage;
    query::ViewEditorController builder("Assets", 0, miravolt_api::FilterType_UserView, nullptr, &builderPage);
    meta::provide(&builderPage, &builder);
    meta::provide<record::SelectionSource>(&builderPage, &selection);
    QObject inBuilder(&builderPage);

    // Each row varies one condition. The user view in the builder has its page loaded, so its
    // refusal comes from the builder and not from missing records; the report filter has no page
    // and is still offered, so the page matters only to the query filter.
    struct Case {
        std::string what;
        std::optional<miravolt_api::FilterType> filter;
        bool underBuilder;
        bool loaded;
        bool available;
    } cases[] = {
        {"no filter", std::nullopt, false, false, true},
        {"a user view on a list", miravolt_api::FilterType_UserView, false, false, true},
        {"a user view in the filter builder", miravolt_api::FilterType_UserView, true, true, false},
        {"a report filter in the filter builder", miravolt_api::ReportOrOther, true, false, true},
        {"a query filter before its page loaded", miravolt_api::QueryBuilderFilter, true, false, false},
        {"a query filter with its page", miravolt_api::QueryBuilderFilter, true, true, true},
    };
    for (const Case &c : cases) {
        selection.filter = c.filter ? std::optional(filterOf(*c.filter)) : std::nullopt;
        // An empty record set is enough to count as loaded; no rows are needed for the command to
        // be offered.
        selection.records = c.loaded ? std::make_shared<const miravolt_api::RecordSet>() : nullptr;
        record::CallerParameters parameters = caller();
        if (c.underBuilder)
            parameters.context = &inBuilder;
        EXPECT_EQ(command->availableOption(parameters), c.available) << c.what;
    }

    for (const ObjectType type : {miravolt_api::ObjectType_Asset, miravolt_api::ObjectType_Action, miravolt_api::ObjectType_Request,
                                  miravolt_api::ObjectType_Defect, miravolt_api::ObjectType_LogBook,
                                  miravolt_api::ObjectType_AssetInspection, miravolt_api::ObjectType_AssetType,
                                  miravolt_api::ObjectType_CyclicAction, miravolt_api::ObjectType_Filter})
        EXPECT_TRUE(command->isCommandAvailableOnRecordTab(type)) << type;
    EXPECT_FALSE(command->isCommandAvailableOnRecordTab(miravolt_api::ObjectType_Contractor));
}

TEST_F(ExportToExcelTest, TheSelectedIdsAreTheCyclicActionsTextsTheCommandKeysListOrTheSelectedKeys)
{
    miravolt_api::ObjectKey cyclic;
    cyclic.set_objecttype(miravolt_api::ObjectType_CyclicAction);
    // A cyclic action's id is text here, not a number, so it has to come back unchanged as "12/3".
    cyclic.set_stringvalue("12/3");
    miravolt_api::ObjectKey listed;
    listed.set_objecttype(miravolt_api::ObjectType_Asset);
    listed.set_stringvalue("[5, 9]");

    selection.keys = {cyclic};
    // With the flag for cyclic actions set, the selected key's text wins even though the command
    // key carries a list of its own.
    EXPECT_EQ(commands::export_to_excel::selectedIds(true, &selection, listed), (std::vector<std::string>{"12/3"}));
    selection.keys = {assetKey(2), assetKey(3)};
    // The list in the command key goes before the selection: "[5, 9]" gives 5 and 9, and the
    // selected 2 and 3 are ignored.
    EXPECT_EQ(commands::export_to_excel::selectedIds(false, &selection, listed), (std::vector<std::string>{"5", "9"}));
    // A command key without a list falls back to the selected keys, and without a selection source
    // the result is empty instead of a failure.
    EXPECT_EQ(commands::export_to_excel::selectedIds(false, &selection, assetKey(0)), (std::vector<std::string>{"2", "3"}));
    EXPECT_TRUE(commands::export_to_excel::selectedIds(false, nullptr, assetKey(0)).empty());
}

TEST_F(ExportToExcelTest, TheProposedNameIsTheFiltersElseTheListContextElseDocumentWithoutReservedCharacters)
{
    const miravolt_api::Filter named = filterOf(miravolt_api::FilterType_UserView, "Q1: open/closed");
    const miravolt_api::Filter unnamed = filterOf(miravolt_api::FilterType_UserView);
    using commands::export_to_excel::proposedFileName;
    // Reserved characters are dropped and not replaced: the colon and the slash vanish, which
    // joins "open" and "closed".
    EXPECT_EQ(proposedFileName(&named, miravolt_api::ObjectType_Asset), "Q1 openclosed.xlsx");
    // An empty filter name counts as no name, so the list's title is used, just as it is without a
    // filter.
    EXPECT_EQ(proposedFileName(&unnamed, miravolt_api::ObjectType_Asset), "Assets.xlsx");
    EXPECT_EQ(proposedFileName(nullptr, miravolt_api::ObjectType_CyclicAction), "Cyclic Actions.xlsx");
    EXPECT_EQ(proposedFileName(nullptr, miravolt_api::ObjectType_None), "document.xlsx");
}

TEST_F(ExportToExcelTest, TheSelectedAssetsOfTheServersExportReachTheChosenFileWhichThenOpens)
{
    testing_support::FixtureSession session(testing_support::FixtureServer::shared());
    selection.keys = {assetKey(2), assetKey(3)};
    // The chosen name has the wrong extension on purpose: report.csv must be written as
    // report.xlsx, with nothing left under the chosen name.
    answer = meta::Result<std::optional<QString>>::success(folder.filePath("report.csv"));
    runExport();

    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Please select an output file:");
    EXPECT_EQ(requests[0].extensions, (std::vector<std::string>{"xlsx"}));
    EXPECT_EQ(requests[0].proposedName, "Assets.xlsx");
    const QString written = folder.filePath("report.xlsx");
    ASSERT_TRUE(QFile::exists(written));
    EXPECT_FALSE(QFile::exists(folder.filePath("report.csv")));
    ASSERT_EQ(launcher.launched.size(), 1u);
    EXPECT_EQ(launcher.launched[0], QUrl::fromLocalFile(written));

    // The waiting notice hangs on the clock and not on the export's progress. The fake clock stood
    // still during the run, so the notice appears only once a second is added.
    EXPECT_TRUE(notices.empty());
    clock.advance(1s);
    EXPECT_EQ(notices, (std::vector<std::string>{"Exporting data... Please wait."}));

    const testing_support::ReadWorkbook book = testing_support::readWorkbook(MIRAVOLT_READ_WORKBOOK, written);
    // One header row plus the two selected assets.
    ASSERT_EQ(book.rows.size(), 3);
    EXPECT_EQ(book.cell(0, 0).value("value").toString(), "Asset ID");
    EXPECT_EQ(book.rows.at(0).toArray().size(), 7);
    EXPECT_EQ(book.cell(1, 0).value("value").toString(), "WTP-01-PS-N");
    EXPECT_EQ(book.cell(2, 0).value("value").toString(), "WTP-01-PS-N-P1");
    // Row 2 is asset 3, whose parent is asset 2, the other selected row.
    EXPECT_EQ(book.cell(2, 5).value("value").toInt(), 2); // the parent's id
    EXPECT_TRUE(errors.empty());
}

TEST_F(ExportToExcelTest, AnOlderServerExportsTheLoadedPageAndNoRowsAreReported)
{
    // With this server version the rows come from the page already loaded. None is loaded yet, so
    // the run ends before the dialog even though an asset is selected.
    testing_support::FixtureSession older(testing_support::FixtureServer::shared(), {.apiVersion = "4.2.7"});
    selection.keys = {assetKey(2)};
    runExport();
    EXPECT_EQ(notices, (std::vector<std::string>{"error: No data available"}));
    EXPECT_TRUE(requests.empty());

    // One row with a single ID column gets past the check for data, but leaves no column to
    // export, which is a separate message.
    auto loaded = std::make_shared<miravolt_api::RecordSet>();
    miravolt_api::RecordColumn *column = loaded->add_columns();
    column->set_alias("ID");
    column->set_valuetype(miravolt_api::ValueType_Int32);
    loaded->add_rows()->add_columns()->set_int32value(4);
    selection.records = loaded;
    // Notices pile up over the runs of a test, so they are cleared to compare the second run
    // alone.
    notices.clear();
    runExport();
    EXPECT_EQ(notices, (std::vector<std::string>{"error: No columns available to export"}));
}

TEST_F(ExportToExcelTest, CancellingWritesNothingAndAFailingDialogOrFileIsReported)
{
    testing_support::FixtureSession session(testing_support::FixtureServer::shared());
    runExport();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
    EXPECT_TRUE(launcher.launched.empty());

    // A failure of the dialog goes to showError, not to a notification. An invalid argument is
    // reworded as the advice on reserved characters, with the dialog's own message quoted at the
    // end.
    answer = meta::Result<std::optional<QString>>(
        std::make_shared<const meta::Err>(meta::ErrStatusCode::invalid_argument, "bad name"));
    runExport();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Reserved characters should not be used in file names. See: "
                         "https://learn.microsoft.com/windows/win32/fileio/naming-a-file 'bad name'");

    // The folder "missing" does not exist, so the file cannot be written. This failure is posted
    // as a notification, and nothing is opened.
    answer = meta::Result<std::optional<QString>>::success(folder.filePath("missing/report.xlsx"));
    runExport();
    // The clock is never advanced in this test, so no waiting notice from the three runs adds to
    // the count.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].starts_with("error: ")) << notices[0];
    EXPECT_TRUE(launcher.launched.empty());
}

TEST_F(ExportToExcelTest, AQueryFilterExportsTheRowsOfTheBuildersTrimmedStatement)
{
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    testing_support::FixtureSession session(server);
    // The server is shared between tests, so it is reset before the calls in its journal are
    // counted.
    server.reset();
    query::ViewEditorController builder("Assets", 32, miravolt_api::QueryBuilderFilter, nullptr, &page);
    meta::provide(&page, &builder);
    // The builder loads its filter asynchronously, and the export takes its statement from the
    // builder, so the run has to wait for the loading to end.
    testing_support::waitFor([&] { return !builder.isFilterLoading(); });
    selection.filter = filterOf(miravolt_api::QueryBuilderFilter, "Hand-written");
    selection.records = std::make_shared<const miravolt_api::RecordSet>();
    answer = meta::Result<std::optional<QString>>::success(folder.filePath("query.xlsx"));
    runExport();

    // Unlike the waiting notice of the selection export, this one is posted without any advance of
    // the clock.
    EXPECT_EQ(notices, (std::vector<std::string>{"Preparing data for export.."}));
    const QJsonArray calls = server.journal("ExportToExcel/ExportSQLResult");
    ASSERT_EQ(calls.size(), 1);
    const QJsonObject request = calls[0].toObject()["request"].toObject();
    EXPECT_EQ(request["Sql"].toString(), "SELECT * FROM v_Assets WHERE Cost > 1000");
    EXPECT_EQ(request["PageNo"].toInt(), -1);
    // The field must be absent, not merely zero, which is why its presence is tested instead of
    // its value.
    EXPECT_FALSE(request.contains("Limit"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].proposedName, "Hand-written.xlsx");
    const testing_support::ReadWorkbook book = testing_support::readWorkbook(MIRAVOLT_READ_WORKBOOK, folder.filePath("query.xlsx"));
    EXPECT_GT(book.rows.size(), 2);
    EXPECT_EQ(book.cell(0, 0).value("value").toString(), "Asset ID");

    // Two spaces trim to an empty statement, so the run stops with an error before the dialog.
    // Comparing the whole errors vector also proves that the first run reported none.
    builder.setQuerySQL("  ");
    requests.clear();
    runExport();
    EXPECT_EQ(errors, (std::vector<std::string>{"You have not selected any output fields for this query"}));
    EXPECT_TRUE(requests.empty());
}

TEST_F(ExportToExcelTest, AFailedServerExportIsPostedAsAnError)
{
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    testing_support::FixtureSession session(server);
    // The fault makes the export call itself fail with a status, and the server's message has to
    // survive into the notice.
    server.injectFault({{"method", "ExportToExcel/GetDataForExportToExcel"}, {"kind", "status"}, {"code", "internal"},
                        {"message", "export service down"}});
    runExport();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].starts_with("error: ")) << notices[0];
    EXPECT_NE(notices[0].find("export service down"), std::string::npos) << notices[0];
    // The data is fetched before the user is asked for a file, so a failed fetch never opens the
    // dialog.
    EXPECT_TRUE(requests.empty());
}

} // namespace export_to_excel_command_test
