// The fleet forecast and the server extensions' record tasks in the running client against the
// fixture server: asset 3's task drawer offers the record task "Send To Register", whose tap
// posts to the hook and shows its message, or its error in the error dialog; the drawer's
// "Fleet Forecast" lists three logbooks, two of them selected and "Create" send
// CreateLogBookAction with both ids, and "Options" opens the options dialog, whose "Save"
// stores the settings in one update; a refused "Create" shows the server's message.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"

#include "drawer_tools.h"
#include "task_drawer_steps.h"

#include "actions/fleet_forecast_date_picker_view.h"
#include "form/local_date_time.h"
#include "actions/fleet_forecast_system_setting_dialog.h"
#include "explorers/extension_store.h"
#include "form/record_tasks_for_multiple_selection.h"
#include "lists/multiple_selection_controller.h"
#include "lists/object_list_page.h"
#include "meta/keys/object_key.h"
#include "record/extension_configurations.h"
#include "support/run_task.h"

#include <QDateTime>
#include <QLabel>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace fleet_forecast_end_to_end {

using namespace end_to_end_testing;

using FleetForecastEndToEnd = TaskDrawerEndToEnd;

TEST_F(FleetForecastEndToEnd, AnAssetsRecordTaskPostsToItsHookAndShowsTheAnswer)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    // The record task comes from the extension configurations, so their load is run to its end
    // before the drawer is opened.
    testing_support::runTask(explorers::extensionStore().loadGetExtensionConfigurations());
    server->control("PUT", QStringLiteral("hook"), QJsonObject{{"status", 200}, {"body", R"({"message":"Sent to the register"})"}});
    // Calls made while signing in are dropped here, so that entry 0 of the hook's journal below is
    // the post made by this tap.
    server->control("DELETE", QStringLiteral("journal"));

    QAbstractButton *tile =
        openWithTask(miravolt_api::ObjectType_Asset, 3, QStringLiteral("Inlet Pump 1"), QStringLiteral("Send To Register"));
    ASSERT_TRUE(tile) << "the drawer offers the record task";
    screenshot(QStringLiteral("record_task_in_drawer"));
    click(tile);
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("POST /hooks/extension")).isEmpty(); }));
    const QJsonObject sent = server->journal(QStringLiteral("POST /hooks/extension"))[0].toObject();
    EXPECT_EQ(sent["request"].toObject()["id"].toInt(), 3);
    // The raw text is checked beside the parsed request because a QJsonObject sorts its keys and
    // would not show which key was sent first.
    EXPECT_TRUE(sent["text"].toString().startsWith(QStringLiteral("{\"username\":"))) << sent["text"].toString().toStdString();
    ASSERT_TRUE(waitUntil([&] { return textShown(QStringLiteral("Sent to the register")); })) << topTexts().toStdString();
    screenshot(QStringLiteral("record_task_message"));

    // The hook refuses: its error text in the error dialog.
    server->control("PUT", QStringLiteral("hook"),
                    QJsonObject{{"status", 400}, {"body", R"({"error":{"message":"Register offline"}})"}});
    // The drawer is opened again and the tile looked up afresh, so the pointer from the first
    // round is not used after its drawer may have gone.
    tile = openWithTask(miravolt_api::ObjectType_Asset, 3, QStringLiteral("Inlet Pump 1"), QStringLiteral("Send To Register"));
    ASSERT_TRUE(tile);
    click(tile);
    // The journal was not cleared after the first tap, so the second post brings the count to 2.
    // Waiting for "not empty" would pass at once on the old entry.
    ASSERT_TRUE(waitUntil([&] { return server->journal(QStringLiteral("POST /hooks/extension")).size() == 2; }));
    // The outcome is kept in a variable instead of being asserted directly, because a failed
    // ASSERT leaves the test at once and the screenshot of the missing dialog has to be taken
    // before that.
    const bool shown = waitUntil([&] { return textShown(QStringLiteral("Register offline")); }, 60'000);
    if (!shown)
        screenshot(QStringLiteral("record_task_error_missing"));
    ASSERT_TRUE(shown) << topTexts().toStdString();
    screenshot(QStringLiteral("record_task_error"));
    // The hook's answer and the loaded configurations outlive the steps above, so both are put
    // back: the hook answers 200 with an empty object and the configurations become empty.
    server->control("PUT", QStringLiteral("hook"), QJsonObject{{"status", 200}, {"body", "{}"}});
    record::extensionConfigurations().setResult({});
}

