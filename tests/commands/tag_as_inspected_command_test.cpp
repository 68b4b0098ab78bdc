// Tag as Inspected against the fixture server over a fake command store: who is offered it, the
// tagging it builds, its dialog and form, and what follows the submit online and offline.
#include "command_test_support.h"

#include "commands/command_dependencies.h"
#include "commands/command_for_record_model_page.h"
#include "commands/tag_asset_as_inspected_record_command.h"

#include "api/helpers/info_notification.h"
#include "record/form_items.h"
#include "record/record_form_description.h"
#include "record/tag_as_inspected_result_stream.h"

#include "meta/keys/object_key.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/object_attribute.h"
#include "meta/records/record.h"
#include "meta/settings/session_value.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/date_format.h"
#include "meta/values/integer_value.h"
#include "meta/values/string_value.h"
#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/asset.pb.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

#include <gtest/gtest.h>

namespace tag_as_inspected_command_test {

using namespace command_testing;
using commands::CommandForRecordModelPage;
using commands::CommandPageDialog;
using commands::FormState;
using miravolt_api::TagAsInspectedCommand;
using testing_support::FixtureServer;

// Runs the commands that tag assets as inspected with replaced dependencies and compares what they
// leave behind. A test builds a caller from an asset key and stored fields, and the fixture's open
// runs the command and collects the dialog page instead of showing it. The submit is then made by
// hand: an inspection type is set on a copy of the page's command, which goes to submitTagging
// with the command's own recordingSend. Dialog closing, stream results and notifications are
// appended to one events list, so their order can be compared, while requests are read from the
// server's journal and the handling of the command record from the store. The offline switch must
// be set before the step it is meant to affect.
record::CallerParameters assetWith(miravolt_api::ObjectKey key, std::vector<meta::RecordFieldMap::Entry> stored)
{
    // The key is moved in here, so everything below reads recordKey and not the parameter. The
    // caller and its record then carry the same key, and the value map gets its storage key.
    const meta::RecordKey recordKey(meta::RecordType::Object, std::move(key));
    const meta::Record record(recordKey,
                              std::make_shared<const meta::RecordValue>(meta::RecordFieldMap(std::move(stored)),
                                                                        recordKey.storageKey()),
                              meta::Revision());
    return record::CallerParameters{.recordKey = recordKey, .record = record};
}

meta::RecordFieldMap::Entry text(std::string name, std::string value)
{
    return {std::move(name), std::make_shared<const meta::StringValue>(std::move(value))};
}
meta::RecordFieldMap::Entry number(std::string name, std::int64_t value)
{
    return {std::move(name), std::make_shared<const meta::IntegerValue>(value)};
}

// The id makes this an existing asset. The cases for a new asset call objectKeyFor without an id
// instead.
miravolt_api::ObjectKey asset(std::int32_t id)
{
    return meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = id});
}

// A multiple-selection key of assets holding `ids` in selection order.
miravolt_api::ObjectKey selection(const std::string &ids)
{
    // A selection carries its ids as list text in the string value, not as a numeric id: "[7, 2,
    // 5]" is three assets and "[]" is an empty selection.
    miravolt_api::ObjectKey key;
    key.set_objecttype(miravolt_api::ObjectType_Asset);
    key.set_stringvalue(ids);
    return key;
}

