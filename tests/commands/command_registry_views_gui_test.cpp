// The registries as the screens show them: a restored command of an id the offline list does
// not hold shows the command-not-found dialog, the asset page's task drawer lists the commands
// of the mode in force at its next refresh, the stash titles a command by its caption, and the
// command form page shows its title and offers a submit only when it has one.
#include "command_test_support.h"

#include "commands/command_for_record_model_page.h"
#include "commands/record_command_registry.h"
#include "commands/views/command_form_page_view.h"
#include "commands/views/command_views.h"

#include "api/network/network_status.h"
#include "form/record_form.h"
#include "form/record_task_drawer.h"
#include "form/save_record_button.h"
#include "meta/metadata/api_version_gate.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/form_tree_group.h"
#include "meta/values/string_value.h"
#include "pages/stash_rules.h"
#include "record/form_items.h"
#include "record/object_form_descriptions.h"
#include "record/record_controller.h"
#include "record/record_model.h"
#include "shell/models/routes.h"
#include "support/fake_clock.h"
#include "support/fake_connectivity_service.h"
#include "support/fake_record_store.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/dialogs/common_dialog.h"
#include "widgets/observable_values.h"
#include "widgets/widget_hooks.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/map_view.pb.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace command_testing;
using miravolt_api::ObjectType_Asset;

// The record library's registry is the command registry's while it lives.
class InstalledRecordRegistry {
public:
    // The setter hands back the provider it replaces, so one expression installs the command
    // registry's entries and keeps what the destructor puts back.
    InstalledRecordRegistry() : m_previous(record::setRecordCommandRegistryProvider(commands::recordCommandEntries)) {}
    ~InstalledRecordRegistry() { record::setRecordCommandRegistryProvider(std::move(m_previous)); }

private:
    record::RecordCommandRegistryProvider m_previous;
};

// The command routes and the error dialog of the client while it lives.
class InstalledCommandRoutes {
public:
    // The routes in force are copied in the initializer list, before the body installs the command
    // routes over them. Saved any later, the copy would hold the command routes themselves and the
    // destructor would restore nothing.
    InstalledCommandRoutes() : m_routes(shell::CommandRoutes::current())
    {
        // The setter returns the presenter it replaces, so an empty one is set first to get hold
        // of the old one; the error dialog is installed after that.
        m_errors = widgets::setErrorPresenter({});
        widgets::installErrorDialog();
        commands::installCommandRoutes();
    }
    ~InstalledCommandRoutes()
    {
        shell::CommandRoutes::install(m_routes);
        widgets::setErrorPresenter(std::move(m_errors));
    }

private:
    shell::CommandRoutes m_routes;
    widgets::ErrorPresenter m_errors;
};

// The dialog may be a top-level widget itself or sit inside one, so both the name of each visible
// top-level widget and its descendants are tried. Null means that none shows yet, which lets a
// caller poll this until the dialog appears.
QWidget *visibleDialog()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible())
            if (auto *dialog = top->objectName() == QStringLiteral("commonDialog") ? top : top->findChild<QWidget *>(QStringLiteral("commonDialog")))
                if (dialog->isVisible())
                    return dialog;
    return nullptr;
}

// Matches a part of the label's text, so a message may stand among other words. Visibility is not
// looked at; the caller passes a root it already knows to be visible.
bool holdsLabel(QWidget *root, const QString &text)
{
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->text().contains(text))
            return true;
    return false;
}

