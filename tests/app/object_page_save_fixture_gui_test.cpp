// Saving from the object page's bar in the client's wiring: the edit reaches the server and the
// page shows the record loaded again; a refused save keeps the page, its edit and the error.
#include "app/page_wiring.h"
#include "form/record_form.h"
#include "form/record_scaffold.h"
#include "form/record_will_pop.h"
#include "form/save_record_button.h"
#include "meta/future/future_value_store.h"
#include "meta/keys/object_key.h"
#include "meta/metadata/metadata_registry.h"
#include "meta/records/change.h"
#include "meta/records/record_state.h"
#include "meta/values/string_value.h"
#include "meta/runtime/provider.h"
#include "pages/object_page.h"
#include "pages/object_page_dependencies.h"
#include "route_window.h"
#include "shell/models/page_navigation_controller.h"
#include "shell/models/routes.h"
#include "shell/views/shell_hooks.h"
#include "support/fake_clock.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/temp_app_data.h"
#include "widgets/observable_values.h"

#include "../lists/wait_until.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

using lists_testing::waitUntil;
using testing_support::FixtureServer;
using testing_support::runTask;

std::string description(pages::ObjectPage &page)
{
    const meta::LooseValue value = page.controller().currentState()->objectRecord()["AssetDescription"];
    const auto *text = std::get_if<std::string>(&value);
    return text ? *text : std::string();
}

// Appends `text` to the description through the field state of the page's form row.
void editDescription(pages::ObjectPage &page, const std::string &text)
{
    form::RecordField *row = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto *field : page.findChildren<form::RecordField *>())
            if (field->fieldState().field().name() == "AssetDescription")
                row = field;
        return row != nullptr;
    }));
    row->fieldState().performUpdate(meta::makeUpdate(std::make_shared<const meta::StringValue>(description(page) + text)));
    ASSERT_TRUE(waitUntil([&] { return page.hasUnsavedChanges(); }));
}

bool settled(pages::ObjectPage &page)
{
    const meta::RecordStatePtr state = page.controller().currentState();
    return state && !state->op() && !page.saving();
}

// The control shows the one change and takes a press.
bool pressable(pages::ObjectPage &page)
{
    return page.saveControl()->badge() == 1u && !page.saveControl()->rules().op;
}

TEST(ObjectPageSaveTest, TheBarsSaveControlSavesTheEditAndARefusedSaveKeepsIt)
{
    app_testing::ClientRoutes routes;
    FixtureServer &server = routes.server;
    testing_support::FakeClock clock;

    app_testing::RouteWindow window(QSize(1200, 800));
    ASSERT_TRUE(window.tabMode());
    const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}));
    QPointer<pages::ObjectPage> page = window.showObject(key);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return settled(*page) && description(*page) == "Inlet Pump 1"; }));
    ASSERT_TRUE(page->saveControl()) << "the page's bar has the save control";

    editDescription(*page, " (rebuilt)");
    ASSERT_TRUE(waitUntil([&] { return pressable(*page); }));
    testing_support::saveScreenshot(page.data(), QStringLiteral("object_page_save_edited"));
    page->saveControl()->press();
    ASSERT_TRUE(waitUntil([&] { return settled(*page) && !page->hasUnsavedChanges(); }));
    const QJsonArray updates = server.journal(QStringLiteral("AssetService/UpdateAsset"));
    ASSERT_EQ(updates.size(), 1);
    const QJsonObject sent = updates[0].toObject()["request"].toObject();
    EXPECT_EQ(sent["Changes"].toArray(), QJsonArray{QStringLiteral("AssetDescription")});
    EXPECT_EQ(sent["Updated"].toObject()["AssetDescription"].toString(), QStringLiteral("Inlet Pump 1 (rebuilt)"));
    EXPECT_EQ(description(*page), "Inlet Pump 1 (rebuilt)") << "loaded again from the server";
    EXPECT_EQ(window.tabs().openTabs().size(), 2u) << "a save from the bar keeps the page open";

    // Refused: the page stays with its edit and the failure, and the control shows it broken.
    server.injectFault(QJsonObject{{"method", "AssetService/UpdateAsset"}, {"kind", "status"}, {"code", "internal"},
                                   {"message", "database offline"}});
    editDescription(*page, " again");
    ASSERT_TRUE(waitUntil([&] { return pressable(*page); }));
    page->saveControl()->press();
    ASSERT_TRUE(waitUntil([&] {
        const meta::RecordStatePtr state = page->controller().currentState();
        return settled(*page) && state->result() && state->result()->isFailure();
    }));
    EXPECT_EQ(server.journal(QStringLiteral("AssetService/UpdateAsset")).size(), 2);
    EXPECT_TRUE(page->hasUnsavedChanges());
    EXPECT_EQ(description(*page), "Inlet Pump 1 (rebuilt) again");
    EXPECT_EQ(page->saveControl()->rules().status(), form::SaveControlRules::Status::Broken);
    EXPECT_EQ(window.tabs().openTabs().size(), 2u);
    testing_support::saveScreenshot(page.data(), QStringLiteral("object_page_save_refused"));

    delete page.data();
    pages::ObjectPageDependencies::install({});
    form::setRecordSubmitter({});
}

} // namespace
