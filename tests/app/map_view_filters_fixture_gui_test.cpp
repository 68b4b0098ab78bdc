// The map view's "Filters" field as the client wires it, on the page of map view 7 ("Water
// network") against the fixture: the layer grid from API 4.3.5 (the fixture's own version),
// the list before, the five user view queries, and the layers saved with the form.
#include "route_window.h"
#include "custom_field_wiring.h"
#include "object_page_steps.h"

#include "api/signin/session_actions.h"
#include "api/signin/session_store.h"
#include "custom_fields/record_input_factories.h"
#include "form/record_form.h"
#include "form/save_record_button.h"
#include "map/layer_editor/map_view_filter_views.h"
#include "widgets/display/loadable_text_field.h"
#include "meta/keys/object_key.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "support/screenshot.h"

#include "../lists/wait_until.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace map_view_filters_fixture_test {

using lists_testing::waitUntil;

// Checks which editor the Filters row of a map view's form ends up with: a grid at the fixture's
// own API version, a list at 4.3.0, a text field in an error state when the queries fail. The
// tests set their condition first (device setting, reported version or injected fault), then open
// the page, wait for it to settle and search the row for the editor. What was asked and saved is
// read from the server's journal. reportApiVersion changes the version both in the fixture's
// settings and in the signed-in session, so it needs a session and must run before the page opens.
void reportApiVersion(testing_support::FixtureServer &server, const std::string &version)
{
    server.updateSettings(QJsonObject{{"apiVersion", QString::fromStdString(version)}});
    const api::SessionModel model = api::sessionStore().model();
    api::MiravoltApiSession::Fields fields = model.apiSession()->fields();
    // The summary is copied before it is changed, so holders of the current one keep the old
    // version; the new one reaches the store only with the dispatch below.
    auto summary = std::make_shared<miravolt_api::SessionSummary>(*fields.summary);
    summary->set_apiversion(version);
    fields.summary = std::move(summary);
    api::SessionModel::Fields next = model.fields();
    next.apiSession = api::MiravoltApiSession(std::move(fields));
    api::setSession.dispatch(api::SessionModel(std::move(next)));
    testing_support::processPendingEvents();
}

// Members are destroyed in reverse order, so the window and its pages go before the wiring and the
// client they were opened on.
class MapViewFiltersInTheClient : public ::testing::Test {
protected:
    // The body runs once client, wiring and window exist, and before a test body can open a page,
    // so the builder is in place when the form asks for its inputs.
    MapViewFiltersInTheClient()
    {
        // As the client's start-up installs it.
        custom_fields::setInputBuilder(&custom_fields::newMapViewFilterSelectorInput,
                                       map::mapViewFilterSelectorInputBuilder());
    }

    // The page comes back as a QPointer, which turns null if the page is deleted; callers assert
    // it before they use it.
    QPointer<pages::ObjectPage> showWaterNetwork()
    {
        const meta::RecordKey key(meta::RecordType::Object,
                                  meta::objectKeyFor(miravolt_api::ObjectType_MapView, {.id = 7}));
        return window.showObject(key);
    }

    app_testing::WiredClient client;
    app_testing::CustomFieldWiring wiring;
    app_testing::RouteWindow window{QSize(1300, 900)};
};

// Runs the dispatch to its end before returning, so a page opened on the next line already sees
// the new value.
void showAllUserViews(bool on)
{
    testing_support::runTask(meta::setSetting.dispatch(meta::ISettingPtr(meta::showAllUserViews()->update(on))).wait());
}