TEST(CommandRegistryViewsTest, OfflineARestoredCommandTheOfflineListDoesNotHoldIsNotFound)
{
    OfflineSwitch mode;
    InstalledCommandRoutes routes;
    // The command is in the online list and the offline list is empty, so flipping the switch is
    // the one thing that can make its id disappear.
    const commands::ScopedRecordCommandLists lists(
        {.online = [] { return std::vector<commands::RecordCommandFactory>{[] { return builtCommand("new_asset_type", "New Asset Type"); }}; },
         .offline = [] { return std::vector<commands::RecordCommandFactory>{}; }});
    QWidget window;
    window.resize(900, 600);
    window.show();
    // Checked before the switch, so that the id is known to resolve; without this the later
    // negative check would also pass if the routes had never been installed.
    EXPECT_TRUE(shell::CommandRoutes::current().exists("new_asset_type")) << "online, the command is there";

    mode.offline = true;
    // Nothing is installed again after the switch, so this holds only if the routes look up the
    // mode when they are asked.
    EXPECT_FALSE(shell::CommandRoutes::current().exists("new_asset_type"));
    // The key of a stored command: the object it was called from, here asset 3, then no second
    // object and no parent, and the command's id as the type parameter.
    const meta::RecordKey key(meta::RecordType::Command, meta::objectKeyFor(ObjectType_Asset, {.id = 3}), std::nullopt,
                              std::nullopt, "new_asset_type");
    // The task is held in a local and not run to its end, because the dialog has to be examined
    // while it is still up.
    QCoro::Task<void> shown = shell::Routes::showRestoredCommand(&window, key);

    QWidget *dialog = nullptr;
    // The predicate also stores the dialog it finds. If the wait runs out, the pointer stays null
    // and the assertion below ends the test before it is used.
    testing_support::waitFor([&] { return (dialog = visibleDialog()) != nullptr; });
    ASSERT_TRUE(dialog) << "the error dialog shows";
    EXPECT_TRUE(holdsLabel(dialog, QStringLiteral("Could not find command matching id 'new_asset_type'")));
    testing_support::saveScreenshot(dialog->window(), QStringLiteral("command_not_found_offline"));
    // The dialog may be a child of its host, so the window around it is closed. The events that
    // closing queues are then processed while the routes and the parent window still exist.
    dialog->window()->close();
    testing_support::processPendingEvents();
}

// An asset's model whose commands are those of the asset form, as the record library lists
// them.
class AssetModel final : public record::RecordModel {
public:
    explicit AssetModel(meta::RecordKey key) : m_key(std::move(key)) {}
    const meta::RecordKey &recordKey() const override { return m_key; }
    // Asks the asset's form description at each call and keeps no list of its own, so a refresh
    // after a change of mode gets the commands of the new mode.
    std::vector<record::RecordCommandEntry> commands() const override
    {
        return record::ObjectFormDescriptionRegistry::find(ObjectType_Asset).commands();
    }
    QCoro::Task<meta::Result<record::RecordFormDescription>> buildRecord() override
    {
        const meta::RecordKey key = m_key;
        // Nothing is added to this root group, so the form has no fields; the value lambda of the
        // items below has just a null value to give. The drawer's commands do not depend on
        // either.
        auto root = std::make_shared<meta::FormTreeGroup>("form", nullptr, "asset_details");
        auto items = std::make_shared<record::FormItemCollection>(root, [](const record::FormFieldData &) { return meta::ValuePtr(); });
        const meta::Record record(key,
                                  std::make_shared<const meta::RecordValue>(
                                      meta::RecordFieldMap({{"AssetDescription", std::make_shared<const meta::StringValue>("Inlet Pump 1")}}),
                                      key.storageKey()),
                                  meta::Revision());
        co_return meta::Result<record::RecordFormDescription>::success(
            record::RecordFormDescription(key, record, std::make_shared<miravolt_api::AssetEntity>(), std::move(items)));
    }

protected:
    // Succeeds at once with nothing fetched, since buildRecord makes up the whole record by
    // itself. That is why processing the pending events is enough to settle the controller in the
    // test.
    QCoro::Task<meta::Result<>> loadImpl() override { co_return meta::Result<>::empty(); }

private:
    meta::RecordKey m_key;
};

// The ids of the visible tiles, in the order findChildren meets them. The comparisons below are
// between whole lists, so they check that order as well as the content.
QStringList tileIds(QWidget *drawer)
{
    QStringList ids;
    for (QWidget *tile : drawer->findChildren<QWidget *>())
        if (tile->objectName().startsWith(QStringLiteral("taskTile:")) && tile->isVisible())
            ids << tile->objectName().mid(9);
    return ids;
}