class TagAsInspected : public ::testing::Test {
protected:
    TagAsInspected()
        : m_dependencies({
              .popRoute = [this](QObject *context) {
                  // The number of requests journaled so far is taken at the moment the dialog
                  // closes, so "dialog closed, 0 sent" proves that closing comes before sending.
                  events.push_back("dialog closed, " + std::to_string(server.journal(QStringLiteral("AssetService/TagAsInspected")).size()) + " sent");
                  return context;
              },
              .showCommandPageInDialog = [this](QObject *, std::shared_ptr<const CommandForRecordModelPage> page,
                                                CommandPageDialog dialog) -> QCoro::Task<void> {
                  // Returns at once instead of waiting for an answer, so the command's run can
                  // finish and the test keeps the page to submit later.
                  pages.push_back(page);
                  dialogs.push_back(dialog);
                  co_return;
              },
          }),
          m_infos(api::setInfoNotificationPoster([this](const api::InfoNotification &info) {
              // Setting a poster returns the one it replaces, which is held until the destructor
              // puts it back. The same goes for the unknown error poster below.
              events.push_back("info " + info.message.toStdString());
          })),
          m_unknown(meta::setNotificationPoster([this](const meta::UnknownErrorNotification &notification) {
              // The error and its message may both be absent. The event then ends after "unknown
              // error " instead of dereferencing nothing.
              events.push_back("unknown error " + (notification.error && notification.error->message() ? *notification.error->message() : ""));
          }))
    {
        // The server is shared by the tests and the session values live outside the fixture, so
        // both are reset before a test counts calls or expects a default inspector.
        server.reset();
        meta::resetSessionValues();
        // The receiver is the connection's context object, so Qt drops the connection when the
        // fixture is destroyed. Without it a later result would call a lambda whose fixture is
        // gone.
        QObject::connect(&record::tagAsInspectedResultStream(), &record::TagAsInspectedResultStream::result, &receiver,
                         [this](bool tagged) { events.push_back(tagged ? "stream true" : "stream false"); });
    }
    // The posters capture this, so they must be replaced before the members they write to are
    // destroyed. The session values go too, because a test stores an inspector that would
    // otherwise prefill the next test's tagging.
    ~TagAsInspected() override
    {
        meta::setNotificationPoster(std::move(m_unknown));
        api::setInfoNotificationPoster(std::move(m_infos));
        meta::resetSessionValues();
    }

    // Runs the command for the caller up to its dialog; answers the dialog's page.
    std::shared_ptr<const CommandForRecordModelPage> open(const commands::RecordCommandPtr &command,
                                                          record::CallerParameters caller)
    {
        testing_support::runTask(command->run(&context, std::move(caller), nullptr));
        // Answers the newest page collected in this test, and null only when no run has shown a
        // dialog, which is why callers assert the result before using it.
        return pages.empty() ? nullptr : pages.back();
    }

    static const TagAsInspectedCommand &tagging(const CommandForRecordModelPage &page)
    {
        return commands::commandOf<TagAsInspectedCommand>(page.model());
    }

    // A fixed time lets the inspection date be compared exactly with the clock instead of within a
    // tolerance.
    testing_support::FakeClock clock{QDateTime(QDate(2024, 5, 6), QTime(9, 30), Qt::UTC)};
    FixtureServer &server = FixtureServer::shared();
    // This user name is what the tagging falls back to as inspector while none has been typed.
    testing_support::FixtureSession session{server, {.applicationUsername = "DREYES"}};
    FakeCommandStore store;
    RecordedErrors errors;
    OfflineSwitch offline;
    QObject context;
    QObject receiver;
    std::vector<std::shared_ptr<const CommandForRecordModelPage>> pages;
    std::vector<CommandPageDialog> dialogs;
    std::vector<std::string> events;

private:
    // Declared after the vectors that the callbacks fill, so it is destroyed before them.
    commands::ScopedCommandDependencies m_dependencies;
    api::InfoNotificationPoster m_infos;
    meta::NotificationPoster m_unknown;
};

