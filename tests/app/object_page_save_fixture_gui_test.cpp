// Saving from the object page in the client's wiring: from the bar, the edit reaches the server and
// the page shows the record loaded again; on closing with "Save", a saved record lets the page go
// and a refused save keeps the page, its edit and the error.
#include "form/record_form.h"
#include "form/record_scaffold.h"
#include "form/record_will_pop.h"
#include "form/save_record_button.h"
#include "meta/keys/object_key.h"
#include "meta/records/change.h"
#include "meta/records/record_state.h"
#include "meta/values/string_value.h"
#include "meta/runtime/provider.h"
#include "pages/object_page.h"
#include "pages/object_page_dependencies.h"
#include "object_page_steps.h"
#include "route_window.h"
#include "shell/models/page_navigation_controller.h"
#include "shell/models/routes.h"
#include "shell/views/shell_hooks.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/observable_values.h"

#include "../lists/wait_until.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

using app_testing::description;
using app_testing::editDescription;
using app_testing::settled;
using lists_testing::waitUntil;
using testing_support::FixtureServer;
using testing_support::runTask;

// The frame shows the control, with the one change, and it takes a press.
bool pressable(pages::ObjectPage &page)
{
    const form::SaveRecordButton *control = page.saveControl();
    return control && control->badge() == 1u && !control->rules().op;
}

TEST(ObjectPageSaveTest, TheBarsSaveControlSavesTheEditAndARefusedSaveKeepsIt)
{
    app_testing::WiredClient client;
    FixtureServer &server = client.server();

    app_testing::RouteWindow window(QSize(1200, 800));
    ASSERT_TRUE(window.tabMode());
    const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}));
    QPointer<pages::ObjectPage> page = window.showObject(key);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return settled(*page) && description(*page) == "Inlet Pump 1"; }));
    // The record frame's bar holds the save-or-tasks choice; with nothing to save it shows no
    // save control.
    ASSERT_TRUE(page->scaffold());
    EXPECT_TRUE(page->scaffold()->findChild<form::SaveOrOpenDrawerButton *>());
    EXPECT_FALSE(page->saveControl());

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
    ASSERT_TRUE(page->saveControl()) << "the unsaved edit keeps the control";
    EXPECT_EQ(page->saveControl()->rules().status(), form::SaveControlRules::Status::Broken);
    EXPECT_EQ(window.tabs().openTabs().size(), 2u);
    testing_support::saveScreenshot(page.data(), QStringLiteral("object_page_save_refused"));

    // The fault was for one call: pressing Save again sends the kept edit and it is saved.
    ASSERT_TRUE(waitUntil([&] { return pressable(*page); })) << "the refused edit can be saved again";
    page->saveControl()->press();
    ASSERT_TRUE(waitUntil([&] { return settled(*page) && !page->hasUnsavedChanges(); }));
    const QJsonArray again = server.journal(QStringLiteral("AssetService/UpdateAsset"));
    ASSERT_EQ(again.size(), 3);
    const QJsonObject resent = again[2].toObject()["request"].toObject();
    EXPECT_EQ(resent["Changes"].toArray(), QJsonArray{QStringLiteral("AssetDescription")});
    EXPECT_EQ(resent["Updated"].toObject()["AssetDescription"].toString(),
              QStringLiteral("Inlet Pump 1 (rebuilt) again"));
    EXPECT_EQ(description(*page), "Inlet Pump 1 (rebuilt) again");
    const meta::RecordStatePtr saved = page->controller().currentState();
    EXPECT_FALSE(saved->result() && saved->result()->isFailure()) << "the saved record carries no failure";

    delete page.data();
}

