// The commands that create objects, against the fixture server over a fake command store: who
// may run them, the command each builds from its caller, what is sent, and what follows a
// success or a failure (the new object's page, the list editor's new current record, the
// error dialog, the inline forms and their dialogs).
#include "command_test_support.h"

#include "commands/command_dependencies.h"
#include "commands/command_for_record_model_page.h"
#include "commands/creation_commands.h"
#include "commands/explorer_action_bar_marker.h"
#include "commands/map_view_filters_request.h"
#include "commands/record_command_registry.h"

#include "api/helpers/info_notification.h"
#include "record/form_items.h"
#include "record/object_state.h"
#include "record/record_form_description.h"
#include "record/record_model.h"

#include "meta/keys/object_key.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/object_attribute.h"
#include "meta/records/record.h"
#include "meta/runtime/provider.h"
#include "meta/settings/session_access.h"
#include "meta/settings/session_value.h"
#include "meta/values/attribute_set_value.h"
#include "meta/values/boolean_value.h"
#include "meta/values/date_format.h"
#include "meta/values/geography_data_value.h"
#include "meta/values/integer_value.h"
#include "meta/values/string_value.h"
#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "wire/forms/text_form.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/asset_type.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/map_view.pb.h"
#include "miravolt_software/api_v4/resources.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <google/protobuf/wrappers.pb.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

namespace creation_commands_test {

using namespace command_testing;
using commands::CommandForRecordModelPage;
using commands::CommandPageDialog;
using commands::FormState;
using commands::SendFunction;
using commands::SendResult;
using miravolt_api::ObjectType;
using testing_support::FixtureServer;

// Makes the key of a saved object with a numeric id. Tests that need an object that is not saved
// yet call meta::objectKeyFor(type) without an id, and the commands treat the two differently:
// offline, New Asset is offered on the second kind and refused on the first.
miravolt_api::ObjectKey keyOf(ObjectType type, std::int32_t id)
{
    return meta::objectKeyFor(type, {.id = id});
}

// A caller of `key` whose stored record holds `stored`, with `changes` pending.
record::CallerParameters callerWith(const miravolt_api::ObjectKey &key, std::vector<meta::RecordFieldMap::Entry> stored = {},
                                    const meta::ChangeMap &changes = {})
{
    // The record is built in two layers. The stored fields become its base value, and the changes
    // are laid over that by updated() at the end, so a command can still tell a stored value from
    // a pending one. The asset tests depend on this: the parent's location is read from the stored
    // layer, its status from the current one.
    const meta::RecordKey recordKey(meta::RecordType::Object, key);
    const meta::Record record(recordKey,
                              std::make_shared<const meta::RecordValue>(meta::RecordFieldMap(std::move(stored)),
                                                                        recordKey.storageKey()),
                              meta::Revision());
    return record::CallerParameters{.recordKey = recordKey, .record = record.updated(changes)};
}

meta::RecordFieldMap::Entry text(std::string name, std::string value)
{
    // The entry takes over both strings. Its value is wrapped in a typed, shared, constant value
    // object, so the type a command finds for a field is decided by which of these three helpers
    // the test used.
    return {std::move(name), std::make_shared<const meta::StringValue>(std::move(value))};
}
meta::RecordFieldMap::Entry number(std::string name, std::int64_t value)
{
    return {std::move(name), std::make_shared<const meta::IntegerValue>(value)};
}
meta::RecordFieldMap::Entry truth(std::string name, bool value)
{
    return {std::move(name), std::make_shared<const meta::BooleanValue>(value)};
}

// An asset that may be edited: "Status" "Existing", "Permission" 11.
record::CallerParameters editableAsset(std::int32_t id = 3)
{
    // This is the smallest set of fields that lets the asset commands pass their gate. Tests of a
    // refusal leave out or change one of the two fields instead of calling this helper.
    return callerWith(keyOf(miravolt_api::ObjectType_Asset, id), {text("Status", "Existing"), number("Permission", 11)});
}

// A session that reports no API session but the summary and the profile organisation the
// inspection defaults read.
class ProfileSession final : public meta::SessionAccess {
public:
    // Installs itself as the process-wide session access on construction and remembers the one it
    // displaced, which the destructor puts back. Instances must therefore end in the reverse order
    // of their creation, which scoping them as locals guarantees. Copying is deleted because a
    // copy would restore the same previous pointer a second time.
    ProfileSession() : m_previous(meta::setSessionAccess(this)) {}
    ~ProfileSession() override { meta::setSessionAccess(m_previous); }
    ProfileSession(const ProfileSession &) = delete;
    ProfileSession &operator=(const ProfileSession &) = delete;

    bool hasApiSession() const override { return true; }
    bool http2Enabled() const override { return false; }
    std::optional<miravolt_api::AvailableFeatures> availableFeatures() const override { return std::nullopt; }
    void setAvailableFeatures(const miravolt_api::AvailableFeatures &) override {}
    std::optional<miravolt_api::SessionSummary> sessionSummary() const override
    {
        miravolt_api::SessionSummary summary;
        // Expected as the inspector of a new inspection for as long as no inspector was entered
        // earlier in the session.
        summary.set_applicationusername("DREYES");
        return summary;
    }
    std::optional<std::string> profileOrganisationName() const override { return "Harbourside Council"; }
    bool isMiravoltStaff() const override { return false; }
    bool showFeaturesInDevelopment() const override { return false; }
    void enableHttp2(bool) override {}
    void enableFeaturesInDevelopment(bool) override {}
    // Says yes to every version, so code that asks through this access takes its newest path,
    // whatever version the fixture session was connected with.
    bool equalOrNewerThanApiVersion(std::string_view) const override { return true; }
    bool apiVersionCheckForOfflineFunctionality() const override { return false; }

private:
    meta::SessionAccess *m_previous;
};

// Fixture whose command dependencies record instead of acting: each callback appends to one of the
// vectors below, and a test runs a command and then reads them. The members that the callbacks
// capture through this are declared before m_dependencies, so they exist before the callbacks are
// installed and outlive them on destruction. Keep that order when adding a recording.
class CreationCommandsTest : public ::testing::Test {
protected:
    CreationCommandsTest()
        : m_dependencies({
              .showObject = [this](QObject *, commands::ObjectRouteRequest request) -> QCoro::Task<void> {
                  // Keeps the requests in the order in which they were made, so a test that runs
                  // several commands clears the vector in between or compares the whole sequence.
                  shown.push_back(request);
                  co_return;
              },
              .closeNavigation = [this](QObject *context) { closed.push_back(context); },
              .popRoute = [](QObject *context) { return context; },
              .showCommandPageInDialog = [this](QObject *, std::shared_ptr<const CommandForRecordModelPage> page,
                                                CommandPageDialog dialog) -> QCoro::Task<void> {
                  dialogs.push_back({std::move(page), dialog});
                  co_return;
              },
              .newAssetForm = [this](QObject *, FormState form, SendFunction send,
                                     CommandPageDialog dialog) -> QCoro::Task<void> {
                  // The dialog's settings are recorded before the optional hook runs. With
                  // assetForm unset, opening the form is noted and nothing is sent, which models a
                  // user who has not submitted yet.
                  assetForms.push_back(dialog);
                  if (assetForm)
                      co_await assetForm(std::move(form), std::move(send));
              },
              .showError = [this](QObject *, meta::FailurePtr error) { errorDialogs.push_back(error); },
              .openTabLabels = [this](QObject *) { return tabLabels; },
              .showMapView = [this](QObject *, std::int32_t id) -> QCoro::Task<void> {
                  // The number of filter lists requested is sampled at the moment the map view
                  // opens. Checked after the run, the journal would show that the request was made
                  // but not that it came before the opening.
                  mapViews.push_back({id, int(server.journal(QStringLiteral("ViewService/ListFilters")).size())});
                  co_return;
              },
          }),
          m_infos(api::setInfoNotificationPoster([this](const api::InfoNotification &info) {
              // Setting the poster returns the previous one, which m_infos holds until the
              // destructor hands it back. Otherwise the poster would keep a this pointer to a
              // destroyed fixture.
              infos.push_back(info.message.toStdString());
          }))
    {
        // The server is one instance shared by all tests, so its journal must be emptied before
        // each. The expectations that count requests, and those that name 100 as the first id
        // handed out, both start from this reset.
        server.reset();
        editorOwner.setObjectName(QStringLiteral("listEditor"));
        // The list editor is provided on the owner, and the context becomes the owner's child, so
        // that a command starting from the context can find the editor through its parent. A test
        // that moves the context elsewhere has to put it back under the owner.
        meta::provide<commands::ListEditorAccess>(&editorOwner, &editor);
        context.setParent(&editorOwner);
    }
    ~CreationCommandsTest() override
    {
        // Both objects are members of the fixture, while a QObject deletes its remaining children
        // when it is destroyed. Detaching the context makes sure the owner has no member object
        // among them.
        context.setParent(nullptr);
        api::setInfoNotificationPoster(std::move(m_infos));
    }

