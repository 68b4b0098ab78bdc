// The task drawer and the selection's task panel over a real record controller, a fake record
// store and a model with scripted commands: the groups, links and section of an asset's
// drawer open and collapsed, the one shared width and the hover, running a command, opening a
// link, redrawing, and the panel of a list's selection; with screenshots.

#include "form/record_task_drawer.h"
#include "form/record_tasks_for_multiple_selection.h"

#include "api/helpers/info_notification.h"
#include "api/session/deployment_configuration.h"
#include "form/formatted_text.h"
#include "api/network/network_status.h"
#include "meta/keys/object_key.h"
#include "meta/metadata/form_tree_group.h"
#include "meta/records/record_error_sender.h"
#include "meta/runtime/provider.h"
#include "meta/values/object_value.h"
#include "meta/values/string_value.h"
#include "platform/url_launcher.h"
#include "record/form_items.h"
#include "support/fake_clock.h"
#include "support/fake_connectivity_service.h"
#include "support/fake_record_store.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/navigation/drawer_width.h"
#include "widgets/observable_values.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/theme/theme_data.h"
#include "widgets/theme/theme_installer.h"

#include "miravolt_software/api_v4/asset.pb.h"

#include "task_drawer_support.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using form::RecordTaskDrawer;
using task_drawer_testing::Commands;
using task_drawer_testing::ScriptedCommand;
using namespace miravolt_api;

namespace {

// Tests set the fields first and then call change(), so a new type, new ids and a new filter reach
// the listeners in one notice. Setting a field alone tells nobody; the drawer learns of it only
// with the next notice or when it next reads the source.
class FakeSelection final : public record::SelectionSource {
public:
    // While type is None the initial type falls back to Asset, yet currentPageObjectType() still
    // answers None. A test that leaves type alone therefore gets an asset drawer without a section
    // for a listed type.
    ObjectType initializeObjectType() const override { return type == ObjectType_None ? ObjectType_Asset : type; }
    std::string stringContainingSelectedObjectIDs() const override { return ids; }
    ObjectType currentPageObjectType() const override { return type; }
    // The ids are one string in list form, so "[]" is the only value that counts as nothing
    // selected; "[12]" and "[12, 13]" both count as a selection.
    bool hasSelectedKeys() const override { return ids != "[]"; }
    std::optional<Filter> currentFilter() const override { return filter; }
    void change() { Q_EMIT selectionChanged(); }

    ObjectType type = ObjectType_None;
    std::string ids = "[]";
    std::optional<Filter> filter;
};

// Questions and launches are kept in separate lists, so a test can tell an address refused before
// the system was asked (neither list grows) from one the system declined (only asked grows).
class FakeLauncher final : public platform::UrlLauncher {
public:
    QCoro::Task<bool> canLaunch(QUrl url) override
    {
        asked.push_back(url.toString());
        co_return canOpen;
    }
    // Launching succeeds whenever it is reached, so a failed link in these tests comes either from
    // the drawer's own refusal or from canOpen being false.
    QCoro::Task<bool> launch(QUrl url) override
    {
        launched.push_back(url.toString());
        co_return true;
    }
    bool canOpen = true;
    std::vector<QString> asked;
    std::vector<QString> launched;
};

// The fixture and the models share one script. A test edits the list after the drawer exists, and
// the next notice makes the drawer read the edited list through the same models.
struct ModelScript {
    Commands commands;
    int models = 0;
};

// Every key gets the same description, but only asset keys get links. The defect drawer in the
// collapsing test is built from a record without the Hyperlinks field.
meta::Record recordFor(const meta::RecordKey &key)
{
    std::vector<meta::RecordFieldMap::Entry> fields{
        {"AssetDescription", std::make_shared<const meta::StringValue>("Harbour pump 3")}};
    if (key.objectKey().objecttype() == ObjectType_Asset) {
        auto links = std::make_shared<CustomHyperlinkList>();
        // One link for each path a tap can take: web, mail, a file address that is refused, the
        // client's own scheme, and a disabled link. The host in "Spare pump" has to stay equal to
        // the deep-link host installed in the links test, or that link would no longer reach the
        // opener.
        const std::vector<std::tuple<std::string, std::string, bool>> items{
            {"Pump manual", "https://docs.example.test/pump.pdf", true},
            {"Maintenance desk", "mailto:desk@example.test", true},
            {"Local drawing", "file:///srv/drawings/pump.dwg", true},
            {"Spare pump", "miravolt://harbourside.miravolt.test/?objectType=Asset&objectId=9", true},
            {"Retired drawing", "https://docs.example.test/old.pdf", false}};
        for (const auto &[title, target, enabled] : items) {
            CustomHyperlink *link = links->add_items();
            link->set_title(title);
            link->set_link(target);
            link->set_isenabled(enabled);
        }
        fields.emplace_back("Hyperlinks", meta::ObjectValue::of<CustomHyperlinkList>(links));
    }
    return meta::Record(key, std::make_shared<const meta::RecordValue>(meta::RecordFieldMap(std::move(fields)), key.storageKey()), meta::Revision());
}

// The form is an empty root group whose value callback returns null. The drawer needs only the
// record's fields and the commands, so no form field has to be described.
class ScriptedModel final : public record::RecordModel {
public:
    ScriptedModel(meta::RecordKey key, std::shared_ptr<ModelScript> script) : m_key(std::move(key)), m_script(std::move(script))
    {
        ++m_script->models;
    }
    const meta::RecordKey &recordKey() const override { return m_key; }
    // The list is returned by value, but its entries point to the shared command objects. Changing
    // an option on a command is therefore seen through lists handed out earlier too, while adding
    // or erasing an entry shows only in the next call.
    std::vector<record::RecordCommandEntry> commands() const override { return m_script->commands.list; }
    QCoro::Task<meta::Result<record::RecordFormDescription>> buildRecord() override
    {
        const meta::RecordKey key = m_key;
        auto root = std::make_shared<meta::FormTreeGroup>("form", nullptr, "asset_details");
        auto items = std::make_shared<record::FormItemCollection>(
            root, [](const record::FormFieldData &) { return meta::ValuePtr(); });
        co_return meta::Result<record::RecordFormDescription>::success(record::RecordFormDescription(
            key, recordFor(key), std::make_shared<AssetEntity>(), std::move(items)));
    }

protected:
    // Loading finishes at once with an empty result, so processing the pending events is enough to
    // bring a new controller to its record.
    QCoro::Task<meta::Result<>> loadImpl() override { co_return meta::Result<>::empty(); }

private:
    meta::RecordKey m_key;
    std::shared_ptr<ModelScript> m_script;
};

// The order matters. The first five entries fill the New and log book groups, and one test erases
// exactly those five by position; edit_view comes sixth and must survive that. New commands belong
// after the fifth entry, or that count has to change with them.
Commands assetCommands()
{
    Commands commands;
    commands.add("new_action_for_asset", "New Action", {ObjectType_Asset}, [](ScriptedCommand &c) {
                c.iconValue.materialName = "build";
            })
        .add("new_defect_for_asset", "New Defect", {ObjectType_Asset}, [](ScriptedCommand &c) {
            c.iconValue.materialName = "report_problem";
        })
        .add("new_request", "New Request", {ObjectType_Asset}, [](ScriptedCommand &c) { c.availableOption_ = false; })
        .add("new_log_book", "New Log Book", {ObjectType_Asset})
        .add("open_log_book", "Open Log Book", {ObjectType_Asset}, [](ScriptedCommand &c) { c.enabledOption_ = false; })
        .add("edit_view", "Edit View", {ObjectType_Asset}, [](ScriptedCommand &c) { c.iconValue.materialName = "edit"; })
        .add("print_label", "Print Label", {ObjectType_Asset}, [](ScriptedCommand &c) {
            c.iconValue.materialName = "print";
            // Running this command throws. The tests use that twice: to see the failure reported
            // as a record error, and as a sign that a tap really started the command.
            c.throwOnRun = true;
        })
        .add("tag_assets", "Tag Assets", {ObjectType_Asset}, [](ScriptedCommand &c) {
            // A command for several records is left out of the record's own drawer and offered
            // only by the panel of a selection. This one is for assets, so the panel over a list
            // of actions leaves it out as well.
            c.multiple = true;
            c.iconValue.materialName = "local_offer";
        })
        .add("complete_actions", "Complete Actions", {ObjectType_None}, [](ScriptedCommand &c) {
            // The command is bound to the type of the listed rows, not to the record's own type:
            // it shows in an asset's drawer only in the section drawn while the page lists
            // actions.
            c.tabTypes = {ObjectType_Action};
            c.iconValue.materialName = "done_all";
        })
        .add("export_to_excel", "Export to Excel", {ObjectType_None}, [](ScriptedCommand &c) {
            c.tabTypes = {ObjectType_Action, ObjectType_Defect};
            c.iconValue.materialName = "grid_on";
        })
        .add("complete_selected_actions", "Complete Selected Actions", {ObjectType_Action}, [](ScriptedCommand &c) {
            c.multiple = true;
            c.iconValue.materialName = "done_all";
        });
    return commands;
}

// Holds the services a drawer looks up, captures record errors and notifications as plain strings,
// and keeps each controller made through controllerOf() so that the destructor can dispose it.
// Tests reach the drawer's parts by object name.
class TaskDrawerTest : public ::testing::Test {
protected:
    TaskDrawerTest()
    {
        // Both widths are shared by the whole process and outlive a test. They are set here and
        // again in the destructor, so that a test which collapses the drawer does not decide the
        // start of another.
        form::kTaskDrawerWidth().set(form::kTaskDrawerOpenWidth);
        widgets::menuListWidth().set(widgets::expandedMenuWidth);
        // Both handlers capture this, so the ones that were installed before are kept and must be
        // put back before the fixture is gone.
        m_previousSender = meta::setRecordErrorSender([this](const meta::RecordKey &key, const meta::FailurePtr &error) {
            errors.push_back(key.toString() + ": " + error->toString());
        });
        m_previousPoster = api::setInfoNotificationPoster([this](const api::InfoNotification &notification) {
            notifications.push_back((notification.isError ? "error: " : "info: ") + notification.message.toStdString());
        });
        page.resize(760, 640);
        // The selector names the page's object name, so the background colours the page alone and
        // does not cascade into the drawers inside it.
        page.setStyleSheet(QStringLiteral("QWidget#page { background: #EEF1F4; }"));
        page.setObjectName(QStringLiteral("page"));
        layout = new QHBoxLayout(&page);
        layout->setContentsMargins(0, 0, 0, 0);
        // The stretch takes index 0 of the layout and pushes the drawers to the right edge.
        // Positions given to insertWidget() have to count it.
        layout->addStretch(1);
        // The drawers are children of the page and find the selection through it, so it has to be
        // provided before the first drawer is made.
        meta::provide<record::SelectionSource>(&page, &selection);
        script->commands = assetCommands();
    }