TEST(ObjectPageSaveTest, SaveOnClosingClosesOnceSavedAndKeepsARefusedEdit)
{
    app_testing::WiredClient client;
    FixtureServer &server = client.server();
    // The client's wiring, with "Save" chosen whenever the page asks.
    int questions = 0;
    pages::ObjectPageDependencies answering = pages::ObjectPageDependencies::current();
    answering.ask = [&questions](QWidget *, const pages::LeaveQuestion &) -> QCoro::Task<std::optional<pages::LeaveAnswer>> {
        ++questions;
        co_return pages::LeaveAnswer::Save;
    };
    pages::ScopedObjectPageDependencies scoped(std::move(answering));

    app_testing::RouteWindow window(QSize(1200, 800));
    const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}));
    const auto openAsset3 = [&] {
        QPointer<pages::ObjectPage> page = window.showObject(key);
        EXPECT_TRUE(page);
        EXPECT_TRUE(page && waitUntil([&] { return settled(*page) && !description(*page).empty(); }));
        return page;
    };

    // Saved: one UpdateAsset with the change, and the page goes.
    QPointer<pages::ObjectPage> page = openAsset3();
    ASSERT_TRUE(page);
    editDescription(*page, " (rebuilt)");
    ASSERT_TRUE(waitUntil([&] { return pressable(*page); })) << "the edit has reached the frame";
    page->invertTabClosed();
    ASSERT_TRUE(waitUntil([&] { return window.tabs().openTabs().size() == 1u; }));
    EXPECT_EQ(questions, 1);
    const QJsonArray updates = server.journal(QStringLiteral("AssetService/UpdateAsset"));
    ASSERT_EQ(updates.size(), 1);
    const QJsonObject sent = updates[0].toObject()["request"].toObject();
    EXPECT_EQ(sent["Updated"].toObject()["AssetDescription"].toString(), QStringLiteral("Inlet Pump 1 (rebuilt)"));
    // A closed tab's page goes a moment later.
    EXPECT_TRUE(waitUntil([&] { return page.isNull(); }));

    // Closed the moment after an edit, before the controller has handled it: the answer is the
    // save's, and a saved record lets the page go.
    shell::Routes::clearTabGuard();
    page = openAsset3();
    ASSERT_TRUE(page);
    form::RecordField *row = app_testing::formRow(*page, "AssetDescription");
    ASSERT_TRUE(row);
    row->fieldState().performUpdate(meta::makeUpdate(std::make_shared<const meta::StringValue>("Inlet Pump 1 (at once)")));
    page->invertTabClosed();
    ASSERT_TRUE(waitUntil([&] { return server.journal(QStringLiteral("AssetService/UpdateAsset")).size() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return window.tabs().openTabs().size() == 1u; })) << "saved, so the page goes";
    EXPECT_EQ(questions, 2);
    // A closed tab's page goes a moment later.
    EXPECT_TRUE(waitUntil([&] { return page.isNull(); }));

    // Refused: the page stays open with the edit and the failure.
    server.injectFault(QJsonObject{{"method", "AssetService/UpdateAsset"}, {"kind", "status"}, {"code", "internal"},
                                   {"message", "database offline"}});
    shell::Routes::clearTabGuard();
    page = openAsset3();
    ASSERT_TRUE(page);
    editDescription(*page, " again");
    ASSERT_TRUE(waitUntil([&] { return pressable(*page); })) << "the edit has reached the frame";
    page->invertTabClosed();
    ASSERT_TRUE(waitUntil([&] {
        const meta::RecordStatePtr state = page ? page->controller().currentState() : nullptr;
        return state && settled(*page) && state->result() && state->result()->isFailure();
    }));
    EXPECT_EQ(questions, 3);
    EXPECT_EQ(server.journal(QStringLiteral("AssetService/UpdateAsset")).size(), 3);
    EXPECT_EQ(window.tabs().openTabs().size(), 2u) << "the page stays open";
    EXPECT_TRUE(page->hasUnsavedChanges());
    EXPECT_EQ(description(*page), "Inlet Pump 1 (at once) again");
    delete page.data();
}

} // namespace