    // A session of API `version` whose knowledge-base and resources permissions are Edit
    // unless given.
    void connect(std::string version, std::string knowledge = "PermissionType_Edit",
                 std::string resources = "PermissionType_Edit")
    {
        // May be called several times in one test to change version or permissions midway. The old
        // session is destroyed before the next is constructed, so the two do not overlap.
        session.reset();
        session.emplace(server, testing_support::SessionOptions{.apiVersion = std::move(version),
                                                                 .knowledgeBasePermission = std::move(knowledge),
                                                                 .resourcesPermission = std::move(resources)});
    }

    void run(const commands::RecordCommandPtr &command, record::CallerParameters caller)
    {
        // Returns when the command's coroutine has ended. Work the command queued for the event
        // loop, such as a new current record in the list editor, can still be outstanding then,
        // and tests that look for it call processPendingEvents first.
        testing_support::runTask(command->run(&context, std::move(caller), nullptr));
    }

    // The form the command builds for the caller, without preparing it.
    FormState formOf(const commands::RecordCommandPtr &command, record::CallerParameters caller)
    {
        // The form is caught in the callback that init calls once it has built it. As the callback
        // stores the form and does nothing else, no dialog opens and no request is sent, and a
        // test can inspect the command or hand the form on itself.
        std::optional<FormState> built;
        const meta::Result<> result = testing_support::runTask(command->init(
            std::move(caller), [&built](FormState form) -> QCoro::Task<void> {
                built = std::move(form);
                co_return;
            }));
        // A failure may carry no message, hence the check before it is dereferenced for the
        // output.
        EXPECT_TRUE(result.isSuccess()) << (result.isFailure() && result.error()->message() ? *result.error()->message() : "");
        // If init failed, the expectation above has already marked the test as failed. A fresh
        // form under an empty object key is returned then, since dereferencing the empty optional
        // would be undefined.
        return built.value_or(FormState::fresh(meta::RecordKey(meta::RecordType::Command, miravolt_api::ObjectKey())));
    }

    QJsonArray requests(const QString &method)
    {
        // Holds the request bodies of one method in the order of the calls. A call answered with
        // an injected fault is included, so after one failed and one successful attempt the
        // successful one is at index 1.
        QJsonArray out;
        for (const QJsonValue &call : server.journal(method))
            out.append(call.toObject()["request"]);
        return out;
    }

    // The page's form as its record model builds it.
    static record::RecordFormDescription formDescription(const CommandForRecordModelPage &page)
    {
        // The model lives for this call alone, which is why the description is returned as a copy
        // and not as a reference into it.
        const std::unique_ptr<record::RecordModel> model = page.selectModel(page.getRecordKey());
        const auto built = testing_support::runTask(model->buildRecord());
        if (built.isFailure())
            throw std::runtime_error("the form does not build");
        return *built.value();
    }

    // One line per field of the form: its group, name, caption and whether it is required.
    static std::string fieldRows(const record::RecordFormDescription &description)
    {
        // A required field "Name" with caption "Map View Name" in a group called " " becomes the
        // line: blank, colon, blank, Name, the caption in quotes, then "required". One string for
        // the whole form lets a single comparison cover the fields, their order and their
        // attributes.
        std::string out;
        for (const record::FormFieldData &item : description.formItems().fieldItems()) {
            const auto &attribute = *item.field().formAttribute();
            out += item.group() + ": " + item.name() + " \"" + attribute.caption() + "\"" +
                   (attribute.objectAttribute()->metadata().required ? " required" : "") + "\n";
        }
        return out;
    }

    // Submits the page's form from `pageWidget` with `value` typed into the text field `field`.
    void submitTyped(const CommandForRecordModelPage &page, const std::string &field, const std::string &value)
    {
        // The form is built afresh for each submission and the typed value is laid over its record
        // as a pending change, as if a user had edited that one field. Text typed by an earlier
        // call is therefore not carried over: a test that submits twice gives the value twice.
        const record::RecordFormDescription description = formDescription(page);
        meta::ChangeMap typed;
        typed.set(field, meta::makeUpdate(std::make_shared<const meta::StringValue>(value)));
        const auto state = std::make_shared<const record::ObjectRecordState>(meta::RecordStateFields{.i = 2},
                                                                             description.record().updated(typed));
        // pageWidget is passed as the widget the page is submitted from. That makes it the object
        // expected in closed after a success, and being different from context it shows which of
        // the two was closed.
        testing_support::runTask(
            page.submitRecord(&pageWidget, state, std::make_shared<record::FormItemCollection>(description.formItems())));
    }