// The visible list page of the fleet forecast.
lists::ObjectListPage *fleetForecastPage(QWidget *root)
{
    // The visibility check matters as much as the title, since a page that is hidden can still be
    // among the root's children.
    for (auto *page : root->findChildren<lists::ObjectListPage *>())
        if (page->isVisible() && page->title() == "Fleet Forecast")
            return page;
    // Null means "not there yet" to the callers, which poll with waitUntil and ask again.
    return nullptr;
}

// The tile `caption` of the fleet forecast's selection bar, once it can be tapped.
QAbstractButton *selectionTile(QWidget *root, const QString &caption)
{
    lists::ObjectListPage *page = fleetForecastPage(root);
    if (!page)
        return nullptr;
    // A panel may be found before it has a drawer, so the drawer is checked before it is searched.
    // A disabled tile is passed over like a missing one: null therefore means "cannot be tapped",
    // which lets the test wait both for a tile to become usable and for it to stop being so.
    for (auto *panel : page->findChildren<form::RecordTasksForMultipleSelection *>())
        if (panel->isVisible() && panel->drawer())
            if (QAbstractButton *tile = buttonWith(panel->drawer(), caption); tile && tile->isEnabled())
                return tile;
    return nullptr;
}

TEST_F(FleetForecastEndToEnd, TheFleetForecastCreatesTheSelectedLogbooksActionsAndStoresItsOptions)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    server->control("DELETE", QStringLiteral("journal"));

    // "Tools", then "Fleet Forecast".
    shell::ContextMenuRow *tools = nullptr;
    // The row is assigned inside the condition, so the last poll leaves the pointer that is
    // clicked next. The same pattern is used for the section's entry below.
    ASSERT_TRUE(waitUntil([&] { return (tools = drawerRow(root(), shell::DrawerEntry::Tools)) != nullptr; }));
    click(tools);
    shell::ContextMenuRow *entry = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (entry = sectionRow(root(), QStringLiteral("Fleet Forecast"))) != nullptr; }))
        << topTexts().toStdString();
    click(entry);
    // Page, selection controller and record set are each checked for null, since any of them can
    // still be absent while the list loads. Only a record set with all three rows ends the wait.
    ASSERT_TRUE(waitUntil([&] {
        lists::ObjectListPage *page = fleetForecastPage(root());
        lists::MultipleSelectionController *selection = page ? page->multipleSelection() : nullptr;
        return selection && selection->recordSet() && selection->recordSet()->rows_size() == 3;
    })) << "the fleet forecast lists the fixture's three logbooks";

    // The forecast date above the list: a new date reloads the list with a query for it.
    const auto picker = [&]() -> actions::FleetForecastDatePickerView * {
        // The page and its picker are searched anew on every call, so no pointer is held across
        // the reload that a new date causes. Without a page the loop runs over an empty list and
        // the result is null.
        lists::ObjectListPage *page = fleetForecastPage(root());
        for (auto *shown : page ? page->findChildren<actions::FleetForecastDatePickerView *>()
                                : QList<actions::FleetForecastDatePickerView *>{})
            if (shown->isVisible())
                return shown;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return picker() != nullptr; })) << "the date picker stands above the list";
    screenshot(QStringLiteral("fleet_forecast_date_above_list"));
    // Its caption, cut to the column's width, reads whole in its tooltip.
    const QList<QLabel *> pickerLabels = picker()->findChildren<QLabel *>();
    // The label's text may be cut at any point depending on the width, so only its tooltip is
    // compared in full. The text itself just has to be non-empty.
    EXPECT_TRUE(std::ranges::any_of(pickerLabels, [](const QLabel *label) {
        return label->isVisible() && label->toolTip() == QStringLiteral("Show Plant Items With Log Action Due Before:") &&
               !label->text().isEmpty();
    })) << topTexts().toStdString();
    const auto forecastFinds = [&] {
        QJsonArray finds;
        // Other lists use the same Find call, so entries are kept only if their Context is that of
        // the forecast. The journal is read again each time, which lets the waits below see new
        // calls.
        for (const QJsonValue &entry : server->journal(QStringLiteral("ViewService/Find")))
            if (entry.toObject()["request"].toObject()["Context"].toString() == QStringLiteral("FleetForecastForForecastDate"))
                finds.append(entry);
        return finds;
    };
    ASSERT_TRUE(waitUntil([&] { return !forecastFinds().isEmpty(); }));
    // The count and the last request are taken before the date is changed. With one query so far,
    // for example, the wait below ends when a second one arrives, and that one is compared with
    // the first.
    const qsizetype findsBefore = forecastFinds().size();
    const QJsonValue firstQuery = forecastFinds().last().toObject()["request"];
    const std::optional<QDateTime> shown = picker()->state().date().utc();
    ASSERT_TRUE(shown.has_value());
    // The new date is seven days after the shown one at midnight UTC, so a picker showing 1 March
    // moves to 8 March. Starting from the shown date guarantees a real change whatever day the
    // test runs on.
    picker()->state().pick(form::LocalDateTime::utcMidnight(shown->date().addDays(7)));
    ASSERT_TRUE(waitUntil([&] { return forecastFinds().size() > findsBefore; })) << "the picked date reloads the list";
    EXPECT_NE(forecastFinds().last().toObject()["request"], firstQuery) << "the reload asks for the new date";
    // The query's arrival in the journal does not mean its answer is in the list. The rows are
    // awaited again before anything is selected, so the selection is made on the reloaded record
    // set.
    ASSERT_TRUE(waitUntil([&] {
        lists::ObjectListPage *page = fleetForecastPage(root());
        lists::MultipleSelectionController *selection = page ? page->multipleSelection() : nullptr;
        return selection && selection->recordSet() && selection->recordSet()->rows_size() == 3;
    })) << "the reloaded list shows the logbooks again";

    // Without a selection "Create" is offered but cannot be tapped.
    const auto createShownDisabled = [&] {
        // selectionTile cannot serve here, because it returns null both for a missing and for a
        // disabled tile. This check is true only when "Create" is really shown and disabled, and
        // false while it is still absent.
        lists::ObjectListPage *page = fleetForecastPage(root());
        for (auto *panel : page ? page->findChildren<form::RecordTasksForMultipleSelection *>()
                                : QList<form::RecordTasksForMultipleSelection *>{})
            if (panel->isVisible() && panel->drawer())
                if (QAbstractButton *tile = buttonWith(panel->drawer(), QStringLiteral("Create")))
                    return !tile->isEnabled();
        return false;
    };
    EXPECT_TRUE(waitUntil(createShownDisabled)) << topTexts().toStdString();

    // Two logbooks selected, as ticking their rows does (the selection holds each row's logbook
    // key, which the rows carry in "FleetForecastLogBookId").
    lists::MultipleSelectionController *selection = fleetForecastPage(root())->multipleSelection();
    // Ids 11 and 13 leave a gap at 12, so the request checked below can only match if it carries
    // the chosen ids and not a run of neighbouring ones. Logbook 12 is used for the refused
    // creation later.
    selection->addRemoveObjectKeysOnSelection(meta::objectKeyFor(miravolt_api::ObjectType_FleetForecast, {.id = 11}));
    selection->addRemoveObjectKeysOnSelection(meta::objectKeyFor(miravolt_api::ObjectType_FleetForecast, {.id = 13}));
    ASSERT_TRUE(waitUntil([&] { return selectionTile(root(), QStringLiteral("Create")) != nullptr; }))
        << "the selection bar offers Create" << topTexts().toStdString();
    screenshot(QStringLiteral("fleet_forecast_selection"));
    click(selectionTile(root(), QStringLiteral("Create")));
    // The click only starts the call, so the journal is polled until the request has arrived
    // before its entry 0 is read.
    ASSERT_TRUE(waitUntil([&] {
        return !server->journal(QStringLiteral("CreateLogbookActionService/CreateLogBookAction")).isEmpty();
    }));
    const QJsonObject created =
        server->journal(QStringLiteral("CreateLogbookActionService/CreateLogBookAction"))[0].toObject()["request"].toObject();
    // JSON arrays compare by order as well as by content, so the ids must arrive as 11, then 13,
    // the order in which they were selected.
    EXPECT_EQ(created["LogBookIds"].toArray(), (QJsonArray{11, 13}));

    // A refused creation: the server's message in the error dialog over the list, once.
    ASSERT_TRUE(waitUntil([&] { return selectionTile(root(), QStringLiteral("Create")) == nullptr; }))
        << "the sent selection is cleared";
    // The fault is set only after the first creation has gone through and its selection has been
    // cleared, otherwise it could refuse that one instead.
    server->control("POST", QStringLiteral("faults"),
                    QJsonObject{{"method", "CreateLogbookActionService/CreateLogBookAction"}, {"kind", "status"},
                                {"code", 3}, {"message", "Logbook 12 has no readings"}});
    fleetForecastPage(root())->multipleSelection()->addRemoveObjectKeysOnSelection(
        meta::objectKeyFor(miravolt_api::ObjectType_FleetForecast, {.id = 12}));
    ASSERT_TRUE(waitUntil([&] { return selectionTile(root(), QStringLiteral("Create")) != nullptr; }));
    click(selectionTile(root(), QStringLiteral("Create")));
    ASSERT_NO_FATAL_FAILURE(expectErrorDialog(QStringLiteral("Logbook 12 has no readings")));
    screenshot(QStringLiteral("fleet_forecast_create_refused"));
    // Visible dialogs are counted, not just looked for, because the same error reported twice
    // would put a second dialog over the first and the text check alone would still pass.
    int dialogs = 0;
    for (const QWidget *dialog : root()->findChildren<QWidget *>(QStringLiteral("commonDialog")))
        dialogs += dialog->isVisible() ? 1 : 0;
    EXPECT_EQ(dialogs, 1);
    // The helper needs its full name here: the local variable `shown`, the picker's date, hides
    // the function of the same name.
    click(buttonWith(end_to_end_testing::shown(root(), QStringLiteral("commonDialog")), QStringLiteral("Ok")));
    // The dialog lies over the list, so it has to be gone before a tile of the selection bar is
    // clicked again.
    ASSERT_TRUE(waitUntil([&] { return !textShown(QStringLiteral("Logbook 12 has no readings")); }))
        << "the error dialog closes on its Ok";

    // "Options": the dialog over the stored settings; "Save" stores them in one update.
    ASSERT_TRUE(waitUntil([&] { return selectionTile(root(), QStringLiteral("Options")) != nullptr; }));
    click(selectionTile(root(), QStringLiteral("Options")));
    const auto dialog = [&]() -> actions::FleetForecastOptionsDialog * {
        // Only a visible dialog counts, so null is the sign both that it has not opened yet and,
        // after "Save", that it has closed.
        for (auto *shownDialog : root()->findChildren<actions::FleetForecastOptionsDialog *>())
            if (shownDialog->isVisible())
                return shownDialog;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; })) << topTexts().toStdString();
    // The dialog takes at least 60 percent of the window's width. One pixel is allowed for
    // rounding: in a window 1000 wide, 599 is enough.
    EXPECT_GE(dialog()->width(), int(root()->width() * 0.6) - 1);
    screenshot(QStringLiteral("fleet_forecast_options"));
    dialog()->periodInput()->setText(QStringLiteral("6"));
    // The dialog is checked before its button is searched, since the lookup gives null when no
    // dialog is visible.
    ASSERT_TRUE(waitUntil([&] { return dialog() && buttonWith(dialog(), QStringLiteral("Save")); }));
    click(buttonWith(dialog(), QStringLiteral("Save")));
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("SystemService/UpdateSystemSettings")).isEmpty(); }));
    const QJsonArray updates = server->journal(QStringLiteral("SystemService/UpdateSystemSettings"));
    // One call holding five settings shows that "Save" sends them together, although only the
    // period was edited. One call per setting would make this count larger.
    EXPECT_EQ(updates.size(), 1);
    EXPECT_EQ(updates[0].toObject()["request"].toObject()["Settings"].toArray().size(), 5);
    // The closed dialog and the message are awaited separately, as the update's entry in the
    // journal says nothing about whether the client has handled the answer yet.
    EXPECT_TRUE(waitUntil([&] { return dialog() == nullptr; })) << "the dialog closes";
    EXPECT_TRUE(waitUntil([&] { return textShown(QStringLiteral("System settings updated")); })) << topTexts().toStdString();
}

} // namespace fleet_forecast_end_to_end