TEST_F(TagAsInspected, TheSingleCommandIsOfferedByStatusAndPermissionsAndAlwaysOnANewAssetOffline)
{
    const commands::RecordCommandPtr single = commands::newTagAssetAsInspectedRecordCommand();
    struct Case {
        const char *name;
        record::CallerParameters caller;
        bool offline;
        bool offered;
    };
    // The cases separate the conditions. A disposed asset is refused although its permission is
    // 11, permission 3 passes only together with action permission 11, and a missing permission
    // does not refuse. The new asset offline has both a status and a permission that would refuse
    // an existing one, and is offered all the same; online its status counts again.
    const Case cases[] = {
        {"disposed, with edit permission", assetWith(asset(3), {text("Status", "Disposed"), number("Permission", 11)}), false, false},
        {"permission 3, action permission 11", assetWith(asset(3), {number("Permission", 3), number("ActionPermission", 11)}), false, true},
        {"permission 3 alone", assetWith(asset(3), {number("Permission", 3)}), false, false},
        {"no permission", assetWith(asset(3), {text("Status", "Existing")}), false, true},
        {"a new asset offline", assetWith(meta::objectKeyFor(miravolt_api::ObjectType_Asset), {text("Status", "Disposed"), number("Permission", 3)}), true, true},
        {"a new asset online", assetWith(meta::objectKeyFor(miravolt_api::ObjectType_Asset), {text("Status", "Disposed")}), false, false},
    };
    for (const Case &c : cases) {
        // Set before the question is asked, since the answer for a new asset depends on it.
        offline.offline = c.offline;
        EXPECT_EQ(single->commandAvailable(c.caller), c.offered) << c.name;
    }

    // Set explicitly so that the checks below do not depend on which case happens to stand last in
    // the table.
    offline.offline = false;
    const commands::RecordCommandPtr multiple = commands::newTagAssetAsInspectedRecordCommandForMultipleSelection();
    const record::CallerParameters none = assetWith(selection("[]"), {});
    // These fields would refuse the single command, yet the multiple one stays enabled: having
    // something selected is what counts.
    const record::CallerParameters some = assetWith(selection("[4, 2]"), {text("Status", "Disposed"), number("Permission", 3)});
    EXPECT_TRUE(multiple->commandAvailable(none)) << "the server answers for each asset";
    EXPECT_FALSE(multiple->commandEnabled(none)) << "nothing selected";
    EXPECT_TRUE(multiple->commandEnabled(some));
    EXPECT_TRUE(multiple->commandSupportsMultipleSelection(some));
    EXPECT_FALSE(single->commandSupportsMultipleSelection(some));
    // A record of another object type is refused even by the command that does not judge the
    // assets themselves.
    EXPECT_FALSE(multiple->commandAvailable(assetWith(meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = 1}), {})));
}