    commands::ObjectRouteRequest routeTo(ObjectType type, std::int32_t id, std::string title)
    {
        // The route a command should request for an object with this id. The trailing parts of the
        // key are given explicitly because routes() compares the text of the whole key.
        return {.title = std::move(title),
                .key = meta::RecordKey(meta::RecordType::Object, keyOf(type, id), std::nullopt, std::nullopt, "")};
    }

    static std::vector<std::string> routes(const std::vector<commands::ObjectRouteRequest> &shown)
    {
        // Turns each route into its key's text and its quoted title, so two routes count as equal
        // when both agree, and a mismatch prints as readable text.
        std::vector<std::string> out;
        for (const commands::ObjectRouteRequest &route : shown)
            out.push_back(route.key.toString() + " \"" + route.title + "\"");
        return out;
    }

    FixtureServer &server = FixtureServer::shared();
    // Empty until a test calls connect, because the version and the permissions are what many of
    // the tests vary.
    std::optional<testing_support::FixtureSession> session;
    FakeCommandStore store;
    RecordedErrors errors;
    OfflineSwitch offline;
    RecordingListEditor editor;
    QObject editorOwner;
    QObject context;
    QObject pageWidget;

    std::vector<commands::ObjectRouteRequest> shown;
    // The contexts on which navigation was closed. An empty list after a submission means the
    // dialog stayed open.
    std::vector<QObject *> closed;
    std::vector<std::pair<std::shared_ptr<const CommandForRecordModelPage>, CommandPageDialog>> dialogs;
    std::vector<CommandPageDialog> assetForms;
    // Plays the part of the new-asset form when set: it receives the form and the send function
    // and decides whether to send.
    std::function<QCoro::Task<void>(FormState, SendFunction)> assetForm;
    std::vector<meta::FailurePtr> errorDialogs;
    // Read anew at each openTabLabels call, so a test can change the open tabs between two runs.
    std::vector<std::string> tabLabels;
    // The map view opened, and how many filter lists had been asked for by then.
    std::vector<std::pair<std::int32_t, int>> mapViews;
    std::vector<std::string> infos;

private:
    commands::ScopedCommandDependencies m_dependencies;
    api::InfoNotificationPoster m_infos;
};

std::string rows(const std::vector<std::string> &texts)
{
    // Ends every line with a line feed, the last one included, to match what fieldRows produces.
    // Two texts "a" and "b" give "a\nb\n"; a plain join would differ from it by the final
    // character.
    std::string out;
    for (const std::string &line : texts)
        out += line + "\n";
    return out;
}

// --- New Asset ---------------------------------------------------------------------------

TEST_F(CreationCommandsTest, NewAssetIsAvailableOnEditableAssetsAndOfflineOnlyBeneathANewAsset)
{
    connect("4.4.3");
    const commands::RecordCommandPtr command = commands::newAssetCommand();
    // The key of an asset that is not saved yet: it has no id, and the case that uses it stores
    // neither a status nor a permission.
    const miravolt_api::ObjectKey newAsset = meta::objectKeyFor(miravolt_api::ObjectType_Asset);
    struct Case {
        std::string name;
        record::CallerParameters caller;
        bool offline;
        bool available;
    };
    // Each refused case differs from the last, accepted one in a single respect or lacks a field
    // it has. A permission of 5 is refused just as a missing one is, while 11 passes. The new
    // asset passes offline with no fields at all, so status and permission are not demanded on
    // that path.
    const std::vector<Case> cases{
        {"an asset type", callerWith(keyOf(miravolt_api::ObjectType_AssetType, 3), {number("Permission", 11)}), false, false},
        {"a new asset offline", callerWith(newAsset), true, true},
        {"a saved asset offline", editableAsset(), true, false},
        {"a disposed asset", callerWith(keyOf(miravolt_api::ObjectType_Asset, 3), {text("Status", "Disposed"), number("Permission", 11)}),
         false, false},
        {"read-only permission", callerWith(keyOf(miravolt_api::ObjectType_Asset, 3), {number("Permission", 5)}), false, false},
        {"no permission", callerWith(keyOf(miravolt_api::ObjectType_Asset, 3)), false, false},
        {"an editable asset", editableAsset(), false, true},
    };
    for (const Case &c : cases) {
        offline.offline = c.offline;
        EXPECT_EQ(command->commandAvailable(c.caller), c.available) << c.name;
    }
    // The current value counts: a pending disposal blocks it.
    meta::ChangeMap disposing;
    disposing.set("Status", meta::makeUpdate(std::make_shared<const meta::StringValue>("Disposed")));
    // Back online, so that the refusal below can be put down to the pending status. Offline, a
    // saved asset is refused anyway and the check would prove nothing.
    offline.offline = false;
    EXPECT_FALSE(command->commandAvailable(
        callerWith(keyOf(miravolt_api::ObjectType_Asset, 3), {text("Status", "Existing"), number("Permission", 11)}, disposing)));
}

TEST_F(CreationCommandsTest, NewAssetNamesItsParentOneWayAndStartsAtTheParentsStoredLocation)
{
    auto stored = std::make_shared<miravolt_api::GeographyData>();
    stored->set_longitude(151.2);
    stored->set_latitude(-33.8);
    auto moved = std::make_shared<miravolt_api::GeographyData>();
    moved->set_longitude(10);
    meta::ChangeMap pending;
    pending.set("GeographyData", meta::makeUpdate(std::make_shared<const meta::GeographyDataValue>(moved)));
    // The stored longitude is 151.2 and the pending one 10, so the built command shows which was
    // read. The rule is the opposite of the one for "Status", where a pending change decides.
    const record::CallerParameters located = callerWith(
        keyOf(miravolt_api::ObjectType_Asset, 3),
        {text("Status", "Existing"), number("Permission", 11), {"GeographyData", std::make_shared<const meta::GeographyDataValue>(stored)}},
        pending);

    connect("4.3.0");
    // The command is copied out because the form that formOf returns is a temporary and is gone at
    // the end of this statement.
    const auto current = commands::commandOf<miravolt_api::CreateAssetCommand>(formOf(commands::newAssetCommand(), located));
    EXPECT_EQ(current.assetdescription(), "New Asset");
    EXPECT_TRUE(current.has_parentassetobjectkey());
    EXPECT_EQ(current.parentassetobjectkey().int32value(), 3);
    EXPECT_FALSE(current.has_parentid());
    ASSERT_TRUE(current.has_geographydata());
    EXPECT_DOUBLE_EQ(current.geographydata().longitude(), 151.2) << "the stored location, not the pending change";

    // The last version before the boundary at 4.3.0. From there the parent is named by its object
    // key, below it by its plain id, and each version fills exactly one of the two fields, which
    // is why both presence and absence are checked.
    connect("4.2.9");
    const auto older = commands::commandOf<miravolt_api::CreateAssetCommand>(formOf(commands::newAssetCommand(), editableAsset()));
    EXPECT_EQ(older.parentid(), 3);
    EXPECT_FALSE(older.has_parentassetobjectkey());
    EXPECT_FALSE(older.has_geographydata()) << "a parent without a location";
}

TEST_F(CreationCommandsTest, NewAssetOpensTheNewAssetFormAndBelow402SendsAtOnce)
{
    const commands::RecordCommandPtr command = commands::newAssetCommand();
    int sends = 0;
    // This lambda is a coroutine, and its capture stays in the lambda object, not in the
    // coroutine's own frame. It is therefore kept in a named variable that outlives the runs using
    // it.
    const SendFunction counting = [&sends](FormState) -> QCoro::Task<SendResult> {
        ++sends;
        co_return SendResult::empty();
    };

    // A form holding a failure does nothing.
    connect("4.4.3");
    const FormState form = formOf(command, editableAsset());
    // The counter watches for a direct send and assetForms for an opened form. Both must stay
    // untouched, as a form that already holds a failure is finished.
    testing_support::runTask(command->prepareCommand(&context, form.withResult(SendResult(serverFailure())), counting));
    EXPECT_TRUE(assetForms.empty());
    EXPECT_EQ(sends, 0);

    // From 4.0.2 the new-asset form takes over: a dialog as large as the screen that a tap
    // outside does not close. The stand-in form sends with the recording send it is given.
    assetForm = [](FormState given, SendFunction send) -> QCoro::Task<void> { co_await send(std::move(given)); };
    run(command, editableAsset());
    ASSERT_EQ(assetForms.size(), 1u);
    EXPECT_FALSE(assetForms[0].barrierDismissible);
    EXPECT_EQ(assetForms[0].widthFraction, 1);
    EXPECT_EQ(assetForms[0].heightFraction, 1);
    ASSERT_EQ(requests(QStringLiteral("AssetService/CreateAsset")).size(), 1);
    // On this path the command leaves navigation to the form. A route here would mean the asset is
    // opened twice.
    EXPECT_TRUE(shown.empty()) << "the form opens the asset itself";

    // Below 4.0.2 it is sent at once, its record cleared and the asset opened.
    server.reset();
    // The recordings of the first half have to go as well: an empty assetForms then proves that
    // the form was bypassed, and the last store event belongs to the run below.
    assetForms.clear();
    store.events.clear();
    connect("4.0.1");
    run(command, editableAsset());
    EXPECT_TRUE(assetForms.empty());
    const QJsonArray sent = requests(QStringLiteral("AssetService/CreateAsset"));
    ASSERT_EQ(sent.size(), 1);
    // Version 4.0.1 also lies below 4.3.0, so the request names the parent by its id.
    EXPECT_EQ(sent[0].toObject()["ParentID"].toInt(), 3);
    EXPECT_FALSE(sent[0].toObject().contains("ParentAssetObjectKey"));
    // The key of the command's own record, derived from the caller's key and the command's id.
    // Clearing it has to be the last thing that happens to the store.
    const meta::RecordKey key = commandKeyOf(editableAsset().recordKey, "new_asset");
    EXPECT_EQ(store.events.back(), "clear " + key.toString());
    EXPECT_EQ(routes(shown), routes({routeTo(miravolt_api::ObjectType_Asset, 100, "New Asset")}));
    EXPECT_TRUE(errors.posted.empty());
}

// --- Asset types and standard items ------------------------------------------------------

TEST_F(CreationCommandsTest, TheTypeAndStandardItemGatesOfVersionAndKnowledgeBasePermission)
{
    // Stores no fields, so the outcomes in the table come from version and permission alone.
    const record::CallerParameters type = callerWith(keyOf(miravolt_api::ObjectType_AssetType, 3));
    struct Case {
        std::string version;
        std::string knowledge;
        bool assetType;
        bool standardItems;
    };
    // Two thresholds meet here. Asset types are offered from 4.3.7 and standard items from 4.0.2;
    // from 4.3.8 on, both also need Edit on the knowledge base. With ReadOnly, 4.3.7 therefore
    // offers both and 4.3.8 neither, and with Edit 4.3.8 offers both again. The rows sit directly
    // on either side of each threshold.
    const std::vector<Case> cases{
        {"4.0.1", "PermissionType_Edit", false, false},
        {"4.0.2", "PermissionType_ReadOnly", false, true},
        {"4.3.6", "PermissionType_Edit", false, true},
        {"4.3.7", "PermissionType_ReadOnly", true, true},
        {"4.3.8", "PermissionType_ReadOnly", false, false},
        {"4.3.8", "PermissionType_Edit", true, true},
    };
    for (const Case &c : cases) {
        connect(c.version, c.knowledge);
        const std::string name = c.version + " " + c.knowledge;
        EXPECT_EQ(commands::newAssetTypeCommand()->commandAvailable(type), c.assetType) << name;
        // The three factories share one gate, so they are checked against the same column. Each
        // call makes a new command, and the version and permission are those of the latest
        // connect.
        for (const auto &factory : {commands::newStandardActionRecordCommand, commands::newStandardDefectRecordCommand,
                                    commands::newStandardInspectionRecordCommand})
            EXPECT_EQ(factory()->commandAvailable(type), c.standardItems) << name << " " << factory()->id();
    }
}

TEST_F(CreationCommandsTest, TheStandardItemsAreSentForTheTypeAndOpenTheNewItem)
{
    connect("4.4.3");
    const record::CallerParameters pump = callerWith(keyOf(miravolt_api::ObjectType_AssetType, 3));
    struct Case {
        commands::RecordCommandPtr command;
        QString method;
        QString descriptionField;
        std::string description;
        ObjectType opened;
    };
    // Each case uses a method of its own, so the journal need not be cleared between them to find
    // exactly one request. Every new item is expected under id 100, because the ids are counted
    // separately for each kind of object.
    const std::vector<Case> cases{
        {commands::newStandardActionRecordCommand(), "AssetTypeService/CreateStandardAction", "StdActionDescription",
         "New Standard Action", miravolt_api::ObjectType_StandardAction},
        {commands::newStandardDefectRecordCommand(), "AssetTypeService/CreateStandardDefect", "StdDefectDescription",
         "New Standard Defect", miravolt_api::ObjectType_StandardDefect},
        {commands::newStandardInspectionRecordCommand(), "AssetTypeService/CreateStandardInspection",
         "StdInspectionDescription", "New Standard Inspection", miravolt_api::ObjectType_StandardInspection},
    };
    for (const Case &c : cases) {
        shown.clear();
        run(c.command, pump);
        const QJsonArray sent = requests(c.method);
        ASSERT_EQ(sent.size(), 1) << c.description;
        EXPECT_EQ(sent[0].toObject()["TypeID"].toInt(), 3);
        EXPECT_EQ(sent[0].toObject()[c.descriptionField].toString().toStdString(), c.description);
        EXPECT_EQ(routes(shown), routes({routeTo(c.opened, 100, c.description)}));
        EXPECT_EQ(store.events.back(), "clear " + commandKeyOf(pump.recordKey, c.command->id()).toString());
    }
    EXPECT_TRUE(errors.posted.empty());

    // A form restored with a success opens the item without a call; one with a failure does
    // nothing.
    const commands::RecordCommandPtr action = commands::newStandardActionRecordCommand();
    // Built without a run, which leaves the single request from the loop above as the count to
    // compare with at the end.
    const FormState form = formOf(action, pump);
    shown.clear();
    // The id 42 differs from the 100 the server gave out earlier, so the route below can come from
    // nothing but the result held in the form.
    testing_support::runTask(action->prepareCommand(
        &context, form.withResult(SendResult::success(std::make_shared<const NumberResult>(numberResult(42)))),
        action->recordingSend()));
    testing_support::runTask(action->prepareCommand(&context, form.withResult(SendResult(serverFailure())),
                                                    action->recordingSend()));
    EXPECT_EQ(routes(shown), routes({routeTo(miravolt_api::ObjectType_StandardAction, 42, "New Standard Action")}));
    EXPECT_EQ(requests(QStringLiteral("AssetTypeService/CreateStandardAction")).size(), 1) << "no further call";
}

TEST_F(CreationCommandsTest, NewAssetTypeOpensTheNewTypeAndShowsItsErrorOnlyFromTheExplorerBarWithoutTheParentsTab)
{
    connect("4.4.3");
    const commands::RecordCommandPtr command = commands::newAssetTypeCommand();
    // Kept in a variable because built is a reference that may point into it.
    const FormState form = formOf(command, callerWith(keyOf(miravolt_api::ObjectType_AssetType, 3)));
    const auto &built = commands::commandOf<miravolt_api::CreateAssetTypeCommand>(form);
    EXPECT_EQ(built.assettypedescription(), "New Type");
    EXPECT_EQ(built.parentassettypeobjectkey().int32value(), 3);
    run(command, callerWith(keyOf(miravolt_api::ObjectType_AssetType, 3)));
    EXPECT_EQ(routes(shown), routes({routeTo(miravolt_api::ObjectType_AssetType, 100, "New Type")}));

    // A parent the server does not know: the framework's record error in every case, the
    // error dialog only from the explorer's bar while no tab shows the parent.
    const record::CallerParameters unknown = callerWith(keyOf(miravolt_api::ObjectType_AssetType, 99));
    // The same caller is run three times, with only the surroundings changed between the runs. The
    // server rejects id 99 each time, so any difference in the dialogs comes from those
    // surroundings.
    run(command, unknown);
    EXPECT_TRUE(errorDialogs.empty()) << "not started from the explorer's bar";

    QObject bar;
    commands::NewAssetTypeExplorerActionBarMarker marker;
    meta::provide(&bar, &marker);
    // Places the context beneath an object that provides the marker, which is how the command
    // recognises a start from the explorer's bar. The marker is a local variable and has to
    // outlive the runs below.
    context.setParent(&bar);
    // A tab counts as the parent's when its label equals the text form of the parent's key.
    // "Home", set for the third run, does not match, and the dialog appears.
    tabLabels = {wire::textForm(unknown.recordKey.objectKey())};
    run(command, unknown);
    EXPECT_TRUE(errorDialogs.empty()) << "the parent's tab is open";
    tabLabels = {"Home"};
    run(command, unknown);
    ASSERT_EQ(errorDialogs.size(), 1u);
    EXPECT_NE(errorDialogs[0]->message().value_or("").find("not found"), std::string::npos);
    // Has to happen before bar goes out of scope: a QObject deletes its children, and the context
    // is a member of the fixture, not a heap object.
    context.setParent(&editorOwner);
    // Three failed runs give three posted errors but one dialog, so the dialog comes in addition
    // to the posted error and does not replace it.
    EXPECT_EQ(errors.posted.size(), 3u) << "each failure is posted for the command's record";
}

// --- Attribute sets ----------------------------------------------------------------------

TEST_F(CreationCommandsTest, NewAttributeSetIsOfTheCallersKind)
{
    connect("4.4.3");
    const commands::RecordCommandPtr command = commands::newAttributeSetCommand();
    // The new set's kind is taken from the attribute set stored in the caller's record. The key
    // cannot supply it, since its own type is AttributeSet in every case.
    const auto setOf = [](ObjectType type) {
        auto set = std::make_shared<miravolt_api::AttributeSet>();
        set->set_attributeid(2);
        set->set_attributetype(type);
        return callerWith(keyOf(miravolt_api::ObjectType_AttributeSet, 2),
                          {{"AttributeSet", std::make_shared<const meta::AttributeSetValue>(set)}});
    };
    // Request and AssetInspection share one description, yet the built set keeps the type it was
    // given. Both are therefore checked, because the description alone would not show the two
    // being mixed up.
    const std::vector<std::pair<ObjectType, std::string>> cases{
        {miravolt_api::ObjectType_Asset, "New Asset Attribute Set"},
        {miravolt_api::ObjectType_Defect, "New Defect Attribute Set"},
        {miravolt_api::ObjectType_Action, "New Action Attribute Set"},
        {miravolt_api::ObjectType_Request, "New Inspection Attribute Set"},
        {miravolt_api::ObjectType_AssetInspection, "New Inspection Attribute Set"},
    };
    for (const auto &[type, description] : cases) {
        const miravolt_api::AttributeSet built = commands::commandOf<miravolt_api::AttributeSet>(formOf(command, setOf(type)));
        EXPECT_EQ(built.attributedescription(), description);
        EXPECT_EQ(built.attributetype(), type);
    }

    run(command, setOf(miravolt_api::ObjectType_Defect));
    const QJsonArray sent = requests(QStringLiteral("KnowledgeBaseService/CreateAttributeSet"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].toObject()["AttributeType"].toString(), QStringLiteral("ObjectType_Defect"));
    // Unlike the other creation commands in these tests, this one opens the new object with an
    // empty title, although the request carries a description.
    EXPECT_EQ(routes(shown), routes({routeTo(miravolt_api::ObjectType_AttributeSet, 100, "")}));

    // Without the stored set the run fails with a record error and sends nothing.
    const record::CallerParameters bare = callerWith(keyOf(miravolt_api::ObjectType_AttributeSet, 2));
    run(command, bare);
    ASSERT_EQ(errors.posted.size(), 1u);
    // The error is posted under the caller's own key, not under a key derived for the command's
    // record.
    EXPECT_EQ(errors.posted[0].key, bare.recordKey);
    // The one request is that of the successful run above, so the failed run added none.
    EXPECT_EQ(requests(QStringLiteral("KnowledgeBaseService/CreateAttributeSet")).size(), 1);

    EXPECT_FALSE(command->commandAvailable(callerWith(keyOf(miravolt_api::ObjectType_Asset, 2))));
    connect("4.3.8", "PermissionType_ReadOnly");
    EXPECT_FALSE(command->commandAvailable(setOf(miravolt_api::ObjectType_Asset)));
}

// --- Resource types ----------------------------------------------------------------------

TEST_F(CreationCommandsTest, TheSevenResourceTypeCommandsAsData)
{
    connect("4.4.3");
    struct Row {
        commands::RecordCommandPtr (*factory)();
        std::string id;
        std::string caption;
        ObjectType type;
        std::string resourceName;
        bool topLevel;
    };
    // The top-level rows repeat the type and the resource name of an earlier row. What sets them
    // apart is the parent they send and whether a deleted caller is accepted. Their place after
    // the plain rows matters to the ids expected at the end of the loop.
    const std::vector<Row> table{
        {commands::newContractorCommand, "new_contractor_rate_command", "Contractor Rate", miravolt_api::ObjectType_ResourceC,
         "New Contractor Rate", false},
        {commands::newMaterialCommand, "new_material_command", "Material", miravolt_api::ObjectType_ResourceM, "New Materials", false},
        {commands::newEquipmentCommand, "new_equipment_command", "Equipment", miravolt_api::ObjectType_ResourceE, "New Equipment",
         false},
        {commands::newLabourCommand, "new_labour_command", "Labour", miravolt_api::ObjectType_ResourceL, "New Labour", false},
        {commands::newTopLevelMaterialCommand, "new_top_level_material_command", "Top Level Material",
         miravolt_api::ObjectType_ResourceM, "New Materials", true},
        {commands::newTopLevelEquipmentCommand, "new_top_level_equipment_command", "Top Level Equipment",
         miravolt_api::ObjectType_ResourceE, "New Equipment", true},
        {commands::newTopLevelLabourCommand, "new_top_level_labour_command", "Top Level Labour",
         miravolt_api::ObjectType_ResourceL, "New Labour", true},
    };
    // The journal is not emptied between the rows, so the expected count rises by one with each
    // and the newest request is the last.
    int sent = 0;
    for (const Row &row : table) {
        const commands::RecordCommandPtr command = row.factory();
        EXPECT_EQ(command->id(), row.id);
        EXPECT_EQ(command->caption(), row.caption);
        EXPECT_EQ(command->objectTypes(), std::vector<ObjectType>{row.type});
        const record::CallerParameters selected = callerWith(keyOf(row.type, 5), {truth("Deleted", false)});
        const record::CallerParameters deleted = callerWith(keyOf(row.type, 5), {truth("Deleted", true)});
        // Hidden and available are separate answers: these commands report themselves hidden and
        // can still be run.
        EXPECT_TRUE(command->commandHidden(selected)) << row.id;
        EXPECT_TRUE(command->commandAvailable(selected)) << row.id;
        // A deleted type may not get a child. A top-level command does not place the new type
        // beneath the caller, so the deletion does not matter to it.
        EXPECT_EQ(command->commandAvailable(deleted), row.topLevel) << row.id << ": a deleted parent";
        EXPECT_FALSE(command->commandAvailable(callerWith(keyOf(miravolt_api::ObjectType_Asset, 5)))) << row.id;

        editor.current.clear();
        run(command, selected);
        const QJsonArray requestsSent = requests(QStringLiteral("ResourceService/NewResourceType"));
        ASSERT_EQ(requestsSent.size(), ++sent) << row.id;
        const QJsonObject request = requestsSent.last().toObject();
        EXPECT_EQ(request["ResourceName"].toString().toStdString(), row.resourceName);
        // toInt gives 0 for a missing value as well, so for the top-level rows this accepts a key
        // with the id 0 and a request without one. For the others it must be the caller's id, 5.
        EXPECT_EQ(request["ParentResourceObjectKey"].toObject()["int32Value"].toInt(), row.topLevel ? 0 : 5)
            << row.id << ": a top-level type goes under the root";
        // The list editor receives its new record from a queued step, not during the run. Without
        // this the list would still be empty here.
        testing_support::processPendingEvents();
        ASSERT_EQ(editor.current.size(), 1u) << row.id;
        // Ids count up from 100 for each object type. The plain material command takes 100, so the
        // top-level one, creating the same type later, gets 101; equipment and labour follow the
        // same pattern. Reordering the table or adding a second row for a type changes these
        // numbers.
        EXPECT_EQ(editor.current[0], meta::objectKeyString(keyOf(row.type, 100 + (row.topLevel ? 1 : 0))))
            << row.id << ": the new type is the list editor's current record";
    }
    EXPECT_TRUE(errors.posted.empty());

    connect("4.3.9");
    EXPECT_FALSE(commands::newLabourCommand()->commandAvailable(callerWith(keyOf(miravolt_api::ObjectType_ResourceL, 5))));
    // The knowledge-base permission stays at Edit, which leaves the resources permission as the
    // one that is read-only here.
    connect("4.3.10", "PermissionType_Edit", "PermissionType_ReadOnly");
    EXPECT_FALSE(commands::newLabourCommand()->commandAvailable(callerWith(keyOf(miravolt_api::ObjectType_ResourceL, 5))));
}

// --- New Condition Inspection ------------------------------------------------------------

TEST_F(CreationCommandsTest, TheConditionInspectionFormItsDefaultsAndItsKeys)
{
    connect("4.3.9");
    // Created after connect, so that its access is the last one installed and the defaults below
    // are read from it.
    const ProfileSession profile;
    // The values entered last are kept for the whole session, beyond a single command. They are
    // reset here so that no earlier inspector takes precedence over the session's user, and again
    // further down so that later tests start without them.
    meta::resetSessionValues();
    meta::lastEnteredInspectionType().setValue(4);
    testing_support::FakeClock clock(QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC));
    const commands::RecordCommandPtr command = commands::newConditionInspectionCommand();

