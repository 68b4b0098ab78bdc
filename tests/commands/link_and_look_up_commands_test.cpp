// Open of a link field and the look-ups of the server extensions.
#include "field_menu_test_support.h"

#include "commands/field_command_dependencies.h"
#include "commands/field_menu_commands.h"

#include "api/session/deployment_configuration.h"
#include "meta/keys/deep_link.h"
#include "meta/keys/pinned_item.h"
#include "meta/values/hierarchy_value.h"
#include "platform/url_launcher.h"
#include "record/header_collection.h"
#include "support/fake_record_store.h"
#include "support/test_record_state.h"

#include "miravolt_software/api_v4/extension.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <gtest/gtest.h>

namespace link_and_look_up_commands_test {

using namespace field_menu_testing;

// Checks when the link and look-up commands are offered for a field and what running them does,
// without a browser, a page or a real dialog. A test builds an OpenField from a FieldSpec, asks
// the command about that state, runs it and compares what the injected dependencies recorded. The
// commands get no dependencies as arguments, so the fixture or scoped object that installs them
// must exist before a command is asked or run. The host below serves both the encoder of the test
// links and the parser in LinkFixture, and the two must agree.
constexpr const char *kLinkHost = "harbourside.miravolt.test";

class RecordingLauncher final : public platform::UrlLauncher {
public:
    std::vector<QUrl> launched;
    // Says yes to any URL, so a refusal in these tests cannot come from the launcher.
    QCoro::Task<bool> canLaunch(QUrl) override { co_return true; }
    QCoro::Task<bool> launch(QUrl url) override
    {
        // Keeps the URL instead of starting a browser.
        launched.push_back(url);
        co_return true;
    }
};

// Member order matters. `launcher` exists before it is registered, and `opened` exists before the
// dependencies that write to it. Destruction runs the other way round, so the dependencies go
// before the vector.
struct LinkFixture {
    RecordingLauncher launcher;
    platform::ScopedUrlLauncher installedLauncher { launcher };
    // Read before the initialiser of `installed` puts the test host in place. If it stood below
    // `installed`, it would hold the test host and the destructor would restore the wrong
    // configuration.
    api::DeploymentConfiguration previous = api::DeploymentConfiguration::current();
    std::vector<std::string> opened;
    bool pinThrows = false;
    // A lambda called on the spot, so that the deep link host is installed as part of building
    // this member, before a test body can ask a command anything.
    commands::ScopedFieldCommandDependencies installed { [this] {
        api::DeploymentConfiguration::install(previous.withDeepLinkHost(QString::fromLatin1(kLinkHost)));
        commands::FieldCommandDependencies d;
        // Gives an item only for a text that parses as a deep link on the test host. Other texts
        // give nullopt, and the table below expects a plain https address to end at the launcher
        // instead.
        d.parsePinnedItem = [](const std::string &text) -> std::optional<meta::PinnedItem> {
            const auto key = meta::tryParseDeepLinkForObject(text, kLinkHost);
            if (!key)
                return std::nullopt;
            return meta::PinnedItem { .title = QStringLiteral("Asset"), .objectKey = *key };
        };
        // Records the number of the key as text, so a link to asset 3 leaves "3" in `opened`.
        d.openPinned = [this](QObject *, meta::PinnedItem item) -> QCoro::Task<void> {
            opened.push_back(std::to_string(item.objectKey.int32value()));
            co_return;
        };
        return d;
    }() };
    // Runs before the members are destroyed, so `previous` is still intact. Without it the test
    // host would stay installed for later tests in the process.
    ~LinkFixture() { api::DeploymentConfiguration::install(previous); }
};

// Puts `stored` into the record and `pending` into the changes, leaving the stored value alone, so
// a test can tell which of the two a command reads.
FieldSpec linkField(const std::string &stored, std::optional<std::string> pending = std::nullopt)
{
    FieldSpec spec { .path = "WebLink", .stored = { { "WebLink", text(stored) } } };
    if (pending)
        spec.changes.set("WebLink", meta::makeUpdate(text(*pending)));
    return spec;
}

TEST(OpenLinkFieldCommandTest, OpenReadsTheStoredTextOnly)
{
    const std::string deepLink = meta::encodeDeepLinkForObjectKey(keyOf(miravolt_api::ObjectType_Asset, 3), kLinkHost);
    struct Row {
        std::string name;
        FieldSpec spec;
        bool offered;
        std::vector<QUrl> launched;
        std::vector<std::string> opened;
    };
    // At most one of the last two columns is filled: a web address goes to the launcher, a deep
    // link to openPinned.
    const std::vector<Row> rows {
        { "an https address", linkField("https://docs.example.org/pump"), true,
            { QUrl("https://docs.example.org/pump") }, {} },
        { "the scheme in capitals", linkField("HTTPS://docs.example.org/a"), true,
            { QUrl("HTTPS://docs.example.org/a") }, {} },
        { "an http address", linkField("http://docs.example.org/pump"), false, {}, {} },
        { "plain words", linkField("see the manual"), false, {}, {} },
        { "a deep link to an object", linkField(deepLink), true, {}, { "3" } },
        { "an unsaved changed link", linkField("https://stored.example.org/", "https://changed.example.org/"), true,
            { QUrl("https://stored.example.org/") }, {} },
        { "an unsaved link over plain words", linkField("plain", "https://changed.example.org/"), false, {}, {} },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new fixture per row starts with empty recordings, so one row cannot satisfy or spoil
        // the next.
        LinkFixture links;
        OpenField field(row.spec);
        EXPECT_EQ(commands::canOpenLink(field.state), row.offered);
        if (!row.offered)
            continue;
        // The recordings are compared straight afterwards without processing events, so the launch
        // or the opening must be done when run returns.
        ASSERT_TRUE(commands::newOpenLinkFieldCommand().run(nullptr, field.state).isSuccess());
        EXPECT_EQ(links.launcher.launched, row.launched);
        EXPECT_EQ(links.opened, row.opened);
    }
}

// Handles the two pin actions. The first handler records and throws, the second records and
// answers false, which shows whether a failure of one holds up the other or the page.
struct Pins : meta::StoreBase {
    std::vector<std::string> recent;
    std::vector<std::string> active;
    Pins()
    {
        on(meta::pinAsRecentlyViewed, [this](const meta::PinnedItemPtr &item) -> QCoro::Task<bool> {
            recent.push_back(std::to_string(item->objectKey.int32value()));
            // Thrown after recording, so `recent` proves that the handler ran. The co_return below
            // is not reached, but it makes the lambda a coroutine; without it the exception would
            // leave the call itself instead of being carried by the Task.
            throw std::runtime_error("the pinned items are full");
            co_return false;
        });
        on(meta::setItemAsActive, [this](const meta::PinnedItemPtr &item) -> QCoro::Task<bool> {
            active.push_back(std::to_string(item->objectKey.int32value()));
            co_return false;
        });
    }
};

// A failing first pin must cost neither the page nor the second pin: asset 7 is expected in
// `opened`, `recent` and `active`, and run still reports success.
TEST(OpenLinkFieldCommandTest, ADeepLinkIsPinnedAndOpenedEvenWhenThePinFails)
{
    LinkFixture links;
    Pins pins;
    OpenField field(linkField(meta::encodeDeepLinkForObjectKey(keyOf(miravolt_api::ObjectType_Asset, 7), kLinkHost)));
    ASSERT_TRUE(commands::newOpenLinkFieldCommand().run(nullptr, field.state).isSuccess());
    EXPECT_EQ(links.opened, std::vector<std::string> { "7" }) << "the page opens";
    // Lets queued work run, and then work which that has queued in turn, before the pin lists are
    // read. The page was checked earlier, so it may not depend on these passes.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(pins.recent, std::vector<std::string> { "7" });
    EXPECT_EQ(pins.active, std::vector<std::string> { "7" });
    EXPECT_TRUE(links.launcher.launched.empty()) << "no browser for a deep link";
}

// Sets only what the look-up tests share. Category, asset type, code and copy-down stay unset, and
// a test that needs them adds them to the result.
miravolt_api::ExtensionConfiguration lookUp(
    const std::string &name, miravolt_api::ObjectType type, const std::string &field)
{
    miravolt_api::ExtensionConfiguration extension;
    extension.set_hookname(name);
    extension.set_hooktype(miravolt_api::HookType::Lookup_Function);
    extension.set_objecttype(type);
    extension.set_fieldname(field);
    extension.set_hookurl("http://127.0.0.1:9/hooks/lookup/owner");
    return extension;
}

// Version, field name and object type must all fit. The refusals each change one of them: an older
// server, OwnerPhone for OwnerName, Defect for Asset.
TEST(LookUpFieldCommandTest, TheIdCaptionAndTheServersVersion)
{
    const commands::FieldCommand command
        = commands::lookUpFieldCommandFor(lookUp("Find Owner", miravolt_api::ObjectType_Asset, "OwnerName"));
    // The id is a prefix followed by the hook name in lower case with the blank as an underscore.
    // No separator stands between them, hence "commandfind_owner".
    EXPECT_EQ(command.id(), "look_up_commandfind_owner");
    EXPECT_EQ(command.caption(), "Find Owner");
    OpenField field({ .path = "OwnerName", .stored = { { "OwnerName", text("") } } });
    EXPECT_EQ(command.getCaption(field.state), "Find Owner");
    {
        // The braces end the lower version before the next one is installed. The same command
        // object is asked under both, so it must look at the version when asked and not keep one
        // from its creation.
        ScopedApiVersion api(false);
        EXPECT_FALSE(command.commandAvailable(field.state)) << "below 4.3.4";
    }
    ScopedApiVersion api(true);
    EXPECT_TRUE(command.commandAvailable(field.state));
    OpenField other({ .path = "OwnerPhone", .stored = { { "OwnerPhone", text("") } } });
    EXPECT_FALSE(command.commandAvailable(other.state)) << "another field of the type";
    OpenField defect(
        { .path = "OwnerName", .type = miravolt_api::ObjectType_Defect, .stored = { { "OwnerName", text("") } } });
    EXPECT_FALSE(command.commandAvailable(defect.state)) << "another type";
}

// The look-up is bound to id 40 with code MNT. The exact key matches without copy-down; with it,
// codes below match too. "MNT.PUMP" is below because a dot follows the whole code, "MNTX" merely
// shares letters, and "OPS.MNT" holds the code too late.
TEST(LookUpFieldCommandTest, ACategoryOrTypeLookUpAppliesToItsOwnAndWithCopyDownToThoseBelow)
{
    ScopedApiVersion api(true);
    const auto category = [](int id) { return keyOf(miravolt_api::ObjectType_ActionCategory, id); };
    const auto type = [](int id) { return keyOf(miravolt_api::ObjectType_AssetType, id); };
    // Each id is stored as a category and as an asset type with the same code, so the rows can
    // cover both. The records below are built from a key alone, so the code to compare has to come
    // from these headers.
    for (const auto &[id, code] : std::vector<std::pair<int, std::string>> {
             { 40, "MNT" }, { 41, "MNT.PUMP" }, { 42, "MNTX" }, { 43, "OPS.MNT" } }) {
        miravolt_api::ObjectHeader header;
        *header.mutable_objectkey() = category(id);
        header.set_codevalue(code);
        record::headerCollection().put(header);
        *header.mutable_objectkey() = type(id);
        record::headerCollection().put(header);
    }
    struct Row {
        std::string name;
        bool byType;
        bool copyDown;
        int stored;
        bool offered;
    };
    const std::vector<Row> rows {
        { "the exact category", false, false, 40, true },
        { "a category below it, without copy-down", false, false, 41, false },
        { "a category below it, with copy-down", false, true, 41, true },
        { "a code that only starts with the same letters", false, true, 42, false },
        { "a code holding it further on", false, true, 43, false },
        { "the exact asset type", true, false, 40, true },
        { "an asset type below it, with copy-down", true, true, 41, true },
        { "an asset type below it, without copy-down", true, false, 41, false },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const miravolt_api::ObjectType owner
            = row.byType ? miravolt_api::ObjectType_Asset : miravolt_api::ObjectType_Action;
        miravolt_api::ExtensionConfiguration extension = lookUp("Find Part", owner, "PartNumber");
        if (row.byType)
            *extension.mutable_assettype() = type(40);
        else
            *extension.mutable_actioncategory() = category(40);
        extension.set_copydown(row.copyDown);
        extension.set_codevalue("MNT");
        const std::string classifier = row.byType ? "TypeID" : "CategoryID";
        OpenField field({ .path = "PartNumber",
            .type = owner,
            .stored = { { "PartNumber", text("") },
                { classifier, hierarchyOf(row.byType ? type(row.stored) : category(row.stored)) } } });
        EXPECT_EQ(commands::lookUpFieldCommandFor(extension).commandAvailable(field.state), row.offered);
    }
    // The collection is reached through a global accessor and outlives the test, so the headers
    // must go. A failed EXPECT does not leave the loop, so this line is still reached.
    record::headerCollection().clear();
}

// Being shown and being usable are separate: a lock with a status leaves the command available but
// disabled. A run takes the focus, asks the dialog and writes its answer, or writes nothing when
// there is none.
TEST(LookUpFieldCommandTest, ALockedRecordShowsTheLookUpDisabledAndAChoiceIsWritten)
{
    ScopedApiVersion api(true);
    testing_support::FakeRecordStore store;
    std::vector<std::string> calls;
    // The dialog lambda holds this by reference and reads it at each call, so resetting it later
    // turns the same dialog into one closed without a choice.
    std::optional<std::string> answer = "Harbour Board";
    commands::FieldCommandDependencies d;
    // Writes to the same list as the dialog, so the order can be checked: the focus is taken
    // first.
    d.clearFocus = [&calls] { calls.push_back("focus taken"); };
    d.lookUpDialog = [&](QObject *, const miravolt_api::ExtensionConfiguration &extension,
                         meta::FieldState &) -> QCoro::Task<std::optional<std::string>> {
        calls.push_back("dialog " + extension.hookname());
        co_return answer;
    };
    // Declared after `calls` and `answer`, to which its lambdas refer, so it is uninstalled before
    // they are destroyed.
    commands::ScopedFieldCommandDependencies installed(std::move(d));
    const commands::FieldCommand command
        = commands::lookUpFieldCommandFor(lookUp("Find Owner", miravolt_api::ObjectType_Asset, "OwnerName"));
    OpenField field({ .path = "OwnerName", .stored = { { "OwnerName", text("old") } } });

    // The lock is not part of the field's own state. It reaches the command through the store's
    // active record.
    auto locked = std::make_shared<testing_support::TestRecordState>();
    locked->record = field.record();
    locked->recordLock = std::make_shared<miravolt_api::Lock>();
    locked->recordLock->add_status("Completed");
    store.setActive(locked);
    EXPECT_TRUE(command.commandAvailable(field.state));
    EXPECT_FALSE(command.commandEnabled(field.state)) << "locked";
    // Changed in place after setActive, so the command must read the lock when asked. It is the
    // status entry that disables, not the mere presence of a lock.
    locked->recordLock->clear_status();
    EXPECT_TRUE(command.commandEnabled(field.state)) << "a lock without a status entry";

    ASSERT_TRUE(command.run(nullptr, field.state).isSuccess());
    EXPECT_EQ(calls, (std::vector<std::string> { "focus taken", "dialog Find Owner" }));
    EXPECT_EQ(field.currentText("OwnerName"), "Harbour Board");
    EXPECT_EQ(field.controller->dirtyMarks.size(), 1U) << "an update of the field";

    answer.reset();
    // The first field now holds the new text, so a fresh one starting at "old" is needed to make
    // an unwanted write visible.
    OpenField closed({ .path = "OwnerName", .stored = { { "OwnerName", text("old") } } });
    ASSERT_TRUE(command.run(nullptr, closed.state).isSuccess());
    EXPECT_EQ(closed.currentText("OwnerName"), "old") << "a closed dialog changes nothing";
}

} // namespace link_and_look_up_commands_test