TEST_F(TagAsInspected, TheDialogHoldsTheTaggingOfTheAssetsByTheSessionsInspectorNow)
{
    // The ids are deliberately unsorted, so a command that sorted them would fail the comparison
    // below.
    const auto page = open(commands::newTagAssetAsInspectedRecordCommandForMultipleSelection(), assetWith(selection("[7, 2, 5]"), {}));
    ASSERT_TRUE(page);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_FALSE(dialogs[0].barrierDismissible) << "a tap outside does not close it";
    EXPECT_DOUBLE_EQ(dialogs[0].widthFraction, 0.4);
    EXPECT_DOUBLE_EQ(dialogs[0].heightFraction, 0.6);
    EXPECT_EQ(page->title(), "Tag as Inspected");
    const TagAsInspectedCommand &command = tagging(*page);
    EXPECT_EQ(std::vector<std::int32_t>(command.assetids().begin(), command.assetids().end()), (std::vector<std::int32_t>{7, 2, 5}))
        << "in selection order";
    EXPECT_EQ(command.inspection().inspector(), "DREYES") << "no inspector typed: the application user name";
    EXPECT_EQ(meta::timestampToDateTime(command.inspection().inspectiondate()), clock.now());
    // The type is a message field with presence, so this tells "not chosen yet" apart from a
    // chosen zero.
    EXPECT_FALSE(command.inspection().has_inspectiontype());

    // Only the inspection type and the notes can be changed.
    const std::unique_ptr<record::RecordModel> model = page->selectModel(page->getRecordKey());
    // The form is built from a model made for the page's own record key, and the result has to be
    // checked before its value is read.
    const auto built = testing_support::runTask(model->buildRecord());
    ASSERT_TRUE(built.isSuccess());
    std::string rows;
    // Each field becomes one line of text, so a single comparison covers the order, names,
    // captions and read-only marks, and a failure prints the whole form.
    for (const record::FormFieldData &item : built.value()->formItems().fieldItems()) {
        const auto &attribute = *item.field().formAttribute();
        rows += item.name() + " \"" + attribute.caption() + "\"" + (attribute.readOnly() ? " read-only" : "") + "\n";
    }
    EXPECT_EQ(rows, "Inspection.Inspector \"Inspector\" read-only\n"
                    "Inspection.InspectionDate \"Inspection Date\" read-only\n"
                    "Inspection.InspectorOrganisation \"Organisation\" read-only\n"
                    "Inspection.InspectionType \"Inspection Type\"\n"
                    "Inspection.InspectionNotes \"Notes\"\n");

    // A typed inspector and organisation are what the next tagging starts with.
    meta::lastEnteredInspector().setValue("Sam Field");
    // Both values are set after the first dialog was built, so only the tagging opened next can
    // pick them up.
    meta::lastEnteredInspectorOrganisation().setValue("Water Services");
    const auto single = open(commands::newTagAssetAsInspectedRecordCommand(), assetWith(asset(3), {}));
    ASSERT_TRUE(single);
    // A caller with a plain numeric id still yields a list of ids, here with the one entry 3.
    EXPECT_EQ(std::vector<std::int32_t>(tagging(*single).assetids().begin(), tagging(*single).assetids().end()),
              std::vector<std::int32_t>{3});
    EXPECT_EQ(tagging(*single).inspection().inspector(), "Sam Field");
    EXPECT_EQ(tagging(*single).inspection().inspectororganisation(), "Water Services");
}

// The page's form submitted with an inspection type: what the page hands its submit.
FormState withInspectionType(const CommandForRecordModelPage &page, int type)
{
    // Works on a copy, so the page's own command keeps its type unset. The ids, inspector and date
    // go along as the dialog prefilled them.
    auto command = std::make_shared<TagAsInspectedCommand>(commands::commandOf<TagAsInspectedCommand>(page.model()));
    command->mutable_inspection()->mutable_inspectiontype()->set_value(type);
    // Keeps the page's record key, by which the tests later recognise the clearing and the errors
    // of this command record.
    return FormState(page.model().recordKey(), command);
}

TEST_F(TagAsInspected, ThreeSelectedAssetsAreTaggedWithOneCallAfterTheDialogCloses)
{
    const commands::RecordCommandPtr multiple = commands::newTagAssetAsInspectedRecordCommandForMultipleSelection();
    const auto page = open(multiple, assetWith(selection("[1, 2, 3]"), {}));
    ASSERT_TRUE(page);
    const FormState submitted = withInspectionType(*page, 1);
    testing_support::runTask(commands::tag_as_inspected::submitTagging(&context, submitted, multiple->recordingSend()));

    const QJsonArray sent = server.journal(QStringLiteral("AssetService/TagAsInspected"));
    // Asserted and not just expected, because the next line reads the first element. A size of 1
    // also shows that three assets did not become three calls.
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject request = sent[0].toObject()["request"].toObject();
    EXPECT_EQ(request["AssetIDs"].toArray(), (QJsonArray{1, 2, 3}));
    EXPECT_EQ(request["Inspection"].toObject()["InspectionType"].toInt(), 1);
    // The whole list is compared, which fixes the order as well as the content: the dialog closes
    // with nothing sent, the stream reports success, and the user is told last.
    EXPECT_EQ(events, (std::vector<std::string>{"dialog closed, 0 sent", "stream true", "info Assets have been marked as inspected!"}));
    EXPECT_EQ(store.events.back(), "clear " + submitted.recordKey().toString()) << "the command record is cleared";
    EXPECT_TRUE(errors.posted.empty());

    // One asset: "Asset has".
    events.clear();
    const commands::RecordCommandPtr single = commands::newTagAssetAsInspectedRecordCommand();
    const auto one = open(single, assetWith(asset(3), {}));
    ASSERT_TRUE(one);
    testing_support::runTask(commands::tag_as_inspected::submitTagging(&context, withInspectionType(*one, 1), single->recordingSend()));
    EXPECT_EQ(events.back(), "info Asset has been marked as inspected!");
}