    const FormState first = formOf(command, editableAsset());
    // A new object's key is made from its creation time. Moving the clock by 5 ms gives the second
    // form a time of its own, without waiting for real time to pass.
    clock.advance(std::chrono::milliseconds(5));
    const FormState second = formOf(command, editableAsset());
    // Stops the test before the optional second keys are dereferenced. The second key stands for
    // the inspection being entered, beside the first part that names the asset.
    ASSERT_TRUE(first.recordKey().objectKey2() && second.recordKey().objectKey2());
    EXPECT_EQ(first.recordKey().objectKey2()->objecttype(), miravolt_api::ObjectType_ConditionHistory);
    EXPECT_TRUE(meta::isNewItem(*first.recordKey().objectKey2()));
    EXPECT_NE(meta::objectKeyString(*first.recordKey().objectKey2()), meta::objectKeyString(*second.recordKey().objectKey2()))
        << "each run has its own working copy";

    const auto &built = commands::commandOf<miravolt_api::NewConditionInspectionCommand>(first);
    EXPECT_EQ(built.assetobjectkey().int32value(), 3);
    EXPECT_FALSE(built.has_assetid());
    // Compares whole seconds, which is enough because the clock was set to a full minute when the
    // first form was built.
    EXPECT_EQ(built.inspection().inspectiondate().seconds(),
              meta::dateTimeToTimestamp(QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC)).seconds());
    EXPECT_EQ(built.inspection().inspector(), "DREYES") << "the session's application user";
    EXPECT_EQ(built.inspection().inspectororganisation(), "Harbourside Council") << "the profile's organisation";
    EXPECT_EQ(built.inspection().inspectiontype().value(), 4);
    // The inspector entered last wins over the application user: with both present the new form
    // names JSMITH, where the earlier one named DREYES.
    meta::lastEnteredInspector().setValue("JSMITH");
    EXPECT_EQ(commands::commandOf<miravolt_api::NewConditionInspectionCommand>(formOf(command, editableAsset()))
                  .inspection()
                  .inspector(),
              "JSMITH")
        << "the inspector entered last";
    meta::resetSessionValues();

    // The form: a dialog as large as the screen that a tap outside closes, and the five fields
    // of "Inspection Details".
    testing_support::runTask(command->prepareCommand(&context, first, command->recordingSend()));
    ASSERT_EQ(dialogs.size(), 1u);
    const auto &[page, dialog] = dialogs[0];
    EXPECT_EQ(page->title(), "New Condition Inspection");
    EXPECT_TRUE(dialog.barrierDismissible);
    EXPECT_EQ(dialog.widthFraction, 1);
    EXPECT_EQ(dialog.heightFraction, 1);
    EXPECT_EQ(fieldRows(formDescription(*page)), rows({"Inspection Details: Inspection.Inspector \"Inspector\"",
                                                      "Inspection Details: Inspection.InspectionDate \"Inspection Date\"",
                                                      "Inspection Details: Inspection.InspectorOrganisation \"Organisation\"",
                                                      "Inspection Details: Inspection.InspectionType \"Inspection Type\"",
                                                      "Inspection Details: Inspection.InspectionNotes \"Notes\""}));
}

