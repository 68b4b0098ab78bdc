// The submitters with work of their own (assets on newer servers, the e-mail of requests and
// actions, map views, log books, the e-mail-merge editor) and the creation of new assets,
// asset inspections, defects, actions and requests from their stash entries.
#include "record/change_set_submission.h"
#include "record/controller_seams.h"
#include "record/object_record_service.h"
#include "wire/json_text.h"

#include "meta/log/console.h"
#include "meta/records/record_error_sender.h"
#include "meta/settings/settings_service.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"
#include "meta/values/boolean_value.h"
#include "meta/values/integer_value.h"
#include "support/run_task.h"
#include "wire/forms/numbered_json.h"

#include "fake_offline_data.h"
#include "record_builders.h"
#include "record_test_support.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/asset_inspection.pb.h"
#include "miravolt_software/api_v4/defect.pb.h"
#include "miravolt_software/api_v4/email_templates.pb.h"
#include "miravolt_software/api_v4/logbook.pb.h"
#include "miravolt_software/api_v4/map_view.pb.h"
#include "miravolt_software/api_v4/requests.pb.h"

#include <gtest/gtest.h>

namespace {

using miravolt_api::ObjectKey;
using miravolt_api::ObjectType;
using record::ObjectRecordService;
using record_testing::integer;
using record_testing::keyValue;
using record_testing::text;
using testing_support::runTask;

meta::ValuePtr flag(bool value)
{
    return std::make_shared<const meta::BooleanValue>(value);
}

// A record of `key` (under `parent`) holding `stored`, with `changes` pending.
meta::Record recordOf(const ObjectKey &key, meta::RecordFieldMap stored, const meta::ChangeMap &changes,
                      std::optional<ObjectKey> parent = std::nullopt)
{
    // The stored values go in first and `updated` puts the changes on top, so both sides stay
    // apart. A submitter can then fill the original of a change set from `stored` and its updated
    // part from `changes`. The revision is left empty.
    const meta::RecordKey recordKey(meta::RecordType::Object, key, std::nullopt, parent);
    return meta::Record(recordKey, std::make_shared<const meta::RecordValue>(std::move(stored), recordKey.storageKey()),
                        meta::Revision())
        .updated(changes);
}

// A screen that records what it is asked and presses `press` in every dialog.
class RecordingScreen final : public record::UiContext {
public:
    // Keeps the order of the calls, which the log book test relies on when it expects the action
    // before the log book. A call with `replace` set fails the test.
    void showObject(const std::string &title, const meta::RecordKey &key, bool replace) override
    {
        shown.emplace_back(title, key.objectKey().int32value());
        EXPECT_FALSE(replace);
    }
    QCoro::Task<void> displayOptions(std::string message, std::vector<DialogAction> actions, bool) override
    {
        questions.push_back(message);
        // The chosen action is called before the coroutine returns, so the submitter has the
        // user's answer when it goes on. A button may come with an empty action, which must not be
        // called. Names are collected whichever button is pressed.
        for (const auto &[name, action] : actions) {
            buttons.push_back(name);
            if (name == press && action)
                action();
        }
        co_return;
    }

    // A name that no dialog offers presses nothing.
    std::string press = "Ok";
    std::vector<std::string> questions;
    std::vector<std::string> buttons;
    std::vector<std::pair<std::string, int>> shown;
};

class ObjectSubmittersTest : public record_testing::RecordServiceTest {
protected:
    // Both senders are process-wide hooks, and the lambdas write into this fixture through `this`.
    // Calls that would reach the user or send mail end up in `errors` and `emails` instead.
    ObjectSubmittersTest()
    {
        m_previousSender = meta::setRecordErrorSender(
            [this](const meta::RecordKey &, const meta::FailurePtr &e) { errors.push_back(e->toString()); });
        record::installEmailSender([this](const ObjectKey &key, record::UiContext *) { emails.push_back(key.int32value()); });
    }
    ~ObjectSubmittersTest() override
    {
        // The hooks refer to this object, so they are taken out before its members are destroyed:
        // the e-mail sender is emptied, the error sender gets back the one the constructor
        // replaced.
        record::installEmailSender({});
        meta::setRecordErrorSender(std::move(m_previousSender));
    }