    // The controllers are disposed while the capturing handlers are still installed, so that
    // anything reported then ends in this fixture. Objects waiting for a deferred delete are
    // deleted last, but still before the members they may refer to are destroyed.
    ~TaskDrawerTest() override
    {
        for (const record::RecordController::Ptr &controller : controllers)
            controller->dispose();
        form::kTaskDrawerWidth().set(form::kTaskDrawerOpenWidth);
        widgets::menuListWidth().set(widgets::expandedMenuWidth);
        api::setInfoNotificationPoster(std::move(m_previousPoster));
        meta::setRecordErrorSender(std::move(m_previousSender));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The lambda holds the script by shared pointer, so each model made for any key reads the same
    // commands, and the service can be copied or kept longer than the call that made it.
    record::RecordServiceWrapper service()
    {
        return record::RecordServiceWrapper([s = script](const meta::RecordKey &key, meta::Duration) {
            return std::make_unique<ScriptedModel>(key, s);
        });
    }

    // Processes the pending events before returning, so that the record is built by the time a
    // drawer is put over the controller. The order of calls is kept: controllers.front() is the
    // first one made, which the tests refresh as that of their drawer.
    record::RecordController::Ptr controllerOf(const meta::RecordKey &key)
    {
        auto controller = record::RecordController::create(&context, key, service(), &context);
        testing_support::processPendingEvents();
        controllers.push_back(controller);
        return controller;
    }

    // A drawer draws its list in a later turn of the event loop, so the events are processed
    // before a test looks for parts. Each call makes another drawer with a controller of its own,
    // side by side with the earlier ones on the same page.
    RecordTaskDrawer *assetDrawer()
    {
        auto *drawer = new RecordTaskDrawer(controllerOf(assetKey), false, &page);
        layout->addWidget(drawer);
        page.show();
        testing_support::processPendingEvents();
        return drawer;
    }

    // Searches all descendants and returns null when none has the name, which is how the tests
    // state that a part is not drawn. The widget searched in must itself exist, so a section or
    // group is checked before searching inside it.
    template <typename T = QToolButton>
    static T *find(QWidget *drawer, const QString &name)
    {
        return drawer->findChild<T *>(name);
    }

    // A click on a disabled button does nothing in Qt, so the same helper shows that disabled rows
    // stay without effect. A null button fails the test but returns only from this helper; the
    // lines after the call still run.
    static void tap(QToolButton *button)
    {
        ASSERT_NE(button, nullptr);
        button->click();
        testing_support::processPendingEvents();
    }

    static QString captionOf(QToolButton *button)
    {
        const auto *label = button ? button->findChild<QLabel *>(QStringLiteral("caption")) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    }

    const meta::RecordKey assetKey{meta::RecordType::Object, meta::objectKeyFor(ObjectType_Asset, {.id = 3})};
    // The desktop client runs in workstation mode.
    widgets::ScopedLayoutState layoutState{false, true, widgets::DeviceWidth::Wide};
    // The drawer's delays run on this clock and pass only when a test advances it: 1000 ms of
    // hovering before a collapsed drawer opens, and 100 ms between a tap in a group and its
    // command.
    testing_support::FakeClock clock;
    testing_support::FakeConnectivityService connectivity;
    // Takes the service declared on the line before, so the two must keep this order. The launcher
    // and its installer further down are paired in the same way.
    api::ScopedNetworkStatus network{connectivity};
    testing_support::FakeRecordStore store;
    FakeLauncher launcher;
    platform::ScopedUrlLauncher installLauncher{launcher};
    record::UiContext context;
    std::shared_ptr<ModelScript> script = std::make_shared<ModelScript>();
    std::vector<record::RecordController::Ptr> controllers;
    std::vector<std::string> errors;
    std::vector<std::string> notifications;
    // Declared after the context, the script and the controllers, so the page and the drawers
    // still in it are destroyed before the things they use.
    QWidget page;
    QHBoxLayout *layout = nullptr;
    FakeSelection selection;

private:
    meta::RecordErrorSender m_previousSender;
    api::InfoNotificationPoster m_previousPoster;
};

TEST_F(TaskDrawerTest, AnAssetsDrawerShowsItsGroupsLinksAndTheSectionOfTheShownList)
{
    // Set before the drawer is made, so that the first draw already has the section for a list of
    // actions.
    selection.type = ObjectType_Action;
    RecordTaskDrawer *drawer = assetDrawer();
    ASSERT_NE(find<QWidget>(drawer, "taskDrawerHeader"), nullptr);
    ASSERT_NE(find<QWidget>(drawer, "taskDrawerTypeHeader"), nullptr);
    EXPECT_NE(find<QWidget>(drawer, "taskDrawerTypeHeader")->findChild<QLabel *>()->text().indexOf("View"), -1)
        << "an edit_view command names the header View";
    for (const char *group : {"taskGroup_New", "taskGroup_LogBook", "taskGroup_Hyperlinks"})
        EXPECT_NE(find<QWidget>(drawer, group), nullptr) << group;

    // Open the three groups by hand.
    for (const char *group : {"taskGroup_New", "taskGroup_LogBook", "taskGroup_Hyperlinks"})
        tap(find<QWidget>(drawer, group)->findChild<QToolButton *>(QStringLiteral("groupHeader")));
    EXPECT_TRUE(drawer->groupOpen(RecordTaskDrawer::Group::Hyperlinks));
    // The group already says New, so the row drops the word: "New Action" reads "Action". In the
    // log book group the common ending goes instead, and "New Log Book" reads "New".
    EXPECT_EQ(captionOf(find(drawer, "taskRow:new_action_for_asset")), QStringLiteral("Action"));
    EXPECT_EQ(find(drawer, "taskRow:new_request"), nullptr) << "an unavailable row takes no space";
    EXPECT_EQ(captionOf(find(drawer, "taskRow:new_log_book")), QStringLiteral("New"));
    // Disabled and unavailable differ: open_log_book is available but not enabled and keeps a
    // greyed row, while new_request is not available and has no row at all.
    EXPECT_FALSE(find(drawer, "taskRow:open_log_book")->isEnabled());
    EXPECT_EQ(captionOf(find(drawer, "taskTile:edit_view")), QStringLiteral("Edit View"));
    EXPECT_EQ(find(drawer, "taskTile:tag_assets"), nullptr) << "selection commands are the panel's";
    QToolButton *retired = find(drawer, "hyperlink:Retired drawing");
    ASSERT_NE(retired, nullptr);
    EXPECT_FALSE(retired->isEnabled());
    EXPECT_EQ(find(drawer, "hyperlink:Pump manual")->toolTip(), QStringLiteral("https://docs.example.test/pump.pdf"));

    // The section of the actions list: nothing selected, only the export can be tapped.
    QWidget *section = find<QWidget>(drawer, "taskSection");
    ASSERT_NE(section, nullptr);
    EXPECT_NE(section->findChild<QWidget *>(QStringLiteral("taskSectionHeader")), nullptr);
    EXPECT_FALSE(find(section, "taskTile:complete_actions")->isEnabled());
    EXPECT_TRUE(find(section, "taskTile:export_to_excel")->isEnabled());
    testing_support::saveScreenshot(&page, QStringLiteral("task_drawer_asset_open"));

    // A selection arrives: the section follows, the rest of the drawer is not drawn again.
    QToolButton *editView = find(drawer, "taskTile:edit_view");
    // The count of draws together with the same tile pointer below shows that a change of
    // selection redraws the section without touching the rest of the list.
    const int draws = drawer->drawCount();
    Filter filter;
    filter.set_filterid(42);
    selection.filter = filter;
    selection.ids = "[12]";
    selection.change();
    testing_support::processPendingEvents();
    EXPECT_EQ(drawer->drawCount(), draws);
    EXPECT_EQ(find(drawer, "taskTile:edit_view"), editView);
    ASSERT_TRUE(drawer->model().parameters().filter.has_value());
    EXPECT_EQ(drawer->model().parameters().filter->filterid(), 42);
    // The section is looked up again, because the one found above may have been replaced when the
    // selection arrived.
    QToolButton *complete = find(find<QWidget>(drawer, "taskSection"), "taskTile:complete_actions");
    ASSERT_NE(complete, nullptr);
    EXPECT_TRUE(complete->isEnabled());

    // More rows ticked, or a list of the page reporting in again, changes nothing the section
    // shows: its tiles stay, so that a press on one is not lost to a tile drawn anew, and the
    // tap runs with the selection of the moment.
    QTest::mousePress(complete, Qt::LeftButton, {}, complete->rect().center());
    // The selection changes between press and release on purpose. A Qt button clicks only when it
    // gets both; if the section made a new tile here, the release would fall on a button that was
    // never pressed and the command would not run.
    selection.ids = "[12, 13]";
    selection.change();
    testing_support::processPendingEvents();
    ASSERT_EQ(find(find<QWidget>(drawer, "taskSection"), "taskTile:complete_actions"), complete);
    const std::size_t runsBefore = script->commands.runs->size();
    QTest::mouseRelease(complete, Qt::LeftButton, {}, complete->rect().center());
    ASSERT_EQ(script->commands.runs->size(), runsBefore + 1) << "the tap runs the command";
    EXPECT_EQ(script->commands.runs->back().id, "complete_actions");

    // The type of the shown list goes: no section.
    selection.type = ObjectType_None;
    selection.change();
    testing_support::processPendingEvents();
    EXPECT_EQ(find<QWidget>(drawer, "taskSection"), nullptr);
}

TEST_F(TaskDrawerTest, ATileThatCannotBeTappedReadsGreyed)
{
    // The section of the actions list with nothing selected: "Complete Actions" cannot be
    // tapped, "Export to Excel" can. Each caption's darkest ink tells how it reads, under the
    // application's theme and style sheet.
    widgets::installTheme(widgets::getMiravoltThemData());
    // The theme has to be installed before the drawer is made, because the check reads rendered
    // pixels and not properties.
    selection.type = ObjectType_Action;
    RecordTaskDrawer *drawer = assetDrawer();
    QWidget *section = find<QWidget>(drawer, "taskSection");
    ASSERT_NE(section, nullptr);
    // Returns 255, the lightest value, when the tile or its caption is missing. The check that the
    // enabled caption reads dark then fails instead of crashing.
    const auto darkestInk = [&](const char *name) {
        QToolButton *tile = find(section, name);
        QLabel *caption = tile ? tile->findChild<QLabel *>(QStringLiteral("caption")) : nullptr;
        int darkest = 255;
        if (!caption)
            return darkest;
        // Antialiased letter edges are lighter than the ink itself, so the darkest pixel of the
        // rendered caption stands for its text colour.
        const QImage image = caption->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                darkest = std::min(darkest, qGray(image.pixel(x, y)));
        return darkest;
    };
    ASSERT_FALSE(find(section, "taskTile:complete_actions")->isEnabled());
    // The disabled colour as it shows over the drawer's white.
    const QColor disabled = widgets::MiravoltTheme::of(drawer).disabledColor();
    // Blends the disabled colour over white. Black at 38% opacity, for instance, would give 255 -
    // 0.38 * 255 = 158; the greyed caption must then be 118 or lighter and the enabled one darker
    // than 98. The gap between the two limits leaves room for font rendering while keeping the two
    // states apart.
    const int disabledInk = int(255 - disabled.alphaF() * (255 - qGray(disabled.rgb())));
    EXPECT_GE(darkestInk("taskTile:complete_actions"), disabledInk - 40) << "the caption reads greyed";
    EXPECT_LT(darkestInk("taskTile:export_to_excel"), disabledInk - 60) << "an enabled caption reads dark";
}

TEST_F(TaskDrawerTest, CollapsingOneDrawerCollapsesEveryDrawerAndTheCollapsedCellsOpenIt)
{
    selection.type = ObjectType_Action;
    RecordTaskDrawer *drawer = assetDrawer();
    auto *other = new RecordTaskDrawer(controllerOf(meta::RecordKey(meta::RecordType::Object,
                                                                   meta::objectKeyFor(ObjectType_Defect, {.id = 8}))),
                                       false, &page);
    // Index 1 lies just after the stretch, so the second drawer stands to the left of the first.
    // It is for a defect, to show that the width is shared between records of different types.
    layout->insertWidget(1, other);
    testing_support::processPendingEvents();
    EXPECT_EQ(captionOf(find(drawer, "collapseExpandButton")), QStringLiteral("Collapse Menu"));

    tap(find(drawer, "collapseExpandButton"));
    // The button writes the shared width, and both drawers take it from there; nothing passes
    // directly from one drawer to the other.
    EXPECT_EQ(form::kTaskDrawerWidth().value(), 55.0);
    EXPECT_EQ(drawer->width(), 55);
    EXPECT_EQ(other->width(), 55);
    EXPECT_EQ(find<QWidget>(drawer, "taskDrawerTypeHeader"), nullptr) << "no type header while collapsed";
    EXPECT_EQ(captionOf(find(drawer, "collapseExpandButton")), QStringLiteral("Expand Menu"));
    EXPECT_NE(find<QWidget>(drawer, "taskSectionHeader"), nullptr);
    testing_support::saveScreenshot(&page, QStringLiteral("task_drawer_asset_collapsed"));

    // Closing a record keeps the width for the next one.
    delete other;
    auto *next = new RecordTaskDrawer(controllerOf(assetKey), false, &page);
    // No events are processed before this check, so a new drawer must take the shared width while
    // it is being constructed. Otherwise it would first appear open and then jump.
    EXPECT_EQ(next->width(), 55);
    delete next;

    // A collapsed group cell opens the drawer with its group open.
    tap(find(drawer, "taskGroup_LogBook"));
    EXPECT_EQ(form::kTaskDrawerWidth().value(), 304.0);
    EXPECT_TRUE(drawer->groupOpen(RecordTaskDrawer::Group::LogBook));
    // isVisibleTo() asks whether the content would show inside the drawer, so the answer does not
    // depend on the page being on screen.
    EXPECT_TRUE(find<QWidget>(drawer, "taskGroup_LogBook")->findChild<QWidget *>("groupContent")->isVisibleTo(drawer));
    EXPECT_FALSE(drawer->groupOpen(RecordTaskDrawer::Group::New));

    // The collapsed header opens it too.
    form::kTaskDrawerWidth().set(form::kTaskDrawerCollapsedWidth);
    // The width is set directly here, so that the tap on the header is the only thing that can
    // open the drawer again.
    testing_support::processPendingEvents();
    tap(find(drawer, "taskDrawerHeader"));
    EXPECT_EQ(form::kTaskDrawerWidth().value(), 304.0);

    // Without room for it the bottom tile has no title.
    widgets::menuListWidth().set(50);
    // Checked with no events processed after the change, so the bottom tile must follow the menu
    // width at once and not in a later draw.
    EXPECT_EQ(find(drawer, "collapseExpandButton")->findChild<QLabel *>(QStringLiteral("caption")), nullptr);
}

TEST_F(TaskDrawerTest, HoveringTheCollapsedDrawerOpensItForAWhile)
{
    RecordTaskDrawer *drawer = assetDrawer();
    // The drawer has to be collapsed before the pointer enters, as hovering matters only then.
    form::kTaskDrawerWidth().set(form::kTaskDrawerCollapsedWidth);
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(drawer, &enter);
    // The two steps pin the delay to exactly 1000 ms: at 999 the width is still 55, one
    // millisecond later it is 304. Leaving needs no time at all, so the last check follows without
    // advancing the clock.
    clock.advance(std::chrono::milliseconds(999));
    EXPECT_EQ(drawer->width(), 55);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(drawer->width(), 304);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(drawer, &leave);
    EXPECT_EQ(drawer->width(), 55);
}

TEST_F(TaskDrawerTest, ACommandFromAGroupClosesTheGroupsAndRunsLaterWithTheDrawersParameters)
{
    Filter filter;
    filter.set_filterid(5);
    selection.filter = filter;
    RecordTaskDrawer *drawer = assetDrawer();
    // Two groups are opened so that the tap on a row of one can be seen to close both.
    tap(find<QWidget>(drawer, "taskGroup_New")->findChild<QToolButton *>(QStringLiteral("groupHeader")));
    tap(find<QWidget>(drawer, "taskGroup_LogBook")->findChild<QToolButton *>(QStringLiteral("groupHeader")));
    tap(find(drawer, "taskRow:new_action_for_asset"));
    EXPECT_FALSE(drawer->groupOpen(RecordTaskDrawer::Group::New));
    EXPECT_FALSE(drawer->groupOpen(RecordTaskDrawer::Group::LogBook));
    EXPECT_FALSE(find<QWidget>(drawer, "taskGroup_New")->findChild<QWidget *>("groupContent")->isVisibleTo(drawer));
    // The command of a group row waits 100 ms after its group closes: nothing has run at 99, and
    // exactly one run is recorded at 100.
    clock.advance(std::chrono::milliseconds(99));
    EXPECT_TRUE(script->commands.runs->empty());
    clock.advance(std::chrono::milliseconds(1));
    testing_support::processPendingEvents();
    ASSERT_EQ(script->commands.runs->size(), 1u);
    const task_drawer_testing::CommandRun &run = script->commands.runs->front();
    EXPECT_EQ(run.id, "new_action_for_asset");
    // The command gets the drawer as its context and the drawer's own controller, so what it opens
    // or reports belongs to this record.
    EXPECT_EQ(run.context, drawer);
    EXPECT_EQ(run.controller, controllers.front().get());
    EXPECT_EQ(run.parameters.recordKey, assetKey);
    EXPECT_EQ(run.parameters.record.currentValue("AssetDescription")->formattedValue(), "Harbour pump 3");
    ASSERT_TRUE(run.parameters.filter.has_value());
    EXPECT_EQ(run.parameters.filter->filterid(), 5);

    // A command that cannot start is a record error of the record; the drawer goes on.
    tap(find(drawer, "taskTile:print_label"));
    ASSERT_EQ(errors.size(), 1u);
    // rfind() with position 0 can match only at the start, so this checks that the message begins
    // with the record's key.
    EXPECT_EQ(errors.front().rfind(assetKey.toString() + ": ", 0), 0u);
    EXPECT_NE(errors.front().find("the command could not start"), std::string::npos);
    tap(find(drawer, "taskTile:edit_view"));
    // The clock was not advanced since the tap: a tile outside the groups runs its command at
    // once, unlike a group row.
    EXPECT_EQ(script->commands.runs->back().id, "edit_view");

    // A disabled row cannot be tapped.
    tap(find(drawer, "taskRow:open_log_book"));
    // Twice the delay of a group row, so a run that was merely postponed would have been recorded
    // by now.
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_NE(script->commands.runs->back().id, "open_log_book");
}

TEST_F(TaskDrawerTest, LinksOpenOnlyWebAndMailAddressesAndReportTheRest)
{
    RecordTaskDrawer *drawer = assetDrawer();
    tap(find<QWidget>(drawer, "taskGroup_Hyperlinks")->findChild<QToolButton *>(QStringLiteral("groupHeader")));
    tap(find(drawer, "hyperlink:Pump manual"));
    tap(find(drawer, "hyperlink:Maintenance desk"));
    EXPECT_EQ(launcher.launched, (std::vector<QString>{"https://docs.example.test/pump.pdf", "mailto:desk@example.test"}));
    tap(find(drawer, "hyperlink:Local drawing"));
    // Only the web and the mail address were asked about. The file address is refused by its
    // scheme before canLaunch() is called, so what the system could open plays no part.
    EXPECT_EQ(launcher.asked.size(), 2u) << "a file address never reaches the system";
    EXPECT_EQ(notifications, (std::vector<std::string>{"error: Could not launch URL: {file:///srv/drawings/pump.dwg}"}));

    launcher.canOpen = false;
    tap(find(drawer, "hyperlink:Pump manual"));
    // The system was asked a third time and declined, so the launches stay at two and the failure
    // is reported in the same words as a refused scheme.
    EXPECT_EQ(launcher.launched.size(), 2u);
    EXPECT_EQ(notifications.back(), "error: Could not launch URL: {https://docs.example.test/pump.pdf}");

    // The client's own deep link goes to the deep-link handler, never to the system; without
    // a deep-link host it is refused like any other scheme.
    std::vector<QString> opened;
    const form::DeepLinkOpener previousOpener =
        form::setDeepLinkOpener([&](QWidget *, const QString &link) { opened.push_back(link); });
    // The configuration is process-wide, so the one in force is kept to be put back at the end.
    const api::DeploymentConfiguration previousConfiguration = api::DeploymentConfiguration::current();
    tap(find(drawer, "hyperlink:Spare pump"));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(notifications.back().rfind("error: Could not launch URL: {miravolt://", 0), 0u);
    // The installed host is the one in the link. The same tap that was refused a moment ago now
    // goes to the opener with the whole address, query included.
    api::DeploymentConfiguration::install(
        previousConfiguration.withDeepLinkHost(QStringLiteral("harbourside.miravolt.test")));
    tap(find(drawer, "hyperlink:Spare pump"));
    EXPECT_EQ(opened, (std::vector<QString>{"miravolt://harbourside.miravolt.test/?objectType=Asset&objectId=9"}));
    // Still three questions: two for the first links and one for the declined repeat. Neither tap
    // on the deep link added one.
    EXPECT_EQ(launcher.asked.size(), 3u);
    // The opener captures a local list by reference, so it must not stay installed after the test.
    // An assertion that leaves the test early between the installation and these lines would skip
    // the restoring; the checks above go on after a failure for that reason.
    api::DeploymentConfiguration::install(previousConfiguration);
    form::setDeepLinkOpener(previousOpener);
}

TEST_F(TaskDrawerTest, AControllerNotificationDrawsTheDrawerAgain)
{
    RecordTaskDrawer *drawer = assetDrawer();
    const int draws = drawer->drawCount();
    // Takes away every New and log book command and leaves edit_view as the first entry, so the
    // groups must go while the tile stays.
    script->commands.list.erase(script->commands.list.begin(), script->commands.list.begin() + 5);
    controllers.front()->refresh();
    testing_support::processPendingEvents();
    EXPECT_GT(drawer->drawCount(), draws);
    EXPECT_EQ(find<QWidget>(drawer, "taskGroup_New"), nullptr);
    EXPECT_NE(find(drawer, "taskTile:edit_view"), nullptr);

    // Without commands: the header, the type header and the bottom tile.
    script->commands.list.clear();
    controllers.front()->refresh();
    testing_support::processPendingEvents();
    QWidget *list = find<QWidget>(drawer, "taskListContent");
    ASSERT_NE(list, nullptr);
    // With no commands left, the buttons still in the list can only be links or the header of
    // their group. The bottom tile is a button too, so it must live outside the list, which is why
    // it is looked up from the drawer below.
    for (const QToolButton *button : list->findChildren<QToolButton *>())
        EXPECT_TRUE(button->objectName().startsWith("hyperlink:") || button->objectName() == "groupHeader")
            << button->objectName().toStdString();
    EXPECT_EQ(find<QWidget>(list, "taskGroup_New"), nullptr);
    EXPECT_EQ(find<QWidget>(list, "taskGroup_LogBook"), nullptr);
    EXPECT_NE(find<QWidget>(list, "taskGroup_Hyperlinks"), nullptr) << "the links are not commands";
    EXPECT_NE(find<QWidget>(list, "taskDrawerHeader"), nullptr);
    EXPECT_NE(find<QWidget>(list, "taskDrawerTypeHeader"), nullptr);
    EXPECT_NE(find(drawer, "collapseExpandButton"), nullptr);
}

TEST_F(TaskDrawerTest, ACommandTakenAwayAndGivenBackDrawsOnlyItsGroupAgainInItsPlace)
{
    RecordTaskDrawer *drawer = assetDrawer();
    const int draws = drawer->drawCount();
    // A QPointer turns null when its widget is deleted. Comparing plain addresses could be fooled
    // by a new widget made at the address of the old one.
    const QPointer<QWidget> logBook = find<QWidget>(drawer, "taskGroup_LogBook");
    const QPointer<QWidget> links = find<QWidget>(drawer, "taskGroup_Hyperlinks");
    const QPointer<QToolButton> editView = find(drawer, "taskTile:edit_view");
    ASSERT_TRUE(logBook && links && editView);
    // The entries hand out commands as const. The cast gives the test the very object the model
    // offers, so changing its option later changes what the drawer reads on the next refresh.
    std::shared_ptr<ScriptedCommand> defect;
    for (const record::RecordCommandEntry &entry : script->commands.list)
        if (entry.id == "new_defect_for_asset")
            defect = std::const_pointer_cast<ScriptedCommand>(std::static_pointer_cast<const ScriptedCommand>(entry.view));
    ASSERT_TRUE(defect);
    // The order of the parts in the list, as a fresh draw places them.
    const auto inOrder = [&] {
        QWidget *list = find<QWidget>(drawer, "taskListContent");
        QLayout *layout = list ? list->layout() : nullptr;
        QWidget *group = find<QWidget>(drawer, "taskGroup_New");
        return layout && group && layout->indexOf(group) < layout->indexOf(logBook) &&
               layout->indexOf(logBook) < layout->indexOf(links) && layout->indexOf(links) < layout->indexOf(editView) &&
               layout->indexOf(editView) < layout->indexOf(find(drawer, "taskTile:print_label"));
    };

    // First the command goes, then it comes back. Both directions must redraw the New group alone
    // and put it back in its old place, ahead of the log book.
    for (const bool available : {false, true}) {
        defect->availableOption_ = available;
        controllers.front()->refresh();
        testing_support::processPendingEvents();
        QToolButton *row = find(drawer, "taskRow:new_defect_for_asset");
        EXPECT_EQ(row != nullptr, available);
        // Looked up again in each round, since the New group is the part that may be made anew.
        QWidget *group = find<QWidget>(drawer, "taskGroup_New");
        EXPECT_TRUE(group && group->isVisible()) << "the group drawn again shows";
        EXPECT_NE(find(drawer, "taskRow:new_action_for_asset"), nullptr);
        EXPECT_TRUE(logBook && links && editView) << "the parts whose entries stay are kept";
        EXPECT_EQ(find<QWidget>(drawer, "taskGroup_LogBook"), logBook.data());
        EXPECT_EQ(find(drawer, "taskTile:edit_view"), editView.data());
        EXPECT_TRUE(inOrder());
    }
    // A draw of one group counts as a draw too, so the count rises although most parts were kept.
    EXPECT_GT(drawer->drawCount(), draws);
}

TEST_F(TaskDrawerTest, CommandsGivenBackKeepTheOtherRowsAndTilesAndStandWhereAFreshDrawPutsThem)
{
    // Finds the command by the id of its entry and gives a null pointer for an unknown id. The
    // callers use the result directly, so the ids they pass must exist in the list.
    const auto scripted = [&](const std::string &id) {
        for (const record::RecordCommandEntry &entry : script->commands.list)
            if (entry.id == id)
                return std::const_pointer_cast<ScriptedCommand>(std::static_pointer_cast<const ScriptedCommand>(entry.view));
        return std::shared_ptr<ScriptedCommand>();
    };
    // The parts of the list from the top, a group's rows and the section's tiles among them, each
    // marked when it does not show.
    const auto drawnOrder = [](RecordTaskDrawer *drawer) {
        QStringList names;
        // The lambda calls itself to go down into the groups, their content and the section, so it
        // needs a std::function with a name it can capture. Layout items without a widget, such as
        // spacers, are skipped.
        std::function<void(QLayout *)> walk = [&](QLayout *layout) {
            for (int index = 0; layout && index < layout->count(); ++index)
                if (QWidget *part = layout->itemAt(index)->widget()) {
                    // Hidden parts are listed with a mark instead of being left out, so two
                    // drawers match only when the same parts are present, in the same order and
                    // equally open.
                    names << part->objectName() + (part->isVisibleTo(drawer) ? "" : " (hidden)");
                    if (part->objectName().startsWith("taskGroup_") || part->objectName() == "groupContent" ||
                        part->objectName() == "taskSection")
                        walk(part->layout());
                }
        };
        walk(find<QWidget>(drawer, "taskListContent")->layout());
        return names;
    };
    // A page still loading offers fewer commands.
    scripted("new_defect_for_asset")->availableOption_ = false;
    // Both commands are taken away before the drawer is made, so that its first draw has never had
    // their row and tile.
    scripted("print_label")->availableOption_ = false;
    RecordTaskDrawer *drawer = assetDrawer();
    tap(find<QWidget>(drawer, "taskGroup_New")->findChild<QToolButton *>(QStringLiteral("groupHeader")));
    const QPointer<QWidget> group = find<QWidget>(drawer, "taskGroup_New");
    const QPointer<QToolButton> newAction = find(drawer, "taskRow:new_action_for_asset");
    const QPointer<QToolButton> editView = find(drawer, "taskTile:edit_view");
    ASSERT_TRUE(group && newAction && editView);
    ASSERT_EQ(find(drawer, "taskRow:new_defect_for_asset"), nullptr);
    ASSERT_EQ(find(drawer, "taskTile:print_label"), nullptr);

    scripted("new_defect_for_asset")->availableOption_ = true;
    scripted("print_label")->availableOption_ = true;
    const int draws = drawer->drawCount();
    controllers.front()->refresh();
    testing_support::processPendingEvents();
    EXPECT_GT(drawer->drawCount(), draws);
    EXPECT_EQ(find<QWidget>(drawer, "taskGroup_New"), group.data()) << "the group of the row given back stays";
    EXPECT_EQ(find(drawer, "taskRow:new_action_for_asset"), newAction.data());
    EXPECT_EQ(find(drawer, "taskTile:edit_view"), editView.data());
    ASSERT_NE(find(drawer, "taskRow:new_defect_for_asset"), nullptr);
    ASSERT_NE(find(drawer, "taskTile:print_label"), nullptr);
    EXPECT_TRUE(find(drawer, "taskRow:new_defect_for_asset")->isVisible()) << "a row given back to an open group shows";
    // A second drawer over the same script serves as the measure: it has only ever seen the full
    // list. Its New group is opened as well, because the comparison includes which parts show.
    RecordTaskDrawer *fresh = assetDrawer();
    tap(find<QWidget>(fresh, "taskGroup_New")->findChild<QToolButton *>(QStringLiteral("groupHeader")));
    EXPECT_EQ(drawnOrder(drawer), drawnOrder(fresh));

    // A reload hands out the same commands made anew: the rows and tiles stay, read as the new
    // ones do and start them.
    for (record::RecordCommandEntry &entry : script->commands.list) {
        // Copies each command and marks only the id inside the copy. The entry keeps its id, so
        // the drawer can match it to the row it has, while a recorded run tells whether the old
        // object or the new one was started.
        auto again = std::make_shared<ScriptedCommand>(*std::static_pointer_cast<const ScriptedCommand>(entry.view));
        again->id += " (reloaded)";
        entry.view = again;
    }
    // scripted() searches by the entry's id, so it returns the new copy here. The caption must
    // then come from the copy although the tile itself is kept.
    scripted("edit_view")->text = "Edit Layout";
    controllers.front()->refresh();
    testing_support::processPendingEvents();
    ASSERT_TRUE(newAction && editView);
    EXPECT_EQ(find(drawer, "taskRow:new_action_for_asset"), newAction.data());
    EXPECT_EQ(find(drawer, "taskTile:edit_view"), editView.data());
    EXPECT_EQ(captionOf(editView), QStringLiteral("Edit Layout"));
    tap(editView);
    ASSERT_FALSE(script->commands.runs->empty());
    // The marked id proves that the kept tile starts the new command. A tile still bound to the
    // command it was made with would record "edit_view" alone.
    EXPECT_EQ(script->commands.runs->back().id, "edit_view (reloaded)");
    tap(newAction);
    // The New row waits its 100 ms before running, while the tile above ran at once.
    clock.advance(std::chrono::milliseconds(100));
    testing_support::processPendingEvents();
    EXPECT_EQ(script->commands.runs->back().id, "new_action_for_asset (reloaded)");
}

TEST_F(TaskDrawerTest, ARecordChangeThatKeepsTheCommandsChangesTheirRowsInPlace)
{
    RecordTaskDrawer *drawer = assetDrawer();
    const int draws = drawer->drawCount();
    // The rows are found although no group was opened: a closed group keeps its rows and only
    // hides them.
    const QPointer<QToolButton> editView = find(drawer, "taskTile:edit_view");
    const QPointer<QToolButton> newAction = find(drawer, "taskRow:new_action_for_asset");
    const QPointer<QToolButton> openLogBook = find(drawer, "taskRow:open_log_book");
    ASSERT_TRUE(editView && newAction && openLogBook);
    ASSERT_FALSE(openLogBook->isEnabled());
    const auto scripted = [&](const std::string &id) {
        for (const record::RecordCommandEntry &entry : script->commands.list)
            if (entry.id == id)
                return std::const_pointer_cast<ScriptedCommand>(std::static_pointer_cast<const ScriptedCommand>(entry.view));
        return std::shared_ptr<ScriptedCommand>();
    };

    // The same commands reading the same: nothing is drawn or changed.
    controllers.front()->refresh();
    testing_support::processPendingEvents();
    EXPECT_EQ(drawer->drawCount(), draws);

    // A command now disabled and captioned anew, another enabled: the same rows show it.
    scripted("edit_view")->enabledOption_ = false;
    // Only caption and enabled state change, not which commands are offered, so the drawer has to
    // update the existing rows and the count of draws must stay the same.
    scripted("edit_view")->text = "Edit Layout";
    scripted("new_action_for_asset")->enabledOption_ = false;
    scripted("open_log_book")->enabledOption_ = true;
    controllers.front()->refresh();
    testing_support::processPendingEvents();
    EXPECT_EQ(drawer->drawCount(), draws);
    ASSERT_TRUE(editView && newAction && openLogBook) << "the rows stay";
    EXPECT_EQ(find(drawer, "taskTile:edit_view"), editView.data());
    EXPECT_FALSE(editView->isEnabled());
    EXPECT_EQ(captionOf(editView), QStringLiteral("Edit Layout"));
    EXPECT_EQ(editView->toolTip(), QStringLiteral("Edit Layout"));
    EXPECT_FALSE(newAction->isEnabled());
    // The row's own caption did not change; it still reads "Action", shortened from "New Action",
    // when the row is updated in place.
    EXPECT_EQ(captionOf(newAction), QStringLiteral("Action"));
    EXPECT_TRUE(openLogBook->isEnabled());
    EXPECT_EQ(captionOf(openLogBook), QStringLiteral("Open"));

    // Enabled again, the kept tile runs its command.
    scripted("edit_view")->enabledOption_ = true;
    controllers.front()->refresh();
    testing_support::processPendingEvents();
    ASSERT_TRUE(editView && editView->isEnabled());
    tap(editView);
    ASSERT_FALSE(script->commands.runs->empty());
    EXPECT_EQ(script->commands.runs->back().id, "edit_view");
    EXPECT_EQ(drawer->drawCount(), draws);
}

TEST_F(TaskDrawerTest, NoticesDrawTheListInOneTurnOfTheirOwnAndATapBeforeDrawsItFirst)
{
    // Made, the drawer draws nothing in the turn that made it, nor in the notices' turns after.
    auto *drawer = new RecordTaskDrawer(controllerOf(assetKey), false, &page);
    // The drawer is made by hand here and not through assetDrawer(), which would process the
    // pending events and so hide the state before the first draw.
    layout->addWidget(drawer);
    page.show();
    drawer->refresh();
    drawer->refresh();
    // Neither the list nor the bottom tile exists yet: making the drawer and refreshing it twice
    // have only asked for a draw. The three requests are then met by a single one.
    EXPECT_EQ(find<QWidget>(drawer, "taskListContent"), nullptr);
    EXPECT_EQ(find(drawer, "collapseExpandButton"), nullptr);
    testing_support::processPendingEvents();
    EXPECT_EQ(drawer->drawCount(), 1) << "one draw for the three notices";
    EXPECT_NE(find(drawer, "collapseExpandButton"), nullptr);

    const auto scripted = [&](const std::string &id) {
        for (const record::RecordCommandEntry &entry : script->commands.list)
            if (entry.id == id)
                return std::const_pointer_cast<ScriptedCommand>(std::static_pointer_cast<const ScriptedCommand>(entry.view));
        return std::shared_ptr<ScriptedCommand>();
    };
    // Commands that need rows made, drawn whole (a new type header) and in part. A tap on the
    // rows and tiles of the record before, while the turn is due, draws the list at once and
    // runs the command as the drawer then offers it; a tap on a list drawn over does nothing.
    QPointer<QToolButton> pumpManual;
    {
        SCOPED_TRACE("edit_view taken away: the header reads Asset, the list is drawn whole");
        const int draws = drawer->drawCount();
        const QPointer<QToolButton> printLabel = find(drawer, "taskTile:print_label");
        pumpManual = find(drawer, "hyperlink:Pump manual");
        ASSERT_TRUE(printLabel && pumpManual);
        // Removing this entry also changes the type header, which no longer reads View, so the
        // list has to be drawn whole and not in part.
        std::erase_if(script->commands.list, [](const auto &entry) { return entry.id == "edit_view"; });
        drawer->refresh();
        drawer->refresh();
        EXPECT_EQ(drawer->drawCount(), draws);
        EXPECT_TRUE(printLabel->isEnabled()) << "the list before stays as it reads";
        // The signal is emitted directly, because tap() also processes the pending events, and the
        // draw due there could not be told from the draw made by the tap itself.
        Q_EMIT printLabel->clicked();
        EXPECT_EQ(drawer->drawCount(), draws + 1) << "the tap drew the list first";
        // print_label throws when it runs, so one recorded error means the command was started
        // exactly once.
        EXPECT_EQ(errors.size(), 1u) << "and ran the tile's command as now offered";
        errors.clear();
        // The list it was in is drawn over: its link opens nothing now.
        Q_EMIT pumpManual->clicked();
        testing_support::processPendingEvents();
        EXPECT_TRUE(launcher.launched.empty());
        EXPECT_EQ(drawer->drawCount(), draws + 1) << "the turn due found nothing more to draw";
    }
    {
        SCOPED_TRACE("a New row taken away: the list is drawn in part");
        const int draws = drawer->drawCount();
        const QPointer<QToolButton> newDefect = find(drawer, "taskRow:new_defect_for_asset");
        ASSERT_TRUE(newDefect);
        scripted("new_defect_for_asset")->availableOption_ = false;
        drawer->refresh();
        // A tap still on its way through the list drawn over before does nothing, draw due or not.
        Q_EMIT pumpManual->clicked();
        // The count stays, because a tap from a list already drawn over is dropped before it can
        // bring the due draw forward.
        EXPECT_EQ(drawer->drawCount(), draws);
        EXPECT_TRUE(launcher.launched.empty());
        Q_EMIT newDefect->clicked();
        // The full delay of a group row passes, so the empty list of runs below means that the
        // command was dropped and not just postponed.
        clock.advance(std::chrono::milliseconds(100));
        EXPECT_EQ(drawer->drawCount(), draws + 1);
        EXPECT_TRUE(script->commands.runs->empty()) << "a command no longer offered does not run";
        EXPECT_TRUE(errors.empty());
        testing_support::processPendingEvents();
        tap(find(drawer, "taskTile:print_label"));
        EXPECT_EQ(errors.size(), 1u) << "the tile drawn acts";
        errors.clear();
    }
    EXPECT_EQ(find(drawer, "taskTile:edit_view"), nullptr);
    EXPECT_EQ(find(drawer, "taskRow:new_defect_for_asset"), nullptr);

    // A drawer gone before its turn is not touched.
    auto *gone = new RecordTaskDrawer(controllerOf(assetKey), false, &page);
    // Leaves a draw due and then deletes the drawer. Processing the events afterwards must not
    // reach the deleted object.
    gone->refresh();
    delete gone;
    testing_support::processPendingEvents();
}

TEST_F(TaskDrawerTest, TheSelectionsPanelStandsForTheSelectedRowsAndFollowsThem)
{
    selection.type = ObjectType_Action;
    selection.ids = "[12, 57]";
    auto *keyed = new form::KeyedRecordTasksForMultipleSelection(&page, 31, service());
    layout->addWidget(keyed);
    page.show();
    testing_support::processPendingEvents();
    form::RecordTasksForMultipleSelection *panel = keyed->panel();
    ASSERT_NE(panel, nullptr);
    // The key is made of the listed type, the selected ids and the number handed to the widget, so
    // a selection can be treated as a record of its own.
    EXPECT_EQ(panel->recordKey(), form::multipleSelectionRecordKey(ObjectType_Action, "[12, 57]", 31));
    ASSERT_NE(panel->drawer(), nullptr);
    EXPECT_TRUE(panel->drawer()->model().forMultipleSelection());
    // Only one command is both for several records and for actions. tag_assets is for several
    // records but for assets, and complete_actions belongs to the list's section in a record's
    // drawer.
    EXPECT_EQ(script->commands.ids(panel->drawer()->model().eligibleCommands()),
              (std::vector<std::string>{"complete_selected_actions"}));
    EXPECT_NE(find(panel, "taskTile:complete_selected_actions"), nullptr);
    testing_support::saveScreenshot(&page, QStringLiteral("task_panel_multiple_selection"));

    const int draws = panel->drawCount();
    selection.ids = "[12]";
    selection.change();
    testing_support::processPendingEvents();
    EXPECT_EQ(keyed->panel(), panel) << "the same type keeps the panel";
    // With the ids going from "[12, 57]" to "[12]" the panel stays and draws again, and its
    // parameters carry the new ids in the key.
    EXPECT_GT(panel->drawCount(), draws);
    EXPECT_EQ(panel->drawer()->model().parameters().recordKey.objectKey().stringvalue(), "[12]");

    // Another listed type: a new panel with a new key and controller; the old one disposes its.
    const record::RecordController::Ptr old = panel->recordController();
    // The test still holds the old controller, so it can be asked whether it was disposed after
    // its panel is gone. Without that reference the check below would have no object to ask.
    selection.type = ObjectType_Defect;
    selection.ids = "[]";
    selection.change();
    // The replaced panel goes by a deferred delete, which has to be delivered explicitly here
    // before its controller can be expected to be disposed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    testing_support::processPendingEvents();
    ASSERT_NE(keyed->panel(), nullptr);
    EXPECT_NE(keyed->panel()->recordController(), old);
    EXPECT_EQ(keyed->panel()->recordKey().objectKey().objecttype(), ObjectType_Defect);
    EXPECT_TRUE(old->disposed());
    // The panel makes its controllers itself and they are not in the fixture's list, so the widget
    // is deleted here, while everything it uses is still in place.
    delete keyed;
}

} // namespace