TEST(CommandRegistryViewsTest, TheTaskDrawerListsTheCommandsOfTheModeAtItsNextRefresh)
{
    // The desktop client runs in workstation mode.
    widgets::ScopedLayoutState layoutState{false, true, widgets::DeviceWidth::Wide};
    testing_support::FakeClock clock;
    testing_support::FakeConnectivityService connectivity;
    // Declared after the connectivity service it is given, so it is destroyed before that service
    // is.
    api::ScopedNetworkStatus network{connectivity};
    testing_support::FakeRecordStore store;
    OfflineSwitch mode;
    // Without this the asset's form description would not list the commands of the scoped lists
    // below, and the drawer would have no tiles of theirs to show.
    InstalledRecordRegistry installed;
    // Two commands are for assets and the third is for action categories. The third must not show
    // up on the asset page, so the online check expects two tiles out of three commands.
    const auto online = [] {
        return std::vector<commands::RecordCommandFactory>{
            [] { return builtCommand("copy_asset", "Copy Asset"); },
            [] { return builtCommand("tag_asset_as_inspected", "Tag as Inspected"); },
            [] { return builtCommand("new_action_category", "New Action Category", {miravolt_api::ObjectType_ActionCategory}); }};
    };
    // The offline list takes element 1 of the online one, "tag_asset_as_inspected", so going
    // offline must drop "copy_asset" and keep the other. The lambda holds its own copy of the
    // online function, which it calls whenever the list is asked for.
    const commands::ScopedRecordCommandLists lists(
        {.online = online, .offline = [online] { return std::vector<commands::RecordCommandFactory>{online()[1]}; }});
    record::UiContext context;
    const meta::RecordKey assetKey(meta::RecordType::Object, meta::objectKeyFor(ObjectType_Asset, {.id = 3}));
    // The service makes an AssetModel for whatever key it is asked for and ignores the duration,
    // so the controller works without a server.
    auto controller = record::RecordController::create(
        &context, assetKey,
        record::RecordServiceWrapper([](const meta::RecordKey &key, meta::Duration) { return std::make_unique<AssetModel>(key); }),
        &context);
    testing_support::processPendingEvents();
    QWidget page;
    page.resize(760, 520);
    auto *layout = new QHBoxLayout(&page);
    layout->addStretch(1);
    // The page is the drawer's parent and deletes it. The page is declared after the controller
    // and so goes away before the test's own reference to the controller does.
    auto *drawer = new form::RecordTaskDrawer(controller, false, &page);
    layout->addWidget(drawer);
    page.show();
    testing_support::processPendingEvents();
    EXPECT_EQ(tileIds(drawer), (QStringList{QStringLiteral("copy_asset"), QStringLiteral("tag_asset_as_inspected")}))
        << "online: the asset's commands of the online list";

    mode.offline = true;
    // The switch is a plain flag that emits no signal, so the drawer keeps both tiles until
    // something makes it read the commands again.
    EXPECT_EQ(tileIds(drawer).size(), 2) << "nothing changes before the next refresh";
    controller->refresh();
    testing_support::processPendingEvents();
    EXPECT_EQ(tileIds(drawer), QStringList{QStringLiteral("tag_asset_as_inspected")}) << "offline: the offline list";
    testing_support::saveScreenshot(&page, QStringLiteral("command_task_drawer_offline"));
    // Ended by hand while the page, the store and the network status it ran with are still alive,
    // and not left to the destruction of the locals.
    controller->dispose();
}

TEST(CommandRegistryViewsTest, TheStashTitlesACommandByTheCaptionOfTheFirstCommandOfItsId)
{
    // Two commands share the id "delete_asset" and differ in caption alone, so the title shows
    // which one the lookup took: the first in the list.
    const commands::ScopedRecordCommandLists lists(
        {.online = [] {
             return std::vector<commands::RecordCommandFactory>{[] { return builtCommand("delete_asset", "Delete Asset"); },
                                                                [] { return builtCommand("delete_asset", "Delete Assets"); }};
         },
         .offline = [] { return std::vector<commands::RecordCommandFactory>{}; }});
    // Builds a stash row as a command leaves it: the id is the key's type parameter, and the title
    // is absent when no record title was stored.
    const auto entryOf = [](std::string id, std::optional<std::string> title) {
        return store::StashEntryInfo{
            .recordKey = meta::RecordKey(meta::RecordType::Command, meta::objectKeyFor(ObjectType_Asset, {.id = 3}),
                                         std::nullopt, std::nullopt, std::move(id)),
            .title = std::move(title)};
    };
    // The caption function is installed as a hook and then read back through stashSource, so the
    // test covers the path the stash page uses and not commandCaption alone.
    pages::setStashCommandCaptions(commands::commandCaption);
    const auto caption = [](const std::string &id) { return pages::stashSource().commandCaption(id); };
    EXPECT_EQ(pages::stashEntryTitle(entryOf("delete_asset", std::nullopt), caption), QStringLiteral("Delete Asset"));
    EXPECT_EQ(pages::stashEntryTitle(entryOf("new_asset", std::nullopt), caption), QStringLiteral("new_asset"))
        << "no command of the id: its type parameter";
    // A stored title wins even though the id has a caption, here "Delete Asset", that could have
    // been used.
    EXPECT_EQ(pages::stashEntryTitle(entryOf("delete_asset", "Inlet Pump 1"), caption), QStringLiteral("Inlet Pump 1"));
    // The hook is global, so it is emptied again; otherwise later tests would title their commands
    // through it.
    pages::setStashCommandCaptions({});
}