TEST_F(MapViewFiltersInTheClient, TheGridEditsTheLayersAndTheFormSavesThem)
{
    testing_support::FixtureServer &server = client.server();
    // Only the views marked as available to mobile; the device's setting is put back after.
    const bool before = meta::getSetting(meta::showAllUserViews).value_or(true);
    // A destructor restores the value because a failing ASSERT returns from the test body at once
    // and would skip a call at the end. A setting that was never stored was read as true above,
    // and is written back as true.
    struct Restore {
        bool value;
        ~Restore() { showAllUserViews(value); }
    } restore{before};
    showAllUserViews(false);
    QPointer<pages::ObjectPage> page = showWaterNetwork();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return app_testing::settled(*page); }));
    form::RecordField *row = app_testing::formRow(*page, "Filters");
    ASSERT_TRUE(row) << "the map view form shows its layers";
    map::MapViewFilterGridView *grid = nullptr;
    // The row is there before its editor, hence the wait. The assignment inside the condition
    // keeps the grid that was found for the checks below.
    ASSERT_TRUE(waitUntil([&] { return (grid = row->findChild<map::MapViewFilterGridView *>()) != nullptr; }));

    const QJsonArray queries = server.journal(QStringLiteral("ViewService/ListFilters"));
    QStringList contexts;
    for (const QJsonValue &entry : queries) {
        const QJsonObject request = entry.toObject()["request"].toObject();
        contexts << request["Context"].toString();
        EXPECT_TRUE(request["ForMobile"].toBool());
    }
    // One query per context in this order: a missing, repeated or reordered one makes the lists
    // differ.
    EXPECT_EQ(contexts, (QStringList{"Assets", "Actions", "Defects", "Requests", "Asset Inspections"}));

    // Layer 40's view is not marked for mobile: no row, but it stays in what is written.
    ASSERT_EQ(grid->rules().rows().size(), 1u);
    EXPECT_EQ(grid->rules().rows()[0].view().filtername(), "Pumps in poor condition");
    // The toggle below only flips the value, so the starting state is asserted first: true here
    // means false must be what is saved.
    ASSERT_TRUE(grid->rules().rows()[0].selectedByDefault());
    testing_support::saveScreenshot(page.data(), QStringLiteral("map_view_filters_water_network_grid"));
    grid->rules().toggleSelectedByDefault(0);

    ASSERT_TRUE(waitUntil([&] { return page->saveControl() && !page->saveControl()->rules().op; }));
    page->saveControl()->press();
    // Waits for the unsaved changes to be gone as well, so the journal is read after the save has
    // gone through.
    ASSERT_TRUE(waitUntil([&] { return app_testing::settled(*page) && !page->hasUnsavedChanges(); }));
    const QJsonArray updates = server.journal(QStringLiteral("MapViewService/UpdateMapView"));
    ASSERT_EQ(updates.size(), 1);
    const QJsonObject sent = updates[0].toObject()["request"].toObject();
    EXPECT_TRUE(sent["Changes"].toArray().contains(QStringLiteral("Filters")));
    const QJsonArray items = sent["Updated"].toObject()["Filters"].toObject()["Items"].toArray();
    // Two items are written although the grid had one row: 12 carries the toggled value, and 40
    // follows it untouched. Writing just the visible rows would drop 40 from the map view on save.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].toObject()["FilterID"].toInt(), 12);
    EXPECT_FALSE(items[0].toObject()["SelectedByDefault"].toBool());
    EXPECT_EQ(items[1].toObject()["FilterID"].toInt(), 40);
}

TEST_F(MapViewFiltersInTheClient, OlderServersGetTheList)
{
    // The version must be lowered before the page opens, as the editor is chosen while the form
    // builds its row.
    reportApiVersion(client.server(), "4.3.0");
    QPointer<pages::ObjectPage> page = showWaterNetwork();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return app_testing::settled(*page); }));
    form::RecordField *row = app_testing::formRow(*page, "Filters");
    ASSERT_TRUE(row);
    map::MapViewFilterList *list = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (list = row->findChild<map::MapViewFilterList *>()) != nullptr; }));
    // Checked only after the list has turned up; before that, a missing grid would prove nothing.
    EXPECT_EQ(row->findChild<map::MapViewFilterGridView *>(), nullptr);
    // The device lists every view by default.
    for (const QJsonValue &entry : client.server().journal(QStringLiteral("ViewService/ListFilters")))
        EXPECT_FALSE(entry.toObject()["request"].toObject()["ForMobile"].toBool(true));
    ASSERT_FALSE(list->items().empty());
    EXPECT_TRUE(list->items()[0]->selected());
    testing_support::saveScreenshot(page.data(), QStringLiteral("map_view_filters_water_network_list"));
}

TEST_F(MapViewFiltersInTheClient, EveryContextRefusedShowsTheFailure)
{
    testing_support::FixtureServer &server = client.server();
    // The count of 5 matches the five contexts queried when the form loads: each query fails once,
    // the fault is then used up, and the refresh further down gets real answers.
    server.injectFault(QJsonObject{{"method", "ViewService/ListFilters"}, {"kind", "status"}, {"code", "unavailable"},
                                   {"message", "views are down"}, {"count", 5}});
    QPointer<pages::ObjectPage> page = showWaterNetwork();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return app_testing::settled(*page); }));
    form::RecordField *row = app_testing::formRow(*page, "Filters");
    ASSERT_TRUE(row);
    widgets::LoadableTextField *field = nullptr;
    // The text field may be there before the queries have failed, so the wait is for its error
    // state and not just for the widget.
    ASSERT_TRUE(waitUntil([&] {
        field = row->findChild<widgets::LoadableTextField *>();
        return field && field->state().error;
    }));
    EXPECT_EQ(field->state().text, QStringLiteral("..."));
    EXPECT_FALSE(field->state().loading);
    EXPECT_EQ(row->findChild<map::MapViewFilterGridView *>(), nullptr);
    testing_support::saveScreenshot(page.data(), QStringLiteral("map_view_filters_water_network_failed"));

    // Its refresh asks again; the server answers now.
    ASSERT_TRUE(field->refreshButton());
    QTest::mouseClick(field->refreshButton(), Qt::LeftButton);
    // The same row is searched again: the refresh swaps the editor inside it, from the text field
    // to the grid, and leaves the row in place.
    ASSERT_TRUE(waitUntil([&] { return row->findChild<map::MapViewFilterGridView *>() != nullptr; }));
}

} // namespace map_view_filters_fixture_test