    // Sets up the server's answer and has to come before the submission that uses it. With id 0
    // the answer names no object. The key is of type Request even when an action is submitted,
    // which is enough because the e-mail hook records the number alone.
    void accept(int id = 0)
    {
        miravolt_api::ChangeSetResult accepted;
        accepted.set_accepted(true);
        if (id)
            *accepted.mutable_objectkey() = meta::objectKeyFor(ObjectType::ObjectType_Request, {.id = id});
        reply(accepted);
    }
    // Creation calls answer a bare number instead of a ChangeSetResult. The submitter has to build
    // the result from it, and the tests check the key type it fills in.
    void created(int id)
    {
        google::protobuf::Int32Value value;
        value.set_value(id);
        reply(value);
    }
    // The organisation's "AutoSend" system setting, as the settings cache holds it.
    static void setAutoSend(bool on)
    {
        // Replaces the whole cached state, so a second call cannot leave two AutoSend entries with
        // different values. The setting is text, "true" or "false", not a bool.
        meta::SettingsService::futureValue({}).replaceState([on](std::optional<meta::SettingsState>) {
            meta::SettingsState state;
            miravolt_api::SystemSetting entry;
            entry.set_key("AutoSend");
            entry.set_value(on ? "true" : "false");
            state.settings.push_back(entry);
            return std::optional<meta::SettingsState>(std::move(state));
        });
    }

    // A new object's stash entry naming its parent and creating command.
    void stash(const ObjectKey &key, const ObjectKey &parent, std::string command)
    {
        // The entry is found by the new object's key. A second call for that key replaces the
        // first, which lets a test switch one object to another command.
        offlineCopy.stashEntries.insert_or_assign(
            meta::objectKeyString(key),
            store::StashEntryInfo{meta::RecordKey(meta::RecordType::Object, key, std::nullopt, parent, std::move(command))});
    }

