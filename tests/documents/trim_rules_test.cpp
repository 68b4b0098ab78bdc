// The records-management connection and search without a display, over fake TrimService calls,
// and the barcode find over a fake scan and a recording list route.

#include "documents/barcode_find.h"
#include "documents/trim/trim_rules.h"

#include "meta/results/err.h"
#include "query/context_query.h"
#include "wire/forms/text_form.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <gtest/gtest.h>

#include <memory>

using documents::trim::TrimConnectionState;
using documents::trim::TrimSearchState;
using documents::trim::TrimService;
using miravolt_api::TrimDocument;

namespace {

// These tests run the connection state, the search state and the barcode find against in-memory
// answers. A test makes one shared TrimCalls, puts the wanted answers in it, builds a state over
// fakeTrim and runs one coroutine at a time with runTask. It then compares the state with what was
// recorded. The answers are read at the moment of a call, so a test can replace them between two
// calls on the same state. The barcode test follows the same pattern with local variables captured
// by its own two lambdas.
struct TrimCalls {
    std::vector<miravolt_api::SendTrimCredentialsQuery> sent;
    std::vector<miravolt_api::SearchTrimDocumentsQuery> searched;
    std::vector<std::string> posted;
    int statusChecks = 0;
    int recordTypeCalls = 0;
    // The default answer is a success holding an empty message, so a test that sets nothing sees a
    // working connection with blank user and database names.
    meta::Result<miravolt_api::TrimStatusResponse> status = meta::Result<miravolt_api::TrimStatusResponse>::success({});
    meta::Result<> sendAnswer = meta::Result<>::success({});
    meta::Result<miravolt_api::RecordTypesResponse> recordTypes =
        meta::Result<miravolt_api::RecordTypesResponse>::success({});
    meta::Result<miravolt_api::TrimDocumentsResponse> found = meta::Result<miravolt_api::TrimDocumentsResponse>::success({});
    bool newServer = true;
};

// The code is failed_precondition in every failure made here, while the posted errors are expected
// to read invalid_argument. The difference shows that the state builds its own error and takes
// over just the message. An empty message is a useful input: it tests the fallback texts.
meta::FailurePtr failure(std::string message)
{
    return std::make_shared<meta::Err>(meta::ErrStatusCode::failed_precondition, std::move(message));
}

// The lambdas hold the shared pointer by value, so the recorder lives as long as any copy of the
// service, and several states can report into the same one.
TrimService fakeTrim(std::shared_ptr<TrimCalls> calls)
{
    TrimService service;
    // A coroutine lambda keeps its captures in the closure and not in the coroutine frame. The
    // closure stored in the service must therefore still exist while the coroutine reads calls.
    service.checkTrimStatus = [calls]() -> QCoro::Task<meta::Result<miravolt_api::TrimStatusResponse>> {
        ++calls->statusChecks;
        co_return calls->status;
    };
    service.sendTrimCredentials = [calls](miravolt_api::SendTrimCredentialsQuery query) -> QCoro::Task<meta::Result<>> {
        // The query is stored before the answer is given, so refused attempts are counted in sent
        // as well.
        calls->sent.push_back(query);
        co_return calls->sendAnswer;
    };
    service.getRecordTypes = [calls]() -> QCoro::Task<meta::Result<miravolt_api::RecordTypesResponse>> {
        ++calls->recordTypeCalls;
        co_return calls->recordTypes;
    };
    service.searchTrimDocuments = [calls](miravolt_api::SearchTrimDocumentsQuery query)
        -> QCoro::Task<meta::Result<miravolt_api::TrimDocumentsResponse>> {
        calls->searched.push_back(query);
        co_return calls->found;
    };
    // The flag is looked up at each call, so a change to newServer also reaches services made
    // earlier.
    service.offersRecordTypes = [calls] { return calls->newServer; };
    service.postError = [calls](meta::FailurePtr error) {
        // Code and message are joined so that one string comparison checks both. A missing message
        // and an empty one give the same text here, the code followed by ": ".
        calls->posted.push_back(error->errorCode() + ": " + error->message().value_or(""));
    };
    return service;
}

// Without seconds the creation date stays unset, which is different from a date at the epoch, and
// nanos is then ignored.
TrimDocument trimDocument(std::string number, std::string title, std::string recordType, std::string docType,
                          std::optional<std::int64_t> seconds, int nanos = 0, std::int64_t uri = 0)
{
    TrimDocument document;
    document.set_recordnumber(number);
    document.set_title(title);
    document.set_recordtype(recordType);
    document.set_doctype(docType);
    document.set_uri(uri);
    if (seconds) {
        // Calling mutable_datecreated() already creates the nested message, so it has to stay
        // inside the condition or each document would have a date.
        document.mutable_datecreated()->mutable_value()->set_seconds(*seconds);
        document.mutable_datecreated()->mutable_value()->set_nanos(nanos);
    }
    return document;
}

// 2024-03-05 04:07:09 UTC.
constexpr std::int64_t kMarch5 = 1709611629;

// One state is taken through four answers in turn: an empty success, a filled success, a failure
// with a message and a failure without one. Each check has to replace what the previous one left
// behind.
TEST(TrimConnectionStateTest, StatusTextMutingAndFailures)
{
    auto calls = std::make_shared<TrimCalls>();
    TrimConnectionState state(fakeTrim(calls));
    EXPECT_TRUE(state.statusMuted());
    testing_support::runTask(state.checkTrimStatus());
    // The punctuation stays when the values are empty, so a blank answer still gives a readable
    // line.
    EXPECT_EQ(state.statusText(), "User: , Database: ()");
    EXPECT_FALSE(state.statusMuted());

    miravolt_api::TrimStatusResponse status;
    status.set_currentuser("trimadmin");
    status.set_databasename("Records");
    status.set_databaseid("R1");
    calls->status = meta::Result<miravolt_api::TrimStatusResponse>::success(status);
    testing_support::runTask(state.checkTrimStatus());
    EXPECT_EQ(state.statusText(), "User: trimadmin, Database: Records(R1)");

    calls->status = meta::Result<miravolt_api::TrimStatusResponse>(failure("Records manager offline"));
    testing_support::runTask(state.checkTrimStatus());
    EXPECT_EQ(state.statusText(), "Records manager offline");
    EXPECT_TRUE(state.statusFailed());
    // Muting comes back with a failure after the successful checks had removed it.
    EXPECT_TRUE(state.statusMuted());
    calls->status = meta::Result<miravolt_api::TrimStatusResponse>(failure(""));
    testing_support::runTask(state.checkTrimStatus());
    // An empty failure message is shown as it is. The status line has no fallback text, unlike
    // connectWith below.
    EXPECT_EQ(state.statusText(), "");
    // Failed checks show up in the status text and are not posted as errors as well.
    EXPECT_TRUE(calls->posted.empty());
}

TEST(TrimConnectionStateTest, ConnectSendsTheValuesAsTypedAndChecksAgainOnlyAfterASuccess)
{
    auto calls = std::make_shared<TrimCalls>();
    TrimConnectionState state(fakeTrim(calls));
    bool sawSubmitting = false;
    // The submitting flag is down again by the time the task ends, so it has to be caught from the
    // changed signal while the call is running. The variable keeps true once it has seen it.
    QObject::connect(&state, &TrimConnectionState::changed, [&] { sawSubmitting = sawSubmitting || state.submitting(); });
    // Null strings must still arrive as fields that are present and empty, and must not be dropped
    // from the query.
    testing_support::runTask(state.connectWith(QString(), QString()));
    ASSERT_EQ(calls->sent.size(), 1u);
    EXPECT_TRUE(calls->sent[0].has_username() && calls->sent[0].has_password());
    EXPECT_EQ(calls->sent[0].username(), "");
    EXPECT_TRUE(sawSubmitting);
    EXPECT_FALSE(state.submitting());
    EXPECT_EQ(calls->statusChecks, 1);

    // The outer spaces are part of the input and must not be trimmed, as they may belong to a
    // password.
    testing_support::runTask(state.connectWith(QStringLiteral(" user "), QStringLiteral("p@ss word ")));
    EXPECT_EQ(calls->sent[1].username(), " user ");
    EXPECT_EQ(calls->sent[1].password(), "p@ss word ");
    const std::string logged = wire::textForm(calls->sent[1]);
    EXPECT_EQ(logged.find("p@ss word"), std::string::npos) << "the text form every log writes masks the password";

    // The second pair has no message from the service, so the fallback text is expected in its
    // place.
    for (const auto &[message, shown] : std::vector<std::pair<std::string, std::string>>{
             {"Bad credentials", "Bad credentials"}, {"", "Failed to set credentials"}}) {
        calls->posted.clear();
        calls->sendAnswer = meta::Result<>(failure(message));
        testing_support::runTask(state.connectWith(QStringLiteral("u"), QStringLiteral("p")));
        EXPECT_EQ(calls->posted, std::vector<std::string>{"ErrStatusCode.invalid_argument: " + shown});
    }
    // Two connects succeeded and two failed. The count of 2 shows that a refused connect does not
    // start another status check.
    EXPECT_EQ(calls->statusChecks, 2);
}

TEST(TrimRulesTest, CellsAndTheSelectionHandedBack)
{
    // The three documents cover the combinations: both types with whole milliseconds, a document
    // type alone with microseconds, and a record type alone without a date. The uri 9000000001
    // does not fit in 32 bits, so a narrowing conversion would show in the cell.
    const TrimDocument both = trimDocument("REC/1", "Pump manual", "Document", "PDF", kMarch5, 123000000, 9000000001);
    const TrimDocument micro = trimDocument("REC/2", "Valve", "", "Word", kMarch5, 123456000);
    const TrimDocument bare = trimDocument("REC/3", "Old", "Folder", "", std::nullopt);
    // The separator appears when both parts are there; with one part missing the other stands
    // alone.
    EXPECT_EQ(documents::trim::trimTypeText(both), "Document - PDF");
    EXPECT_EQ(documents::trim::trimTypeText(micro), "Word");
    EXPECT_EQ(documents::trim::trimTypeText(bare), "Folder");
    EXPECT_EQ(documents::trim::trimCell(both, 1), "9000000001");
    // The day comes first: 5 March is shown as 05/03/2024.
    EXPECT_EQ(documents::trim::trimCell(both, 4), "05/03/2024");
    EXPECT_EQ(documents::trim::trimCell(bare, 4), "");

    const documents::SelectedFile selected = documents::trim::trimSelection(both);
    // The slash inside the record number goes into the link unescaped.
    EXPECT_EQ(selected.link(), QString("trim://trim/REC/1"));
    EXPECT_EQ(selected.metadata().at("DocumentDescription"), "Pump manual");
    // The fraction has three digits when the nanoseconds are whole milliseconds and six when they
    // are not: 123000000 gives .123, and 123456000 gives .123456.
    EXPECT_EQ(selected.metadata().at("Created"), "2024-03-05 04:07:09.123Z");
    EXPECT_EQ(documents::trim::trimSelection(micro).metadata().at("Created"), "2024-03-05 04:07:09.123456Z");
    // A document without a date still has a Created entry, with empty text.
    EXPECT_EQ(documents::trim::trimSelection(bare).metadata().at("Created"), "");
}

TEST(TrimSearchStateTest, QueryCarriesTheTextsAlwaysAndOnlySetDates)
{
    auto calls = std::make_shared<TrimCalls>();
    TrimSearchState state(fakeTrim(calls));
    state.setDateFrom(QDate(2024, 1, 2));
    state.setDateTo(QDate(2024, 2, 3));
    // Passing nullopt takes back the date set two lines earlier, so the query must leave that
    // field out and carry just the end date.
    state.setDateFrom(std::nullopt);
    testing_support::runTask(state.search());
    ASSERT_EQ(calls->searched.size(), 1u);
    const auto &query = calls->searched[0];
    EXPECT_TRUE(query.has_recordnumber() && query.has_titleword() && query.has_recordtype());
    EXPECT_FALSE(query.has_dateregisteredfrom());
    EXPECT_TRUE(query.has_dateregisteredto());
}

TEST(TrimSearchStateTest, RecordTypesOnlyFromNewServersAndSilently)
{
    auto calls = std::make_shared<TrimCalls>();
    calls->newServer = false;
    TrimSearchState old(fakeTrim(calls));
    testing_support::runTask(old.loadRecordTypes());
    // The state has to ask offersRecordTypes before it calls getRecordTypes; the zero count proves
    // that the request was never made.
    EXPECT_EQ(calls->recordTypeCalls, 0);
    EXPECT_FALSE(old.recordTypeIsDropDown());

    calls->newServer = true;
    miravolt_api::RecordTypesResponse types;
    types.add_recordtypes("Document");
    calls->recordTypes = meta::Result<miravolt_api::RecordTypesResponse>::success(types);
    // Each case gets a fresh state, so a list loaded in one cannot hide a failure in another.
    TrimSearchState loaded(fakeTrim(calls));
    testing_support::runTask(loaded.loadRecordTypes());
    EXPECT_TRUE(loaded.recordTypeIsDropDown());
    EXPECT_FALSE(loaded.loadingRecordTypes());

    calls->recordTypes = meta::Result<miravolt_api::RecordTypesResponse>(failure("no types"));
    TrimSearchState failed(fakeTrim(calls));
    testing_support::runTask(failed.loadRecordTypes());
    // After a failed load the record type is not a drop-down, and the failure is not posted.
    EXPECT_FALSE(failed.recordTypeIsDropDown());
    EXPECT_TRUE(calls->posted.empty());
}

TEST(TrimSearchStateTest, SearchFailureKeepsResultsAndSuccessFoldsTheFields)
{
    auto calls = std::make_shared<TrimCalls>();
    TrimSearchState state(fakeTrim(calls));
    EXPECT_TRUE(state.showsNoRecords());
    miravolt_api::TrimDocumentsResponse response;
    *response.add_trimdocuments() = trimDocument("A", "One", "T", "", kMarch5);
    *response.add_trimdocuments() = trimDocument("B", "Two", "T", "", kMarch5 + 10);
    calls->found = meta::Result<miravolt_api::TrimDocumentsResponse>::success(response);
    testing_support::runTask(state.search());
    // A successful search folds the search fields away and leaves the documents open.
    EXPECT_TRUE(state.searchFieldsCollapsed());
    EXPECT_FALSE(state.documentsCollapsed());
    ASSERT_EQ(state.results()->size(), 2u);
    state.selectRow(1);
    EXPECT_TRUE(state.isRowSelected(1));
    EXPECT_FALSE(state.isRowSelected(0));

    for (const auto &[message, shown] :
         std::vector<std::pair<std::string, std::string>>{{"TRIM offline", "TRIM offline"}, {"", "Search failed"}}) {
        // The recorder is emptied in each round so that the comparison sees exactly the one error
        // of that search.
        calls->posted.clear();
        calls->found = meta::Result<miravolt_api::TrimDocumentsResponse>(failure(message));
        testing_support::runTask(state.search());
        EXPECT_EQ(calls->posted, std::vector<std::string>{"ErrStatusCode.invalid_argument: " + shown});
        // The two rows from the earlier success must survive a failed search.
        EXPECT_EQ(state.results()->size(), 2u);
        EXPECT_FALSE(state.searching());
    }

    // A new search whose results no longer hold the selected record clears the selection.
    miravolt_api::TrimDocumentsResponse other;
    *other.add_trimdocuments() = trimDocument("C", "Three", "", "", std::nullopt);
    calls->found = meta::Result<miravolt_api::TrimDocumentsResponse>::success(other);
    testing_support::runTask(state.search());
    EXPECT_FALSE(state.canSelect());
    state.selectRow(0);
    // Selecting the same row twice keeps it selected, so selectRow is not a toggle. A row of -1
    // clears the selection.
    state.selectRow(0);
    EXPECT_TRUE(state.canSelect());
    state.selectRow(-1);
    EXPECT_FALSE(state.canSelect());
}

TEST(TrimSearchStateTest, SortingByHeadingsKeepsTheSelectionOnItsRecord)
{
    auto calls = std::make_shared<TrimCalls>();
    miravolt_api::TrimDocumentsResponse response;
    *response.add_trimdocuments() = trimDocument("R2", "b", "Doc", "Longer", kMarch5, 0, 2);
    *response.add_trimdocuments() = trimDocument("R1", "a", "Zed", "", std::nullopt, 0, 30);
    *response.add_trimdocuments() = trimDocument("R3", "c", "", "A", kMarch5 + 100, 0, -5);
    calls->found = meta::Result<miravolt_api::TrimDocumentsResponse>::success(response);
    TrimSearchState state(fakeTrim(calls));
    testing_support::runTask(state.search());
    // The rows are still in the order of the answer here, so row 0 is R2.
    state.selectRow(0);
    const auto order = [&] {
        std::string numbers;
        // The results are read anew at each call, so the helper reports the order after the latest
        // sort.
        for (const TrimDocument &d : *state.results())
            numbers += d.recordnumber() + " ";
        return numbers;
    };
    // The table starts on "Type" with the flag set, so its first tap puts the smallest first;
    // "Type" sorts by its shown text: "A" < "Doc - Longer" < "Zed".
    state.sortBy(0);
    EXPECT_EQ(order(), "R3 R2 R1 ");
    EXPECT_FALSE(state.sortLargestFirst());
    // A tap on another heading starts with the largest first: R3 is 100 seconds later than R2, and
    // R1, which has no date, counts as the smallest. A second tap on the same heading turns the
    // order round.
    state.sortBy(4);
    EXPECT_EQ(order(), "R3 R2 R1 ");
    state.sortBy(4);
    EXPECT_EQ(order(), "R1 R2 R3 ");
    // R2 has moved from row 0 to row 1, and the selection went with the record instead of staying
    // at the row number.
    EXPECT_TRUE(state.isRowSelected(1));
    EXPECT_EQ(state.selection()->link(), QString("trim://trim/R2"));
    state.sortBy(1);
    EXPECT_EQ(order(), "R1 R2 R3 ");
    // Coming back to the type heading counts as a new column, so it starts largest first again and
    // does not resume the earlier direction: "Zed", "Doc - Longer", "A".
    state.sortBy(0);
    EXPECT_EQ(order(), "R1 R2 R3 ");
    EXPECT_TRUE(state.sortLargestFirst());
}

TEST(BarcodeFindTest, ATextOpensTheAssetListAndNothingOpensNothing)
{
    std::vector<std::pair<QString, query::ContextQuery>> shown;
    std::optional<QString> scanned;
    documents::BarcodeFind find;
    // Both fakes capture locals by reference, so one BarcodeFind serves every scan below and
    // returns whatever scanned holds at that time.
    find.scan = [&](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return scanned; };
    find.showList = [&](QWidget *, QString title, query::ContextQuery query) -> QCoro::Task<void> {
        shown.emplace_back(title, query);
        co_return;
    };
    // No value at all and an empty text are separate results of a scan, and neither may open the
    // list.
    for (const std::optional<QString> &nothing : {std::optional<QString>(), std::optional<QString>(QString())}) {
        scanned = nothing;
        testing_support::runTask(documents::scanAndFind(nullptr, find));
    }
    EXPECT_TRUE(shown.empty());

    scanned = QStringLiteral("12345");
    testing_support::runTask(documents::scanAndFind(nullptr, find));
    ASSERT_EQ(shown.size(), 1u);
    // The title and the value key of the query are the same text.
    EXPECT_EQ(shown[0].first, "Barcode = 12345");
    const query::ContextQuery &query = shown[0].second;
    EXPECT_EQ(query.valueKey(), std::optional<std::string>("Barcode = 12345"));
    EXPECT_EQ(query.objectTypeForContext(), miravolt_api::ObjectType_Asset);
    const auto fields = query.fields();
    // The optional and its size are checked with ASSERT because the next lines read the first
    // element.
    ASSERT_TRUE(fields && fields->size() == 1u);
    EXPECT_EQ((*fields)[0].fieldname(), "v_Assets.Barcode");
    EXPECT_EQ((*fields)[0].compareoperator(), miravolt_api::CompareOperator_EqualTo);
    // The barcode is compared as a string and for equality, so it is not turned into a number.
    EXPECT_EQ((*fields)[0].value().stringvalue(), "12345");
}

} // namespace