TEST_F(TagAsInspected, AFailedTaggingPutsFalseOnTheStreamAndTellsTheUserTwice)
{
    const commands::RecordCommandPtr single = commands::newTagAssetAsInspectedRecordCommand();
    const auto page = open(single, assetWith(asset(3), {}));
    ASSERT_TRUE(page);
    // The fault is put in place after the dialog has opened and names only the tagging method, so
    // it is the submit that fails.
    server.injectFault(QJsonObject{{"method", "AssetService/TagAsInspected"}, {"kind", "status"}, {"code", "internal"},
                                   {"message", "Inspections are locked"}});
    const FormState submitted = withInspectionType(*page, 1);
    testing_support::runTask(commands::tag_as_inspected::submitTagging(&context, submitted, single->recordingSend()));
    // The three events are the closing of the dialog, the stream result and the notification. The
    // count is asserted because the entries are then read by index.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1], "stream false");
    EXPECT_NE(events[2].find("unknown error"), std::string::npos);
    EXPECT_NE(events[2].find("Inspections are locked"), std::string::npos);
    ASSERT_EQ(errors.posted.size(), 1u) << "and the record error of the command";
    EXPECT_EQ(errors.posted[0].key, submitted.recordKey());
    // Searching backwards from position 0 can match only at the start of the text, so npos means
    // that the event does not begin with "clear".
    for (const std::string &event : store.events)
        EXPECT_EQ(event.rfind("clear", 0), std::string::npos) << "the failure stays on the command record";
}

TEST_F(TagAsInspected, OfflineNothingIsSentAndTheTaggingStaysInTheStashForTheSync)
{
    // Offline from before the dialog opens, so opening the form must work without the server as
    // well.
    offline.offline = true;
    const commands::RecordCommandPtr single = commands::newTagAssetAsInspectedRecordCommand();
    const auto page = open(single, assetWith(asset(3), {}));
    ASSERT_TRUE(page);
    const FormState submitted = withInspectionType(*page, 1);
    testing_support::runTask(commands::tag_as_inspected::submitTagging(&context, submitted, single->recordingSend()));
    EXPECT_TRUE(server.journal(QStringLiteral("AssetService/TagAsInspected")).isEmpty());
    EXPECT_EQ(events.back(), "info Asset has been marked as inspected!") << "told although nothing was sent";
    // Guards the back() below. The last state recorded is the one the submit left for later
    // sending.
    ASSERT_FALSE(store.states.empty());
    EXPECT_EQ(store.states.back()->status(), meta::StashItemStatus::SavedModifiedForLater);
    for (const std::string &event : store.events)
        EXPECT_EQ(event.rfind("clear", 0), std::string::npos) << "kept for the sync";

    // Back online, the sync's re-send sends it once and clears it.
    offline.offline = false;
    // The last saved state goes into the stash and the active records are emptied, so the re-send
    // has to start from the stashed tagging.
    store.putInStash(store.states.back());
    store.active.clear();
    const auto sent = testing_support::runTask(single->runRestoredCommandFromStashList(submitted.recordKey()));
    EXPECT_EQ(sent, std::optional<bool>(true));
    // Nothing was journaled while offline, so a total of 1 means the re-send made exactly one
    // call.
    EXPECT_EQ(server.journal(QStringLiteral("AssetService/TagAsInspected")).size(), 1);
    EXPECT_EQ(store.events.back(), "clear " + submitted.recordKey().toString());
}

} // namespace tag_as_inspected_command_test