TEST_F(CreationCommandsTest, TheConditionInspectionIsSentOnlineStashedOfflineAndOfferedOnSavedAssetsBelow4310)
{
    connect("4.3.9");
    // Kept so that its record key is known later. Each new form gets a second key of its own, and
    // the store event has to name exactly this one.
    const commands::RecordCommandPtr command = commands::newConditionInspectionCommand();
    const FormState form = formOf(command, editableAsset());

    // Submitted from its page: the page closes, the command is sent, its record cleared, and
    // the close step acts on what lay below the dialog.
    testing_support::runTask(command->prepareCommand(&context, form, command->recordingSend()));
    ASSERT_EQ(dialogs.size(), 1u);
    // Opening the dialog sends nothing by itself. The request expected below results from this
    // submission.
    submitTyped(*dialogs[0].first, "Inspection.InspectionNotes", "Bearing noise");
    const QJsonArray sent = requests(QStringLiteral("AssetService/NewConditionInspection"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].toObject()["AssetObjectKey"].toObject()["int32Value"].toInt(), 3);
    EXPECT_EQ(sent[0].toObject()["Inspection"].toObject()["InspectionNotes"].toString(), QStringLiteral("Bearing noise"));
    EXPECT_EQ(store.events.back(), "clear " + form.recordKey().toString());
    EXPECT_EQ(closed, std::vector<QObject *>{&pageWidget});
    EXPECT_TRUE(errors.posted.empty());

    // Offline it goes to the stash: the information, no call.
    offline.offline = true;
    // Calls the sending step directly, without the dialog, so the result of stashing can be
    // examined on its own.
    const SendResult stashed = testing_support::runTask(command->factorySend(form));
    EXPECT_TRUE(stashed.isSuccess());
    // Allows for both ways of having no value, an absent one and one that is present but null.
    // Code that follows a success must not count on an id or an answer here.
    EXPECT_FALSE(stashed.value() && *stashed.value()) << "a success without a value";
    EXPECT_EQ(infos, std::vector<std::string>{"Data successfully saved in stash"});
    EXPECT_EQ(requests(QStringLiteral("AssetService/NewConditionInspection")).size(), 1);

    // Offered on a new asset offline; on saved assets only below API 4.3.10.
    EXPECT_TRUE(command->commandAvailable(callerWith(meta::objectKeyFor(miravolt_api::ObjectType_Asset))));
    offline.offline = false;
    connect("4.4.3");
    EXPECT_FALSE(command->commandAvailable(editableAsset()));
    // Versions compare part by part as numbers, so 4.3.10 is newer than 4.3.9 and the command is
    // withdrawn. Compared as text, "4.3.10" would sort before "4.3.9" and the command would
    // wrongly still be offered.
    connect("4.3.10");
    EXPECT_FALSE(command->commandAvailable(editableAsset()));
    connect("4.3.9");
    EXPECT_TRUE(command->commandAvailable(editableAsset()));
    EXPECT_FALSE(command->commandAvailable(
        callerWith(keyOf(miravolt_api::ObjectType_Asset, 3), {text("Status", "Disposed"), number("Permission", 11)})));
    EXPECT_FALSE(command->commandAvailable(callerWith(keyOf(miravolt_api::ObjectType_Asset, 3), {number("Permission", 5)})));
    // The counterpart of the absent asset id in the previous test: below 4.3.0 the asset is named
    // by its id.
    connect("4.2.9");
    EXPECT_EQ(commands::commandOf<miravolt_api::NewConditionInspectionCommand>(formOf(command, editableAsset())).assetid(), 3)
        << "before 4.3.0 the asset's id";
}