    meta::ScopedSettingsStore settings{preferences};
    record_testing::FakeOfflineData offlineCopy;
    RecordingScreen screen;
    std::vector<std::string> errors;
    std::vector<int> emails;
    meta::ConsoleCapture console;

private:
    meta::RecordErrorSender m_previousSender;
};

TEST_F(ObjectSubmittersTest, NewerServersSetTheValuationFieldsOfAssetsThemselves)
{
    const auto asset = meta::objectKeyFor(ObjectType::ObjectType_Asset, {.id = 3});
    const meta::RecordFieldMap stored{{"AssetDescription", text("Pump")}, {"StandLife", integer(20)}};
    struct Case {
        std::string version;
        meta::ChangeMap changes;
        std::vector<std::string> sent;
    };
    // The boundary lies between 4.3.6 and 4.3.7. On 4.3.7 StandLife is left out of the list of
    // changed fields, so the first case lists AssetDescription alone and the second lists nothing.
    // On 4.3.6 it is listed like another field.
    const std::vector<Case> cases{
        {"4.3.7",
         {{"AssetDescription", meta::makeUpdate(text("Pump 2"))}, {"StandLife", meta::makeUpdate(integer(25))}},
         {"AssetDescription"}},
        {"4.3.7", {{"StandLife", meta::makeUpdate(integer(25))}}, {}},
        {"4.3.6", {{"StandLife", meta::makeUpdate(integer(25))}}, {"StandLife"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version + " sending " + std::to_string(c.sent.size()));
        connect(c.version);
        accept();
        // Recorded calls add up over the cases, so the count before the submission is the index of
        // its call.
        const std::size_t at = calls().calls().size();
        const record::ChangeSetAnswer answer = runTask(ObjectRecordService::submitObjectTypeAssetData(asset, recordOf(asset, stored, c.changes)));
        ASSERT_TRUE(answer.isSuccess()) << answer.error()->toString();
        ASSERT_EQ(calls().calls().size(), at + 1) << "an empty Changes is still sent";
        const auto set = request<miravolt_api::AssetRecordChangeSet>(at);
        EXPECT_EQ(std::vector<std::string>(set.changes().begin(), set.changes().end()), c.sent);
        EXPECT_EQ(set.updated().standlife().value(), 25) << "the value still travels";
        EXPECT_EQ(set.original().standlife().value(), 20);
    }
}

TEST_F(ObjectSubmittersTest, RequestsAndActionsSendTheEmailFlagAndTheEmailByTheirRules)
{
    struct Case {
        std::string name;
        ObjectType type;
        std::string version;
        bool autoSend;
        bool unitChanged;
        // Empty means that the field is absent from the message, which is not the same as a false
        // that was sent.
        std::optional<bool> flagSent;
        bool emailed;
        bool keyWithId = true;
    };
    // Two decisions are checked per row. The flag goes out if the unit changed and the version is
    // not below 4.1.21, with AutoSend on or off. The client's own mail for a request also needs
    // 4.1.22 and AutoSend off, so on 4.1.21 the flag is true and no mail follows. For an action
    // the key must hold an id.
    const std::vector<Case> cases{
        {"request, no AutoSend", ObjectType::ObjectType_Request, "4.1.22", false, true, true, true},
        {"request, AutoSend on", ObjectType::ObjectType_Request, "4.1.22", true, true, true, false},
        {"request on 4.1.21", ObjectType::ObjectType_Request, "4.1.21", false, true, true, false},
        {"request on 4.1.20", ObjectType::ObjectType_Request, "4.1.20", false, true, std::nullopt, false},
        {"request, same unit", ObjectType::ObjectType_Request, "4.1.22", false, false, std::nullopt, false},
        {"action", ObjectType::ObjectType_Action, "4.3.0", false, true, true, true},
        {"action named by text", ObjectType::ObjectType_Action, "4.3.0", false, true, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        connect(c.version);
        // The setting and the connection outlive a case, so each case sets both again, also where
        // AutoSend is off.
        setAutoSend(c.autoSend);
        emails.clear();
        const ObjectKey key = c.keyWithId ? meta::objectKeyFor(c.type, {.id = 1})
                                          : meta::objectKeyFor(c.type, {.stringValue = std::string("A-1")});
        // The wish for a mail is pending in each case, so where no flag goes out it is the unit or
        // the version that held it back.
        meta::ChangeMap changes{{"sendEmail", meta::makeUpdate(flag(true))}};
        if (c.unitChanged)
            changes.set("OrganisationUnitID", meta::makeUpdate(integer(2)));
        else
            changes.set("Detail", meta::makeUpdate(text("b")));
        const meta::Record record =
            recordOf(key, {{"OrganisationUnitID", integer(1)}, {"sendEmail", flag(false)}, {"Detail", text("a")}}, changes);
        // The answer names 7, while the submitted key has id 1 or a text. An expected mail for 7
        // therefore shows that the id comes from the answer. The text row gets the same 7 and
        // still expects no mail, so there the submitted key decides.
        accept(7);
        const std::size_t at = calls().calls().size();
        // Both functions have the same signature, so one pointer serves for either. Default
        // arguments do not apply to a call through a pointer, so the screen is passed in full view
        // below.
        const auto submit = c.type == ObjectType::ObjectType_Request ? &ObjectRecordService::submitObjectTypeRequestData
                                                                      : &ObjectRecordService::submitObjectTypeActionData;
        const record::ChangeSetAnswer answer = runTask(submit(key, record, &screen));
        ASSERT_TRUE(answer.isSuccess()) << answer.error()->toString();
        // Taken as raw bytes because the message type to parse them with depends on the case.
        const QByteArray &bytes = calls().calls().at(at).requests.at(0);
        std::optional<bool> flagSent;
        if (c.type == ObjectType::ObjectType_Request) {
            miravolt_api::RequestRecordChangeSet set;
            set.ParseFromArray(bytes.constData(), int(bytes.size()));
            if (set.has_sendemail())
                flagSent = set.sendemail();
            EXPECT_EQ(set.has_requestobjectkey(), false) << "named by its id before 4.3.0";
        } else {
            miravolt_api::ActionRecordChangeSet set;
            set.ParseFromArray(bytes.constData(), int(bytes.size()));
            if (set.has_sendemail())
                flagSent = set.sendemail();
            // The action cases run on 4.3.0, where the object key itself is sent instead of a
            // number.
            EXPECT_TRUE(set.has_actionobjectkey());
        }
        EXPECT_EQ(flagSent, c.flagSent);
        EXPECT_EQ(emails, c.emailed ? std::vector<int>{7} : std::vector<int>{});
    }
}

TEST_F(ObjectSubmittersTest, MapViewsCarryTheUserAndNewOnesAreCreatedWithTheChangeSet)
{
    connect("4.4.3", "planner");
    // A key made without an id stands for an object the server does not have yet. That is what
    // leads to CreateMapView here and to UpdateMapView for id 7 below.
    const auto fresh = meta::objectKeyFor(ObjectType::ObjectType_MapView);
    created(15);
    const record::ChangeSetAnswer answer = runTask(ObjectRecordService::submitMapviewData(
        fresh, recordOf(fresh, {{"Name", text("")}}, {{"Name", meta::makeUpdate(text("Network"))}})));
    ASSERT_TRUE(answer.isSuccess()) << answer.error()->toString();
    EXPECT_EQ(paths().back(), "/miravolt_api.MapViewService/CreateMapView");
    const auto set = request<miravolt_api::MapViewRecordChangeSet>(0);
    // A new map view has no number to send, so the field stays at 0. The user name in the next
    // check is the one given to connect().
    EXPECT_EQ(set.mapviewid(), 0);
    EXPECT_EQ(set.usr(), "planner");
    EXPECT_EQ(set.updated().name(), "Network");
    // The server answered just 15; the object type and the accepted flag checked next are added by
    // the submitter.
    EXPECT_EQ(answer.value()->objectkey().int32value(), 15);
    EXPECT_EQ(answer.value()->objectkey().objecttype(), ObjectType::ObjectType_MapView);
    EXPECT_TRUE(answer.value()->accepted());

    connect("4.4.3", "", false);
    const auto existing = meta::objectKeyFor(ObjectType::ObjectType_MapView, {.id = 7});
    accept();
    ASSERT_TRUE(runTask(ObjectRecordService::submitMapviewData(
                            existing, recordOf(existing, {{"Name", text("a")}}, {{"Name", meta::makeUpdate(text("b"))}})))
                    .isSuccess());
    EXPECT_EQ(paths().back(), "/miravolt_api.MapViewService/UpdateMapView");
    // Index 1, because the recorded calls go on counting across the second connect().
    EXPECT_EQ(request<miravolt_api::MapViewRecordChangeSet>(1).mapviewid(), 7);
}

TEST_F(ObjectSubmittersTest, ALogBookOffersToCreateTheActionsThatFellDue)
{
    const auto logBook = meta::objectKeyFor(ObjectType::ObjectType_LogBook, {.id = 1});
    const auto asset = meta::objectKeyFor(ObjectType::ObjectType_Asset, {.id = 3});
    const meta::Record record = recordOf(logBook, {{"AssetObjectKey", keyValue(asset)}, {"LogDescription", text("a")}},
                                         {{"LogDescription", meta::makeUpdate(text("b"))}});
    // Sets up the answer to the update. The due count travels beside the ordinary change set
    // result and decides whether the user is asked at all.
    auto updated = [&](int due) {
        miravolt_api::UpdateLogBookRecordResult result;
        result.set_pendingactioncount(due);
        result.mutable_changesetresult()->set_accepted(true);
        *result.mutable_changesetresult()->mutable_objectkey() = logBook;
        reply(result);
    };
    struct Case {
        int due;
        std::string press;
        std::optional<std::string> question;
        bool createFails = false;
    };
    // The first sentence of the question has a singular and a plural form, the second is the same
    // for both. With 0 due nothing is asked. In the last case the user agrees and the server
    // refuses, which must not turn the saved log book into a failure.
    const std::vector<Case> cases{
        {1, "Ok", "There is an Action due to be created.\nDo you want to create it now?"},
        {2, "Cancel", "There are Actions due to be created.\nDo you want to create it now?"},
        {0, "Ok", std::nullopt},
        {1, "Ok", "There is an Action due to be created.\nDo you want to create it now?", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.due) + " due, " + c.press + (c.createFails ? ", creation fails" : ""));
        screen.questions.clear();
        screen.buttons.clear();
        screen.shown.clear();
        screen.press = c.press;
        errors.clear();
        const std::size_t at = calls().calls().size();
        updated(c.due);
        // A second answer is set up just where a second call will follow: something is due and Ok
        // is pressed. It has to be in place before the task runs, because one task makes both
        // calls.
        if (c.due == 0 || c.press != "Ok") {
            // Nothing more is asked of the server.
        } else if (c.createFails) {
            fail(api::StatusCode::FailedPrecondition, QStringLiteral("no standard action"));
        } else {
            miravolt_api::ChangeSetResult action;
            *action.mutable_objectkey() = meta::objectKeyFor(ObjectType::ObjectType_Action, {.id = 41});
            action.set_objectname("Pump service");
            reply(action);
        }
        const record::ChangeSetAnswer answer = runTask(ObjectRecordService::submitObjectTypeLogBookData(logBook, record, &screen));
        ASSERT_TRUE(answer.isSuccess()) << answer.error()->toString();
        EXPECT_EQ(answer.value()->objectkey().int32value(), 1) << "the update's answer";
        const auto set = request<miravolt_api::LogBookRecordChangeSet>(at);
        EXPECT_EQ(paths().at(at), "/miravolt_api.LogBookService/UpdateLogBookRecord");
        EXPECT_EQ(set.logbookobjectkey().int32value(), 1);
        EXPECT_EQ(set.original().assetobjectkey().int32value(), 3);
        EXPECT_EQ(screen.questions, c.question ? std::vector<std::string>{*c.question} : std::vector<std::string>{});
        // True for the failing creation too: its request goes out and is counted, even though no
        // action comes of it.
        const bool creates = c.question && c.press == "Ok";
        ASSERT_EQ(calls().calls().size(), at + (creates ? 2 : 1));
        std::vector<std::pair<std::string, int>> shown;
        if (creates) {
            EXPECT_EQ(screen.buttons, (std::vector<std::string>{"Ok", "Cancel"}));
            EXPECT_EQ(request<miravolt_api::CreateLogBookActionCommand>(at + 1).logbookobjectkey().int32value(), 1);
            if (c.createFails) {
                // The log book is saved by now and the submission answers success, so the failed
                // creation is reported through the error sender.
                EXPECT_EQ(errors.size(), 1u);
            } else {
                EXPECT_TRUE(console.contains("Result : 41"));
                // The new action is opened before the log book, under the name found in the
                // server's answer.
                shown.emplace_back("Pump service", 41);
            }
        }
        // The log book is shown last in each case, with an empty title, also when the user
        // declined or nothing was due.
        shown.emplace_back("", 1);
        EXPECT_EQ(screen.shown, shown);
    }

    // A log book without its asset is not sent.
    const std::size_t before = calls().calls().size();
    // An update needs the asset in its change set even when the asset did not change, as the
    // original checked above shows. The missing value stops the submission before a call is made.
    const record::ChangeSetAnswer unset = runTask(ObjectRecordService::submitObjectTypeLogBookData(
        logBook, recordOf(logBook, {{"LogDescription", text("a")}}, {{"LogDescription", meta::makeUpdate(text("b"))}}), &screen));
    ASSERT_TRUE(unset.isFailure());
    EXPECT_NE(unset.error()->toString().find("AssetObjectKey is not set"), std::string::npos);
    EXPECT_EQ(calls().calls().size(), before);
}

TEST_F(ObjectSubmittersTest, TheEmailMergeEditorSavesTheTemplatesThatChanged)
{
    const auto editor = meta::objectKeyFor(ObjectType::ObjectType_EmailMergeEditor, {.id = 1});
    // Six fields make three templates: the part before the dot ties a subject to its text. A
    // change to either half marks its template for sending.
    const meta::RecordFieldMap stored{{"actions.subject", text("A")}, {"actions.text", text("a")},
                                      {"wo.subject", text("Work order")}, {"wo.text", text("old")},
                                      {"requests.subject", text("R")}, {"requests.text", text("r")}};
    reply(google::protobuf::Empty());
    const record::ChangeSetAnswer one = runTask(ObjectRecordService::submitEmailMergeData(
        editor, recordOf(editor, stored, {{"wo.text", meta::makeUpdate(text("new"))}})));
    ASSERT_TRUE(one.isSuccess()) << one.error()->toString();
    ASSERT_EQ(paths(), std::vector<std::string>{"/miravolt_api.MailMergeTextService/SaveEmailTemplate"});
    const auto command = request<miravolt_api::SaveEmailTemplateCommand>(0);
    EXPECT_EQ(command.context(), "WO");
    // The subject did not change and is filled in from the stored value, since the command carries
    // both halves. Leaving it out would send an empty subject along with the new text.
    EXPECT_EQ(command.subject(), "Work order");
    EXPECT_EQ(command.text(), "new");
    // Protobuf messages have no operator==, so the serialized bytes are compared.
    EXPECT_EQ(one.value()->objectkey().SerializeAsString(), editor.SerializeAsString());

    // Without changes nothing is sent; the first failure ends the loop.
    const record::ChangeSetAnswer none = runTask(ObjectRecordService::submitEmailMergeData(editor, recordOf(editor, stored, {})));
    ASSERT_TRUE(none.isSuccess());
    // No call was made, so this accepted result is made by the client, with the key it was given.
    EXPECT_TRUE(none.value()->accepted());
    EXPECT_EQ(none.value()->objectkey().SerializeAsString(), editor.SerializeAsString());
    fail(api::StatusCode::PermissionDenied, QStringLiteral("templates are locked"));
    // Two templates changed and one failure is set up. The actions template goes first and takes
    // it; with the single call from the start of the test this makes the 2 paths expected below.
    const record::ChangeSetAnswer failed = runTask(ObjectRecordService::submitEmailMergeData(
        editor, recordOf(editor, stored,
                         {{"actions.text", meta::makeUpdate(text("x"))}, {"requests.subject", meta::makeUpdate(text("y"))}})));
    ASSERT_TRUE(failed.isFailure());
    EXPECT_EQ(paths().size(), 2u) << "the requests template is not tried after the failure";
}

TEST_F(ObjectSubmittersTest, NewObjectsWithoutAStashEntryOrParentAreNotSent)
{
    using Submit = QCoro::Task<record::ChangeSetAnswer> (*)(ObjectKey, meta::Record);
    // The action submitter has a screen as a further parameter, so its address does not fit
    // Submit; the lambda leaves that parameter at its default. It captures nothing, which is what
    // allows the + below to turn it into a function pointer.
    auto actionSubmitter = [](ObjectKey k, meta::Record r) { return ObjectRecordService::submitObjectTypeActionData(k, r); };
    const std::vector<std::pair<ObjectType, Submit>> rows{
        {ObjectType::ObjectType_Asset, &ObjectRecordService::submitObjectTypeAssetData},
        {ObjectType::ObjectType_Action, +actionSubmitter},
        {ObjectType::ObjectType_Defect, &ObjectRecordService::submitObjectTypeDefectData},
        {ObjectType::ObjectType_AssetInspection, &ObjectRecordService::submitAssetInspectionData},
    };
    // The order matters: the first round needs an empty stash, and the second leaves entries
    // behind. An entry without a parent is refused with the same message as no entry, as it does
    // not say where to create the object.
    for (const bool entryWithoutParent : {false, true}) {
        for (const auto &[type, submit] : rows) {
            SCOPED_TRACE(miravolt_api::ObjectType_Name(type) + (entryWithoutParent ? " (entry without parent)" : ""));
            const ObjectKey fresh = meta::objectKeyFor(type);
            if (entryWithoutParent) {
                offlineCopy.stashEntries.insert_or_assign(
                    meta::objectKeyString(fresh), store::StashEntryInfo{meta::RecordKey(meta::RecordType::Object, fresh)});
            }
            // One record serves the four types, so it also holds values such as StdActionID and
            // AssetDescription. This way the failure comes from the stash and not from a value
            // that is not set.
            const record::ChangeSetAnswer answer = runTask(submit(
                fresh, recordOf(fresh, {{"Description", text("")}, {"StdActionID", integer(1)}, {"AssetDescription", text("x")}},
                                {{"Description", meta::makeUpdate(text("New"))}})));
            ASSERT_TRUE(answer.isFailure());
            EXPECT_NE(answer.error()->toString().find("Record not found in the local db"), std::string::npos)
                << answer.error()->toString();
        }
    }
    EXPECT_TRUE(calls().calls().empty());
}

TEST_F(ObjectSubmittersTest, NewDefectsAreCreatedByTheirCommandFromTheCacheOrUnderTheParent)
{
    const auto fresh = meta::objectKeyFor(ObjectType::ObjectType_Defect);
    const auto asset4 = meta::objectKeyFor(ObjectType::ObjectType_Asset, {.id = 4});
    // The parent and the creating command are known from this entry alone; the record's own key is
    // built without a parent.
    stash(fresh, asset4, "new_defect_for_asset");
    const meta::Record record =
        recordOf(fresh, {{"DefectDescription", text("")}}, {{"DefectDescription", meta::makeUpdate(text("Cracked"))}});

    // Without a cached command: under the parent, with the default standard action.
    created(21);
    record::ChangeSetAnswer answer = runTask(ObjectRecordService::submitObjectTypeDefectData(fresh, record));
    ASSERT_TRUE(answer.isSuccess()) << answer.error()->toString();
    EXPECT_EQ(paths().back(), "/miravolt_api.AssetService/CreateDefectForAsset");
    auto command = request<miravolt_api::CreateDefectForAssetCommand>(0);
    EXPECT_EQ(command.assetobjectkey().int32value(), 4);
    EXPECT_TRUE(command.createdefaultstandardaction());
    // The field is present with the value 0. Presence needs its own check, because value() would
    // answer 0 for an absent field as well.
    EXPECT_TRUE(command.has_stddefectid());
    EXPECT_EQ(command.stddefectid().value(), 0);
    EXPECT_EQ(command.changeset().updated().defectdescription(), "Cracked");
    EXPECT_EQ(answer.value()->objectkey().int32value(), 21);
    EXPECT_EQ(answer.value()->objectkey().objecttype(), ObjectType::ObjectType_Defect);
    EXPECT_FALSE(answer.value()->has_parentobjectkey());

    // The cached command, with the form's change set in place of its own.
    miravolt_api::CreateDefectForAssetCommand cached;
    // Differs from the command built above where the checks can see it: the asset is given by
    // number, the standard defect is 6, no default standard action is asked for, and the change
    // set lists "Stale".
    cached.set_assetid(4);
    cached.mutable_stddefectid()->set_value(6);
    cached.mutable_changeset()->add_changes("Stale");
    // The cache is searched by the creating command followed by the parent, here Asset(4). The
    // command is stored as numbered JSON, so it has to survive the way there and back.
    offlineCopy.cachedCommands["new_defect_for_asset Asset(4)"] = wire::parseJsonText(wire::toNumberedJson(cached));
    created(22);
    answer = runTask(ObjectRecordService::submitObjectTypeDefectData(fresh, record));
    ASSERT_TRUE(answer.isSuccess()) << answer.error()->toString();
    command = request<miravolt_api::CreateDefectForAssetCommand>(1);
    EXPECT_EQ(command.assetid(), 4);
    EXPECT_EQ(command.stddefectid().value(), 6);
    // A cached command is taken as it stands, so the default standard action of the built command
    // is not added to it.
    EXPECT_FALSE(command.createdefaultstandardaction());
    // The change set is replaced, not merged: a merge would list "Stale" beside DefectDescription.
    EXPECT_EQ(std::vector<std::string>(command.changeset().changes().begin(), command.changeset().changes().end()),
              std::vector<std::string>{"DefectDescription"});

    // A command the client does not know.
    stash(fresh, asset4, "new_defect_for_pipe");
    // An unknown command fails within the client, so no answer is set up for it and the count
    // stays at the 2 creations above.
    answer = runTask(ObjectRecordService::submitObjectTypeDefectData(fresh, record));
    ASSERT_TRUE(answer.isFailure());
    EXPECT_NE(answer.error()->toString().find("submitPrimaryFormRecord for Defect("), std::string::npos);
    EXPECT_EQ(calls().calls().size(), 2u);

    // A refused creation keeps its status.
    stash(fresh, asset4, "new_defect_for_asset");
    // The cached command is still in place, so this creation goes by it. The server's refusal has
    // to come through with its own text and must not look like a cancelled task.
    fail(api::StatusCode::PermissionDenied, QStringLiteral("no defects here"));
    answer = runTask(ObjectRecordService::submitObjectTypeDefectData(fresh, record));
    ASSERT_TRUE(answer.isFailure());
    EXPECT_EQ(answer.error()->toString().find("cancelled"), std::string::npos) << answer.error()->toString();
    EXPECT_NE(answer.error()->toString().find("no defects here"), std::string::npos);
}

TEST_F(ObjectSubmittersTest, NewActionsAreCreatedByTheCommandTheirStashEntryNames)
{
    const auto fresh = meta::objectKeyFor(ObjectType::ObjectType_Action);
    const auto request1 = meta::objectKeyFor(ObjectType::ObjectType_Request, {.id = 1});
    // StdActionID is stored but has no pending change. The creating command needs it all the same,
    // so it is read from the record's values, not from the list of changes.
    const meta::Record record = recordOf(fresh, {{"ActionDescription", text("")}, {"StdActionID", integer(3)}},
                                         {{"ActionDescription", meta::makeUpdate(text("Flush main"))}});
    stash(fresh, request1, "new_action_for_request");
    created(31);
    const record::ChangeSetAnswer answer = runTask(ObjectRecordService::submitObjectTypeActionData(fresh, record));
    ASSERT_TRUE(answer.isSuccess()) << answer.error()->toString();
    // The command named in the stash entry picks the call: an action for a request is created
    // through the request service.
    EXPECT_EQ(paths().back(), "/miravolt_api.RequestService/CreateRequestAction");
    const auto command = request<miravolt_api::CreateActionForRequestCommand>(0);
    EXPECT_EQ(command.requestobjectkey().int32value(), 1);
    EXPECT_EQ(command.stdactionid().value(), 3);
    EXPECT_EQ(command.changeset().updated().actiondescription().value(), "Flush main");
    EXPECT_EQ(answer.value()->objectkey().int32value(), 31);
    EXPECT_FALSE(answer.value()->has_parentobjectkey());

    stash(fresh, request1, "new_action_for_pipe");
    const record::ChangeSetAnswer unknown = runTask(ObjectRecordService::submitObjectTypeActionData(fresh, record));
    ASSERT_TRUE(unknown.isFailure());
    // The message contains the id text of the new object's key, so the expected text is put
    // together from the key instead of being spelled out.
    EXPECT_NE(unknown.error()->toString().find("submitPrimaryFormRecord for Action(" + *meta::objectKeyIdString(fresh) +
                                               ") is not implemented"),
              std::string::npos)
        << unknown.error()->toString();

    // An action made without a standard action is created without one.
    stash(fresh, request1, "new_action_for_request");
    created(32);
    const record::ChangeSetAnswer unset = runTask(ObjectRecordService::submitObjectTypeActionData(
        fresh, recordOf(fresh, {{"ActionDescription", text("")}}, {{"ActionDescription", meta::makeUpdate(text("x"))}})));
    ASSERT_TRUE(unset.isSuccess()) << unset.error()->toString();
    ASSERT_EQ(calls().calls().size(), 2u);
    // The standard action is absent here, not 0. A new defect differs: without a cached command
    // its standard defect is sent as 0.
    EXPECT_FALSE(request<miravolt_api::CreateActionForRequestCommand>(1).has_stdactionid());
}

TEST_F(ObjectSubmittersTest, NewAssetsAndAssetInspectionsAreCreatedUnderTheirParent)
{
    const auto site = meta::objectKeyFor(ObjectType::ObjectType_Asset, {.id = 2});
    const auto pumpType = meta::objectKeyFor(ObjectType::ObjectType_AssetType, {.id = 3});
    const auto asset = meta::objectKeyFor(ObjectType::ObjectType_Asset);
    stash(asset, site, "new_asset");
    // 4.3.0 gets the parent as an object key, 4.2.9 as a plain number. Exactly one form is filled
    // in: the key with parentid 0, or no key with parentid 2.
    for (const std::string version : {"4.3.0", "4.2.9"}) {
        SCOPED_TRACE(version);
        connect(version);
        created(51);
        const std::size_t at = calls().calls().size();
        const record::ChangeSetAnswer answer = runTask(ObjectRecordService::submitObjectTypeAssetData(
            asset, recordOf(asset, {{"AssetDescription", text("")}, {"TypeID", keyValue(pumpType)}},
                            {{"AssetDescription", meta::makeUpdate(text("Pump 3"))}})));
        ASSERT_TRUE(answer.isSuccess()) << answer.error()->toString();
        EXPECT_EQ(paths().back(), "/miravolt_api.AssetService/CreateAsset");
        const auto command = request<miravolt_api::CreateAssetCommand>(at);
        // The description has a field of its own in the command, besides being listed in the
        // change set.
        EXPECT_EQ(command.assetdescription(), "Pump 3");
        EXPECT_EQ(std::vector<std::string>(command.changeset().changes().begin(), command.changeset().changes().end()),
                  (std::vector<std::string>{"AssetDescription", "TypeID"}))
            << "the type travels though it did not change";
        // TypeID is stored as an object key and sent as its number, 3. Protobuf adds the
        // underscore because typeid is a C++ keyword.
        EXPECT_EQ(command.changeset().updated().typeid_().value(), 3);
        EXPECT_EQ(command.has_parentassetobjectkey(), version == "4.3.0");
        EXPECT_EQ(command.parentid(), version == "4.3.0" ? 0 : 2);
        EXPECT_EQ(answer.value()->objectkey().int32value(), 51);
        EXPECT_FALSE(answer.value()->has_parentobjectkey());
    }

    const auto inspection = meta::objectKeyFor(ObjectType::ObjectType_AssetInspection);
    const auto asset3 = meta::objectKeyFor(ObjectType::ObjectType_Asset, {.id = 3});
    stash(inspection, asset3, "New Asset Inspection");
    // Two ways for a field to name an object: the standard inspection is stored as a key, the
    // asset as a number. The command wants the standard inspection as a number, so the 1 is taken
    // out of the key.
    const meta::RecordFieldMap stored{{"Inspection.Inspector", text("")},
                                      {"StdInspectionID", keyValue(meta::objectKeyFor(ObjectType::ObjectType_StandardInspection, {.id = 1}))},
                                      {"AssetID", integer(3)}};
    for (const std::string version : {"4.3.0", "4.2.9"}) {
        SCOPED_TRACE(version);
        connect(version);
        created(61);
        const std::size_t at = calls().calls().size();
        const record::ChangeSetAnswer answer = runTask(ObjectRecordService::submitAssetInspectionData(
            inspection, recordOf(inspection, stored, {{"Inspection.Inspector", meta::makeUpdate(text("jdoe"))}})));
        ASSERT_TRUE(answer.isSuccess()) << answer.error()->toString();
        EXPECT_EQ(paths().back(), "/miravolt_api.AssetInspectionService/CreateAssetInspection");
        const auto command = request<miravolt_api::CreateAssetInspectionCommand>(at);
        EXPECT_EQ(command.stdassetinspectionid(), 1);
        EXPECT_EQ(command.has_assetobjectkey(), version == "4.3.0");
        // The same split as for assets: on 4.3.0 the key is sent and this number stays 0, on 4.2.9
        // the number 3 is sent without a key.
        EXPECT_EQ(command.assetid(), version == "4.3.0" ? 0 : 3);
        EXPECT_EQ(answer.value()->objectkey().int32value(), 61);
    }

    // A required value the form left unset.
    connect("4.3.0");
    const std::size_t before = calls().calls().size();
    // The stash entry of `asset` is still there, so the failure is due to the record: it holds
    // Location alone, and a new asset needs a description. The count below shows that the server
    // is not asked.
    const record::ChangeSetAnswer unset = runTask(ObjectRecordService::submitObjectTypeAssetData(
        asset, recordOf(asset, {{"Location", text("")}}, {{"Location", meta::makeUpdate(text("Bay"))}})));
    ASSERT_TRUE(unset.isFailure());
    EXPECT_NE(unset.error()->toString().find("AssetDescription is not set"), std::string::npos);
    EXPECT_EQ(calls().calls().size(), before);
}

TEST_F(ObjectSubmittersTest, ANewRequestIsCreatedWithoutAStashEntryAndMailsByTheUpdatesRule)
{
    connect("4.4.3");
    const auto fresh = meta::objectKeyFor(ObjectType::ObjectType_Request);
    created(9);
    // No stash entry is set up, unlike for the other new objects. The submission has to succeed
    // without one, and the read counter below shows that none is looked for.
    const record::ChangeSetAnswer answer = runTask(ObjectRecordService::submitObjectTypeRequestData(
        fresh,
        recordOf(fresh, {{"OrganisationUnitID", integer(1)}, {"sendEmail", flag(false)}},
                 {{"OrganisationUnitID", meta::makeUpdate(integer(2))}, {"sendEmail", meta::makeUpdate(flag(true))}}),
        &screen));
    ASSERT_TRUE(answer.isSuccess()) << answer.error()->toString();
    EXPECT_EQ(paths().back(), "/miravolt_api.RequestService/CreateRequest");
    // The unit goes from 1 to 2 and the flag is pending, so the flag is sent as it would be in an
    // update. In a creation it sits in the change set inside the command.
    EXPECT_TRUE(request<miravolt_api::CreateRequestCommand>(0).changeset().sendemail());
    EXPECT_EQ(offlineCopy.stashReads, 0);
    EXPECT_EQ(answer.value()->objectkey().int32value(), 9);
    // The mail is for 9, the number from the server's answer, as the request had none when it was
    // submitted.
    EXPECT_EQ(emails, std::vector<int>{9});
}

} // namespace