// An inline form of the map view's name over the command message.
class HeaderModel final : public record::RecordModel {
public:
    HeaderModel(meta::RecordKey key, meta::MessagePtr message) : m_key(std::move(key)), m_message(std::move(message)) {}
    const meta::RecordKey &recordKey() const override { return m_key; }
    QCoro::Task<meta::Result<record::RecordFormDescription>> buildRecord() override
    {
        // The form is described in place with a single text field, so no registered form
        // description is needed. The text "Map View" differs from the page's title "New Map View",
        // so the title check cannot pass by finding this one.
        co_return record::RecordFormDescription::inlineForm(
            m_key, m_message, {meta::FormAttribute::makeInline("Name", miravolt_api::ValueType_String, "Name")}, "Map View");
    }

protected:
    QCoro::Task<meta::Result<>> loadImpl() override { co_return meta::Result<>::empty(); }

private:
    meta::RecordKey m_key;
    meta::MessagePtr m_message;
};

TEST(CommandRegistryViewsTest, TheCommandFormPageShowsItsTitleAndASubmitOnlyWhenItHasOne)
{
    testing_support::FakeClock clock;
    testing_support::FakeConnectivityService connectivity;
    api::ScopedNetworkStatus network{connectivity};
    testing_support::FakeRecordStore store;
    // A session with a current server: no field is held back for its API version.
    const meta::OlderThanApiVersion previousGate = meta::setOlderThanApiVersion([](const std::string &) { return false; });
    auto message = std::make_shared<miravolt_api::MapViewRecord>();
    message->set_name("Harbour View");
    // Builds the page's fields afresh for each case. The two pages share the one message and
    // differ in nothing but the send function.
    const auto pageOf = [&](bool withSend) {
        commands::CommandForRecordModelPage::Fields fields;
        fields.title = "New Map View";
        fields.model = commands::FormState(meta::RecordKey(meta::RecordType::Command, meta::objectKeyFor(ObjectType_Asset, {.id = 3}),
                                                           std::nullopt, std::nullopt, "test_command"),
                                           message);
        fields.buildRecordModel = [](const meta::RecordKey &key, meta::MessagePtr command) -> std::unique_ptr<record::RecordModel> {
            return std::make_unique<HeaderModel>(key, std::move(command));
        };
        // Left unset, the send function stays empty, and that is what the page goes by when it
        // decides whether to offer a submit.
        if (withSend)
            fields.send = [](commands::FormState) -> QCoro::Task<commands::SendResult> { co_return commands::SendResult::empty(); };
        return std::make_shared<const commands::CommandForRecordModelPage>(std::move(fields));
    };
    // Looks for a visible save button in two ways: by the text or tooltip "Save", and by the
    // button's class whatever its label. The case without a send is satisfied only if both
    // searches find nothing.
    const auto saveShown = [](QWidget *page) {
        for (QAbstractButton *button : page->findChildren<QAbstractButton *>())
            if (button->isVisible() && (button->text() == QStringLiteral("Save") || button->toolTip() == QStringLiteral("Save")))
                return true;
        for (form::SaveRecordButton *button : page->findChildren<form::SaveRecordButton *>())
            if (button->isVisible())
                return true;
        return false;
    };
    // The case with a send shows that the search can find the button, which gives weight to
    // finding none in the other case.
    for (const bool withSend : {true, false}) {
        SCOPED_TRACE(withSend ? "with a send" : "without a send");
        QWidget window;
        window.resize(700, 420);
        auto *layout = new QHBoxLayout(&window);
        QWidget *page = commands::buildCommandFormPage(&window, pageOf(withSend), false);
        layout->addWidget(page);
        window.show();
        // The form appears some time after the page is built. Until a field is visible, a missing
        // save button would prove nothing, so the checks wait for one.
        testing_support::waitFor([&] {
            for (form::RecordField *field : page->findChildren<form::RecordField *>())
                if (field->isVisible())
                    return true;
            return false;
        });
        testing_support::processPendingEvents();
        EXPECT_EQ(page->objectName(), QStringLiteral("CommandForRecordModelPage"));
        auto *title = page->findChild<QLabel *>(QStringLiteral("commandPageTitle"));
        ASSERT_TRUE(title);
        EXPECT_TRUE(title->isVisible());
        EXPECT_EQ(title->text(), QStringLiteral("New Map View"));
        EXPECT_EQ(saveShown(page), withSend);
        if (withSend)
            testing_support::saveScreenshot(&window, QStringLiteral("command_form_page"));
    }
    // The gate is global and has no scoped holder here, so the previous one is put back by hand.
    meta::setOlderThanApiVersion(previousGate);
}

} // namespace