// --- New Map View ------------------------------------------------------------------------

TEST_F(CreationCommandsTest, NewMapViewSendsItsChangeSetReloadsTheFiltersAndOpensTheMapView)
{
    connect("4.4.3");
    const commands::RecordCommandPtr command = commands::newMapViewRecordCommand();
    // The caller is a map view that has not been saved, and its "owner" field is what the request
    // later carries as its user.
    const record::CallerParameters mapPage =
        callerWith(meta::objectKeyFor(miravolt_api::ObjectType_MapView), {text("owner", "DREYES")});
    testing_support::runTask(command->run(&context, mapPage, nullptr));
    ASSERT_EQ(dialogs.size(), 1u);
    // These are references into the vector, and the submit lambda uses page further down. They
    // stay valid only as long as no other dialog is recorded in this test.
    const auto &[page, dialog] = dialogs[0];
    EXPECT_EQ(page->title(), "New Map View");
    EXPECT_FALSE(dialog.barrierDismissible);
    EXPECT_EQ(dialog.widthFraction, 1);
    EXPECT_DOUBLE_EQ(dialog.heightFraction, 0.8);

    // The blank at the start of each line is the group's name, a single space. A field with an
    // empty group would begin with the colon.
    EXPECT_EQ(fieldRows(formDescription(*page)), rows({" : Name \"Map View Name\" required", " : Filters \"User Views\""}));

    // A failed send keeps the dialog open.
    server.injectFault(QJsonObject{{"method", "MapViewService/CreateMapView"}, {"kind", "status"}, {"code", "invalid_argument"}, {"message", "name taken"}});
    // A submission can return while its operation is still going on. The wait ends once the newest
    // stored state has no operation left, and the check for an empty list guards the access to the
    // last element.
    const auto submit = [&](const std::string &name) {
        submitTyped(*page, "Name", name);
        testing_support::waitFor([&] { return !store.states.empty() && !store.states.back()->op(); });
    };
    submit("Harbour View");
    EXPECT_TRUE(closed.empty()) << "the dialog stays open";
    EXPECT_TRUE(mapViews.empty());
    ASSERT_EQ(errors.posted.size(), 1u);

    // A success: the change set as the server saw it, the dialog closed, the record cleared,
    // the filters reloaded before the map view opens.
    store.states.clear();
    // The states were cleared just before this because the failed attempt left a finished state
    // behind. The wait inside submit would accept that one at once and return before the second
    // attempt had ended.
    submit("Harbour View");
    testing_support::waitFor([&] { return !mapViews.empty(); });
    const QJsonArray sent = requests(QStringLiteral("MapViewService/CreateMapView"));
    // The failed attempt was recorded too, so there are two requests and the accepted one has
    // index 1.
    ASSERT_EQ(sent.size(), 2);
    const QJsonObject changeSet = sent[1].toObject();
    // The default of -1 separates a field that is present with the value 0, as required here, from
    // one that is missing.
    EXPECT_EQ(changeSet["MapViewID"].toInt(-1), 0);
    // The filters are listed as changed although just the name was typed, so the change set names
    // both fields of the form and not merely the edited one.
    EXPECT_EQ(changeSet["Changes"].toArray(), (QJsonArray{"Name", "Filters"}));
    EXPECT_EQ(changeSet["Updated"].toObject()["Name"].toString(), QStringLiteral("Harbour View"));
    EXPECT_TRUE(changeSet["Original"].toObject().isEmpty());
    EXPECT_EQ(changeSet["Usr"].toString(), QStringLiteral("DREYES"));
    EXPECT_EQ(closed, std::vector<QObject *>{&pageWidget});
    const meta::RecordKey key = commandKeyOf(mapPage.recordKey, "new_map_view");
    // Searches all events instead of looking at the last, so neither the order of clearing and
    // forgetting nor any later event is pinned down by this test.
    EXPECT_NE(std::ranges::find(store.events, "clear " + key.toString()), store.events.end());
    EXPECT_NE(std::ranges::find(store.events, "forget " + key.toString()), store.events.end());
    ASSERT_EQ(mapViews.size(), 1u);
    EXPECT_EQ(mapViews[0].first, 100);
    // Sampled when the map view opened. A 0 would mean that the page was shown before the filters
    // had been requested.
    EXPECT_EQ(mapViews[0].second, 1) << "the filters of \"MapViews\" were asked for before the page opened";
    EXPECT_EQ(requests(QStringLiteral("ViewService/ListFilters"))[0].toObject()["Context"].toString(), QStringLiteral("MapViews"));
    const auto result = store.states.back()->result();
    // Checks each level before the next line dereferences it: that a result exists, that it is a
    // success and that it holds a value. The cast that follows is to a reference and throws if the
    // answer has another type.
    ASSERT_TRUE(result && result->isSuccess() && result->value());
    const auto &answer = dynamic_cast<const miravolt_api::ChangeSetResult &>(**result->value());
    EXPECT_EQ(meta::objectKeyString(answer.objectkey()), meta::objectKeyString(keyOf(miravolt_api::ObjectType_MapView, 100)));
    EXPECT_TRUE(answer.accepted());

    // A caller without an owner sends an empty user.
    const FormState bare = formOf(command, callerWith(meta::objectKeyFor(miravolt_api::ObjectType_MapView)));
    testing_support::runTask(command->factorySend(bare));
    // Index 2 is the third call, after the failed and the successful one. A field missing from the
    // request reads as an empty string too, so leaving the user out and sending it empty both
    // pass.
    EXPECT_EQ(requests(QStringLiteral("MapViewService/CreateMapView"))[2].toObject()["Usr"].toString(), QString());
}

// --- Accounts ----------------------------------------------------------------------------

TEST_F(CreationCommandsTest, NewUserAndNewGroupPutANewKeyInTheListEditorAfterTheFrame)
{
    connect("4.4.3");
    testing_support::FakeClock clock(QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC));
    for (const auto &[factory, type] : {std::pair{&commands::newUserCommand, miravolt_api::ObjectType_User},
                                        std::pair{&commands::newGroupCommand, miravolt_api::ObjectType_Group}}) {
        const commands::RecordCommandPtr command = factory();
        // The id is 0 here, so the command has to be available without a particular user or group
        // being selected.
        const record::CallerParameters accounts = callerWith(keyOf(type, 0));
        EXPECT_TRUE(command->commandHidden(accounts));
        EXPECT_TRUE(command->commandAvailable(accounts));
        EXPECT_FALSE(command->commandAvailable(callerWith(keyOf(miravolt_api::ObjectType_Asset, 3))));
        editor.current.clear();
        store.events.clear();

        run(command, accounts);
        EXPECT_TRUE(editor.current.empty()) << "not during the frame";
        // The clock moves before the queued step of the first run is processed. The key's time is
        // taken during the run itself, so the first key carries 09:30:00.000 and the second
        // 09:30:00.003. If the key were made in the queued step, both would carry the later time
        // and be equal.
        clock.advance(std::chrono::milliseconds(3));
        testing_support::processPendingEvents();
        run(command, accounts);
        testing_support::processPendingEvents();
        ASSERT_EQ(editor.current.size(), 2u) << command->id();
        EXPECT_NE(editor.current[0], editor.current[1]) << "two runs, two new keys";
        // The clock has stood still since the second run, so the present time is also the creation
        // time in that run's key and the expected key can be rebuilt from it.
        const QDateTime latest = clock.now();
        EXPECT_EQ(editor.current[1],
                  meta::objectKeyString(meta::objectKeyFor(type, {.createTime = meta::dateTimeToTimestamp(latest)})))
            << "the latest is shown last";
        // These two commands hand a key to the list editor and store no form, so the store must
        // record no events, not even a clearing at the end.
        EXPECT_TRUE(store.events.empty()) << "no command record";
    }
}

} // namespace creation_commands_test
