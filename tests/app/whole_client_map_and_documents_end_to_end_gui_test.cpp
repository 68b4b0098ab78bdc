// The whole client end to end against the fixture server, as a user takes each path: the
// asset list of a register of 20,000 assets opens its map and an asset is picked on it; a
// geometry is drawn on an asset's map tab and the record saved; a document is uploaded to an asset
// and opened again from its card; a work order is issued from its action's task drawer after
// its PDF is viewed; an assets CSV is imported and its error list opened from the job's card.
// Each path measures the longest event-loop gap while the fixture answers; the map's path
// prints the client's resident memory with the list open and again with its map open.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "drawn_text.h"
#include "drawer_tools.h"
#include "event_loop_stall_meter.h"
#include "object_page_steps.h"
#include "record_page_rows.h"
#include "task_drawer_steps.h"
#include "../shell/recording_launcher.h"

#include "actions/preview_work_order_view.h"
#include "actions/work_order_form.h"
#include "actions/work_order_form_state.h"
#include "actions/work_order_report.h"
#include "documents/add_document_panel.h"
#include "documents/document_list.h"
#include "documents/document_tile_state.h"
#include "jobs/job_card_rules.h"
#include "jobs/pages/import_page.h"
#include "jobs/pages/import_tiles.h"
#include "lists/expandable_object_list_item.h"
#include "lists/object_list_row_model.h"
#include "lists/object_list_wide_layout.h"
#include "map/canvas/core/map_controller.h"
#include "map/canvas/map_canvas.h"
#include "map/controls/map_hud.h"
#include "map/editing/map_editing_layer_data_source.h"
#include "map/geometry/geometry_kinds.h"
#include "map/geometry/mapped_item.h"
#include "map/layers/geometry_layers.h"
#include "map/layers/map_data_source.h"
#include "map/layers/map_overlays.h"
#include "map/pages/object_list_map_page.h"
#include "map/pages/object_map_for_record_controller.h"
#include "map/view/interactive_map.h"
#include "map/view/map_view_controller.h"
#include "map/view/map_view_state.h"
#include "meta/values/lat_lng_bounds.h"
#include "pages/object_page.h"
#include "query/context_query.h"
#include "platform/documents_folder.h"
#include "platform/file_opener.h"
#include "platform/url_launcher.h"
#include "widgets/files/file_chooser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPdfDocument>
#include <QImage>
#include <QPdfView>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace whole_client_map_and_documents_end_to_end_gui_test {

using namespace end_to_end_testing;

// The file-open dialog answering one chosen file.
class OneFileChooser final : public widgets::FileChooser {
public:
    // The tests install this through a ScopedFileChooser, so pressing a "File" or "Import" button
    // gets its answer at once and no native dialog blocks the run. The parent and the filters are
    // ignored, and a path is always answered, so a cancelled choice can't be played with it.
    explicit OneFileChooser(QString path) : m_path(std::move(path)) {}
    QCoro::Task<std::optional<QString>> chooseFile(QWidget *, QStringList) override { co_return m_path; }

private:
    QString m_path;
};

// The system's program for a file: records what it was asked to open, and what the file held.
class RecordingFileOpener final : public platform::FileOpener {
public:
    // The arguments are taken by value because this is a coroutine: its frame then owns them,
    // whatever the caller does with its own strings.
    QCoro::Task<QString> open(QString path, QString mimeType) override
    {
        QFile file(path);
        // The content is read at the moment of the call, so the test can compare it even if the
        // client removes the file later. A file that can't be opened is recorded with empty bytes,
        // which then fails the comparison and not the call.
        opened.push_back({path, mimeType, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()});
        co_return QStringLiteral("done");
    }
    struct Opened {
        QString path;
        QString mimeType;
        QByteArray bytes;
    };
    std::vector<Opened> opened;
};

// Prints the longest gap of a path's meter, in the thread's own time and in real time.
void report(const char *path, const StallMeter &meter)
{
    // The two figures differ when the machine is busy: real time also counts the stretches in
    // which the thread was waiting for its turn, the thread's own time does not.
    std::cout << path << ": longest event loop gap " << meter.longestThreadMs() << " ms of the UI thread's own time ("
              << meter.longestMs() << " ms in real time)" << std::endl;
}

// Saves a screenshot of `widget` without counting its time as the window's.
void screenshotOutside(StallMeter &meter, QWidget *widget, const QString &step)
{
    // Grabbing and writing a picture blocks the event loop. Inside leaveOut() that pause is not
    // taken for a stall of the client.
    meter.leaveOut([&] { testing_support::saveScreenshot(widget, "end_to_end_" + step); });
}

// Waits for `condition`; the running meters leave the condition's own time out of the
// window's (lists_testing::ConditionObserver).
template <typename Condition>
bool waitMetered(StallMeter &, Condition condition, int ms = 15'000)
{
    // Answers false when the time runs out. Steps on the large register pass longer limits than
    // the default 15 seconds, and a condition that is always false is used to let the loop run for
    // a fixed time while a meter is watching.
    return waitUntil(condition, ms);
}

// The "Select an item" dialog of a tap on the map.
QDialog *selectedItemsDialog()
{
    // Looked up anew at each call, so a null answer also serves as the check that the dialog has
    // closed.
    for (QWidget *widget : visibleWindows())
        if (auto *dialog = qobject_cast<QDialog *>(widget);
            dialog && dialog->objectName() == QStringLiteral("SelectedMapItemsDialog") && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Presses the first enabled entry of the popup menu that opens next (the draw menu runs its
// own loop): a timer checks at each turn of that loop until the menu shows; its entry's text.
std::shared_ptr<QString> pickFromNextMenu(QObject *owner)
{
    // Call this before the click that opens the menu. The click does not return while the menu's
    // own loop runs, so the choice has to come from a timer that fires inside that loop. The text
    // is shared because both the timer's slot and the caller hold it, and either may be done
    // first.
    auto chosen = std::make_shared<QString>();
    auto *timer = new QTimer(owner);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, chosen] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // Returning here leaves the timer running, so it looks again 10 ms later.
        if (!menu || !menu->isVisible())
            return;
        for (QAction *action : menu->actions())
            if (action->isEnabled()) {
                *chosen = action->text();
                // The entry is made active and confirmed by Return, as a user at the keyboard
                // would do it. Its text has been stored before that, since the key ends the menu.
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                break;
            }
        // With no enabled entry the menu has to be closed from here, or its loop would never end
        // and the test would hang. The text stays empty, and the caller's wait for it then fails
        // with a message.
        if (chosen->isEmpty())
            menu->close();
        // One menu is answered per call: the timer stops after the first visible menu, so later
        // popups are left alone.
        timer->stop();
        timer->deleteLater();
    });
    timer->start();
    return chosen;
}

// Clicks at a point of the map's canvas.
void tapMap(map::InteractiveMap *shownMap, QPoint at)
{
    // A failed ASSERT leaves only this helper, not the test. Callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop there too.
    ASSERT_TRUE(shownMap && shownMap->view());
    QTest::mouseClick(shownMap->view()->canvas().viewport(), Qt::LeftButton, {}, at);
}

// ---------------------------------------------------------------------------------------------
// The map of the asset list of 20,000 assets.

class WholeClientLargeMap : public ClientEndToEnd {
protected:
    // Replaces the usual set-up, because this test needs its own server with the large register.
    // The fixture keeps ownership in `large` and hands setUpWith() only a reference, so the server
    // has to stay alive for as long as the client uses it.
    void SetUp() override
    {
        large = FixtureServer::startWithAssets(20'000);
        setUpWith(*large);
    }

    map::ObjectListMapPage *listMapPage()
    {
        // Only a visible page counts; a map page that exists behind another tab is answered as
        // null.
        for (auto *candidate : root()->findChildren<map::ObjectListMapPage *>())
            if (candidate->isVisible())
                return candidate;
        return nullptr;
    }

    std::unique_ptr<FixtureServer> large;
};

// Each stage (list, map, zoom and tap, opening the page) has a meter of its own, so a long gap is
// reported under the stage that caused it. The stages build on each other and can't be reordered.
TEST_F(WholeClientLargeMap, TheListOfTwentyThousandAssetsOpensItsMapAndAnAssetIsPickedOnIt)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    // The whole register: the find box's list, "Apply" with no conditions, "Yes" to its size.
    shell::Routes::clearTabGuard();
    // Searching for "3" gives a list with a single row. That list is only the way to its filter
    // popup: applying it without conditions widens the list to the whole register.
    findAsset(QStringLiteral("3"));
    QWidget *page = listPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return gridOf(page) && gridOf(page)->model()->rowCount() == 1; }));
    QWidget *popup = filterPopup(page);
    ASSERT_TRUE(popup);
    click(shown(popup, QStringLiteral("popupApply")));
    QAbstractButton *yes = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (yes = buttonWith(root(), QStringLiteral("Yes"))) != nullptr; }, 30'000))
        << topTexts().toStdString();
    // Started right before the click, so that signing in and filtering are not measured as part of
    // loading the list.
    StallMeter listMeter;
    click(yes);
    // Looked up again only when gone: the condition runs between events, and its own time would
    // count as the window's.
    QPointer<QWidget> listShown(page);
    // A QPointer turns null when its widget is deleted. The expensive search through the widget
    // tree is therefore repeated only if the layout was replaced or hidden, and the other polls
    // read just the label.
    QPointer<lists::ObjectListWideLayout> wide;
    ASSERT_TRUE(waitMetered(listMeter,
        [&] {
            if (listShown && (!wide || !wide->isVisible()))
                wide = shown<lists::ObjectListWideLayout>(listShown, QString(), 0);
            // The label is the sign that the load is complete: the first page of 100 rows is shown
            // and the total is known. The total is 20008, eight more than the 20,000 the server
            // was asked to start with.
            return wide && wide->rowsLabel() && wide->rowsLabel()->text() == QStringLiteral("Rows 1\u2013100 of 20008");
        },
        60'000));
    // The condition never holds, so this runs the loop for one second, and work that follows the
    // label still falls under the meter.
    waitMetered(listMeter, [] { return false; }, 1'000);
    listMeter.stop();
    report("the list of 20,008 assets", listMeter);
    // Taken before the map is opened, so the second reading can be set against it.
    const long listResident = residentKilobytes();
    screenshot(QStringLiteral("whole_client_large_list"));

    // The list's map button: the list map page over every asset with a place.
    QWidget *mapButton = shown(listPage(), QStringLiteral("ObjectListMapButton"));
    ASSERT_TRUE(mapButton);
    StallMeter mapMeter;
    QElapsedTimer mapLoading;
    mapLoading.start();
    click(mapButton);
    QPointer<map::ObjectListMapPage> mapShown;
    ASSERT_TRUE(waitMetered(mapMeter,
        [&] {
            if (!mapShown)
                mapShown = listMapPage();
            // One map query is limited in how many objects it asks for, so the map is complete at
            // mapObjectsLimit items and not necessarily at 20,008. Waiting for the full register
            // could run into the timeout.
            return mapShown && mapShown->map() && mapShown->map()->controller().ready() &&
                   mapShown->dataSource().allMappedItems().size() >= std::size_t(query::ContextQuery::mapObjectsLimit);
        },
        120'000))
        << "the map shows as many of the register as one map query asks for: "
        << (listMapPage() ? listMapPage()->dataSource().allMappedItems().size() : 0) << " items";
    // The time runs from the click on the map button to the poll that found the items, so it
    // includes the server's answer and not just the client's work.
    std::cout << "the map showed " << mapShown->dataSource().allMappedItems().size() << " assets after "
              << mapLoading.elapsed() << " ms" << std::endl;
    // What follows the load (layers, clusters, tiles) runs on the same loop.
    waitMetered(mapMeter, [] { return false; }, 2'000);
    mapMeter.stop();
    report("the map of 20,008 assets", mapMeter);
    const long mapResident = residentKilobytes();
    std::cout << "resident memory: " << listResident << " kB with the list open, " << mapResident
              << " kB with its map open" << std::endl;
    screenshot(QStringLiteral("whole_client_large_map"));

    // Zoomed in to Inlet Pump 1, a tap on it lists it in "Select an item"; its row opens it.
    map::MappedItemPtr pump;
    // The pump is found by its title among the loaded items. The assertion below also needs a
    // centroid, since an item without a place could not be zoomed to.
    for (const auto &item : listMapPage()->dataSource().allMappedItems())
        if (item->title() == "Inlet Pump 1")
            pump = item;
    ASSERT_TRUE(pump && pump->centroid()) << "the demo pump is on the map";
    StallMeter pickMeter;
    map::InteractiveMap *shownMap = listMapPage()->map();
    ASSERT_TRUE(shownMap->view()->canvas().controller().move(*pump->centroid(), 20).isSuccess());
    // A tap is worth making only when the camera rests and clustering is off: during a pan the
    // marker is still moving, and in a cluster the tap would hit the group instead of the pump.
    // The page is looked up in each poll, as are its layers, which may be missing for a while.
    ASSERT_TRUE(waitMetered(pickMeter, [&] {
        map::ObjectListMapPage *mapPage = listMapPage();
        return mapPage && mapPage->map()->view() && !mapPage->map()->view()->state().panTimerActive() &&
               mapPage->dataSource().geometryLayers() && !mapPage->dataSource().geometryLayers()->clusterOptions;
    }, 30'000)) << "at zoom 20 the markers are no longer clustered";
    testing_support::processPendingEvents();
    shownMap = listMapPage()->map();
    // The position is worked out after the camera has come to rest, because a screen point is
    // valid only for the camera it was computed with. Computing it before the move would send the
    // tap elsewhere.
    const auto screen = shownMap->view()->canvas().controller().latLngToScreen(*pump->centroid());
    ASSERT_TRUE(screen.isSuccess());
    const QPointF at = screen.value().value();
    screenshotOutside(pickMeter, root(), QStringLiteral("whole_client_large_map_zoomed"));
    ASSERT_NO_FATAL_FAILURE(tapMap(shownMap, at.toPoint()));
    QStringList titles;
    ASSERT_TRUE(waitMetered(pickMeter, [&] {
        QDialog *dialog = selectedItemsDialog();
        auto *list = dialog ? dialog->findChild<QListView *>(QStringLiteral("selectedMapItemsList")) : nullptr;
        // The titles are rebuilt in each poll. If they were added to, a list that fills up over
        // several polls would hold names twice, and the index used below would no longer be the
        // row.
        titles.clear();
        for (int row = 0; list && list->model() && row < list->model()->rowCount(); ++row)
            titles << list->model()->index(row, 0).data(lists::ObjectListRowModel::TitleRole).toString();
        return titles.contains(QStringLiteral("Inlet Pump 1"));
    }, 30'000)) << "the tap lists the pump: " << titles.join(u',').toStdString();
    pickMeter.stop();
    report("zooming to and tapping an asset on the map of 20,008 assets", pickMeter);
    // The dialog is a window of its own, so it is pictured directly and not through the main
    // window's screenshot().
    testing_support::saveScreenshot(selectedItemsDialog(), QStringLiteral("end_to_end_whole_client_large_map_select_an_item"));
    shell::Routes::clearTabGuard();
    StallMeter openMeter;
    {
        QDialog *dialog = selectedItemsDialog();
        auto *list = dialog->findChild<QListView *>(QStringLiteral("selectedMapItemsList"));
        // Titles were appended row by row, so the position of the name is also the row in the
        // model. The tap may have listed neighbours too, which is why row 0 is not assumed.
        const int row = int(titles.indexOf(QStringLiteral("Inlet Pump 1")));
        auto *cards = qobject_cast<lists::ExpandableObjectListItem *>(list->itemDelegate());
        ASSERT_TRUE(cards);
        // A tap on the card's header opens its object.
        const QRect title = cards->geometry(list->visualRect(list->model()->index(row, 0)), row).title;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, title.center());
    }
    // The page counts as open only when all of it is there: visible, for key 3 (Inlet Pump 1),
    // settled, and with the description editor built. Stopping at the first sign of the tab would
    // leave the load out of the measured time.
    ASSERT_TRUE(waitMetered(openMeter, [&] {
        for (auto *candidate : root()->findChildren<pages::ObjectPage *>())
            if (candidate->isVisible() && candidate->arguments().recordKey.objectKey().int32value() == 3 &&
                app_testing::settled(*candidate) && fieldEdit(candidate, "AssetDescription"))
                return true;
        return false;
    }, 30'000)) << "the picked asset's page opens in a tab beside the map: " << desktopTabTitles().join(u',').toStdString();
    EXPECT_TRUE(desktopTabTitles().contains(QStringLiteral("Inlet Pump 1")));
    EXPECT_FALSE(selectedItemsDialog()) << "the dialog closes as the asset opens";
    openMeter.stop();
    report("opening the picked asset's page", openMeter);
    screenshot(QStringLiteral("whole_client_large_map_picked_asset"));
}

// ---------------------------------------------------------------------------------------------
// Drawing, documents, work orders and imports on the demo register.

class WholeClientPathsEndToEnd : public TaskDrawerEndToEnd {
protected:
    // The shown page of asset `id`.
    pages::ObjectPage *assetPage(int id)
    {
        // Matches the number of the record key alone, not its type. Hidden pages are passed over,
        // so the answer is the page the user is looking at.
        for (auto *candidate : root()->findChildren<pages::ObjectPage *>())
            if (candidate->isVisible() && candidate->arguments().recordKey.objectKey().int32value() == id)
                return candidate;
        return nullptr;
    }

    // The map tab's map of the shown page of asset 3, once ready.
    map::InteractiveMap *assetMap()
    {
        // Each step may be missing while the tab is being built, so the chain answers null until
        // the map is ready. Callers use it as a condition and fetch it again after each step
        // instead of keeping the pointer.
        pages::ObjectPage *page = assetPage(3);
        auto *tab = page ? page->findChild<map::ObjectMapForRecordController *>() : nullptr;
        return tab && tab->map() && tab->map()->controller().ready() ? tab->map() : nullptr;
    }

    map::MapHUD *hud()
    {
        map::InteractiveMap *shownMap = assetMap();
        return shownMap ? qobject_cast<map::MapHUD *>(shownMap->hud()) : nullptr;
    }

    // Whether the ready map tab shows its loading overlay (the "Loading layer ..." pill).
    bool loadingOverlayShown()
    {
        // False is answered both when the overlay is hidden and when there is no ready map. To
        // check that loading has ended, callers therefore ask for assetMap() as well.
        map::InteractiveMap *shownMap = assetMap();
        auto *overlay = shownMap ? shownMap->findChild<map::LoadingOverlay *>(QStringLiteral("mapLoadingOverlay")) : nullptr;
        return overlay && overlay->isVisible();
    }

    QToolButton *hudButton(map::HudEntry entry)
    {
        // A hidden or disabled button is answered as null, so waiting for a non-null button means
        // waiting until it can be clicked.
        map::MapHUD *shownHud = hud();
        QToolButton *button = shownHud ? shownHud->entryButton(entry) : nullptr;
        return button && button->isVisible() && button->isEnabled() ? button : nullptr;
    }
};

// Takes whichever drawing entry the menu offers first, so the test follows the asset's style
// instead of naming a geometry. The later steps depend on that choice: the question about existing
// geometry, the matching "Done" button, and the kind of geometry in the request.
TEST_F(WholeClientPathsEndToEnd, AGeometryDrawnOnInletPump1sMapTabIsSavedWithTheRecord)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    ASSERT_NO_FATAL_FAILURE(openAssetList());
    ASSERT_TRUE(openRow(QStringLiteral("Inlet Pump 1")));
    StallMeter tabMeter;
    ASSERT_TRUE(app_testing::showTab(*assetPage(3), "Asset Location"));
    ASSERT_TRUE(waitMetered(tabMeter, [&] { return assetMap() && hudButton(map::HudEntry::drawMenu); }, 30'000))
        << "the map tab offers its draw menu";
    tabMeter.stop();
    report("opening the asset's map tab", tabMeter);
    screenshot(QStringLiteral("whole_client_asset_map_tab"));
    StallMeter meter;

    // The draw menu's entry this asset's style allows; a shape asks whether to add to the
    // existing geometry ("Draw New" here), a pin does not.
    meter.leaveOut([&] { server->control("DELETE", QStringLiteral("journal")); });
    // Must come before the click on the next line, which does not return until the menu has been
    // answered.
    const std::shared_ptr<QString> chosen = pickFromNextMenu(root());
    click(hudButton(map::HudEntry::drawMenu));
    ASSERT_TRUE(waitMetered(meter, [&] { return !chosen->isEmpty(); })) << "the menu offers an entry";
    if (*chosen != QStringLiteral("Drop a pin")) {
        // The button is looked for in a dialog first and then anywhere below the root, so the step
        // does not depend on how the question is shown.
        const auto drawNew = [&] {
            QAbstractButton *button = dialogButton(QStringLiteral("Draw New"));
            return button ? button : buttonWith(root(), QStringLiteral("Draw New"));
        };
        ASSERT_TRUE(waitMetered(meter, [&] { return drawNew() != nullptr; })) << chosen->toStdString();
        screenshotOutside(meter, root(), QStringLiteral("whole_client_asset_map_edit_or_new"));
        click(drawNew());
    }
    // Each drawing mode ends with a button of its own: "Drop a pin" leads to donePin and "Draw
    // line" to doneLine. Any other text is taken for a polygon, so a new kind of entry in the menu
    // needs a branch here.
    const map::HudEntry done = *chosen == QStringLiteral("Drop a pin")  ? map::HudEntry::donePin
                               : *chosen == QStringLiteral("Draw line") ? map::HudEntry::doneLine
                                                                        : map::HudEntry::donePolygon;
    ASSERT_TRUE(waitMetered(meter, [&] { return assetMap() && assetMap()->controller().dataSource().drawingMode() != map::DrawingMode::none; }))
        << chosen->toStdString() << " starts drawing";
    // Taps away from the pump's own marker.
    const QPoint centre = assetMap()->view()->canvas().viewport()->rect().center();
    // Three taps serve every kind of geometry: a pin needs one point, a line two, and a polygon
    // three. The offsets form a triangle, so a polygon gets an area. Events are run after each tap
    // so that it is handled before the next.
    for (const QPoint offset : {QPoint(-120, -80), QPoint(120, -80), QPoint(0, 100)}) {
        ASSERT_NO_FATAL_FAILURE(tapMap(assetMap(), centre + offset));
        testing_support::processPendingEvents();
    }
    ASSERT_TRUE(waitMetered(meter, [&] { return assetMap() && !assetMap()->controller().dataSource().drawnPoints().empty(); }))
        << "the taps are drawn";
    screenshotOutside(meter, root(), QStringLiteral("whole_client_asset_map_drawing"));
    ASSERT_TRUE(waitMetered(meter, [&] { return hudButton(done) != nullptr; })) << "Done is offered";
    click(hudButton(done));
    // A badge above zero shows that the record has unsaved changes. Saving before that would have
    // nothing to send.
    ASSERT_TRUE(waitMetered(meter, [&] { return assetPage(3) && saveBadge(assetPage(3)) > 0; }))
        << "the drawn geometry is a change of the record";
    EXPECT_TRUE(waitMetered(meter, [&] { return assetMap() && !loadingOverlayShown(); }))
        << "no loading pill once the layers have loaded and the geometry is drawn";
    screenshotOutside(meter, root(), QStringLiteral("whole_client_asset_map_drawn"));

    save(assetPage(3));
    QJsonArray updates;
    ASSERT_TRUE(waitMetered(meter, [&] { return !(updates = server->journal(QStringLiteral("AssetService/UpdateAsset"))).isEmpty(); }, 30'000))
        << topTexts().toStdString();
    ASSERT_TRUE(waitMetered(meter, [&] { return assetPage(3) && saveBadge(assetPage(3)) <= 0; })) << "the save is done";
    // Read again after the save is done. The first reading was taken as soon as one request had
    // arrived, so a second one sent later would have been missed by the count.
    updates = server->journal(QStringLiteral("AssetService/UpdateAsset"));
    EXPECT_EQ(updates.size(), 1) << "sent once";
    const QJsonObject sent = updates[0].toObject()["request"].toObject();
    const QString text = QString::fromUtf8(QJsonDocument(sent).toJson(QJsonDocument::Compact));
    // The geometry is sent as well-known text, and which of the three words it holds depends on
    // the entry the menu offered. Finding one of them is enough.
    EXPECT_TRUE(text.contains(QStringLiteral("POINT")) || text.contains(QStringLiteral("POLYGON")) ||
                text.contains(QStringLiteral("LINESTRING")))
        << "the fixture receives the drawn geometry: " << text.toStdString();
    // Saving may load the layers again, so the overlay is checked a second time, after the record
    // has come back.
    EXPECT_TRUE(waitMetered(meter, [&] { return assetMap() && !loadingOverlayShown(); }))
        << "no loading pill after the save";
    meter.stop();
    report("drawing and saving a geometry", meter);
    screenshot(QStringLiteral("whole_client_asset_map_saved"));
}

// The pin of Inlet Pump 1 moved on its map tab and saved, then the client started again on a
// server that has its demo data back (as the run script's fresh fixture has): the record's
// stashed copy holds the moved pin, the server the first one. The asset's map tab opens on the
// place the loaded record gives, with the pin in view, not on the stashed copy's.
TEST_F(WholeClientPathsEndToEnd, AfterAStartAgainTheMapTabOpensOnTheLoadedPinNotTheStashedCopys)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    ASSERT_NO_FATAL_FAILURE(openAssetList());
    ASSERT_TRUE(openRow(QStringLiteral("Inlet Pump 1")));
    ASSERT_TRUE(app_testing::showTab(*assetPage(3), "Asset Location"));
    // The pin can be read and moved only through the map's editing layer, which may come later
    // than the map itself.
    ASSERT_TRUE(waitUntil([&] { return assetMap() && assetMap()->controller().dataSource().edits(); }, 30'000));
    // Reads the pin through assetMap() at each call and keeps no pointer, so the same lambda works
    // for the second client too. It answers nothing until an item is in focus.
    const auto pinOf = [&]() -> std::optional<meta::LatLng> {
        map::MapEditingLayerDataSource *edits = assetMap() ? assetMap()->controller().dataSource().edits() : nullptr;
        return edits && edits->focusedItem() ? edits->focusedItem()->centroid() : std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return pinOf().has_value(); }));
    // Kept as a value, because the client it was read from is destroyed below.
    const meta::LatLng first = *pinOf();
    // A place a few kilometres off, out of the view at the map's zoom.
    const meta::LatLng moved{first.latitude + 0.05, first.longitude + 0.05};
    assetMap()->controller().dataSource().edits()->move(moved);
    ASSERT_TRUE(waitUntil([&] { return assetPage(3) && saveBadge(assetPage(3)) > 0; })) << "the moved pin is a change";
    save(assetPage(3));
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("AssetService/UpdateAsset")).isEmpty(); }, 30'000));
    // The client is closed only when the badge is back at zero and the page has settled. Closing
    // it earlier could leave the second start without the stashed copy of the moved pin that this
    // test is about.
    ASSERT_TRUE(waitUntil([&] { return assetPage(3) && saveBadge(assetPage(3)) <= 0 && app_testing::settled(*assetPage(3)); }));
    testing_support::processPendingEvents();

    // The order is fixed: the old client goes first, then the server gets its first data back,
    // then a new client starts. If the server were reset under the running client, that client
    // could load the first pin again and stash it.
    window.reset();
    server->reset();
    startClient();
    QString page;
    // A second start can show any of three pages, and the first one found decides what is left to
    // do: "email" needs the whole sign-in, "BeginButton" only the choice of environment, and
    // "mainLayout" nothing.
    ASSERT_TRUE(waitUntil([&] {
        for (const char *name : {"email", "BeginButton", "mainLayout"})
            if (shown(root(), QString::fromLatin1(name), 0))
                page = QString::fromLatin1(name);
        return !page.isEmpty();
    }, 60'000));
    if (page == QLatin1String("email")) {
        ASSERT_NO_FATAL_FAILURE(signInToHome());
    } else if (page == QLatin1String("BeginButton")) {
        ASSERT_NO_FATAL_FAILURE(beginEnvironment());
    }
    ASSERT_NO_FATAL_FAILURE(openAssetList());
    // The server takes its time with the record: its map tab is shown while the page still
    // holds the stashed copy, as a tab restored at start on its map tab is.
    server->control("POST", QStringLiteral("faults"),
                    QJsonObject{{"method", "AssetService/GetAsset"}, {"kind", "delay"}, {"delayMs", 1500}});
    {
        // The row is clicked here step by step, and nothing waits for the record to load, so that
        // the map tab can be shown within the 1.5 seconds for which the server holds the record
        // back.
        QWidget *list = listPage();
        QTableView *grid = gridOf(list);
        int row = -1;
        // indexOf() answers -1 until the row is there. The grid is fetched in each poll, since the
        // list may exchange it while loading.
        ASSERT_TRUE(waitUntil([&] {
            grid = gridOf(list);
            return (row = columnTexts(grid, QStringLiteral("Description")).indexOf(QStringLiteral("Inlet Pump 1"))) >= 0;
        }));
        shell::Routes::clearTabGuard();
        const QModelIndex cell = grid->model()->index(row, columnOf(grid, QStringLiteral("Description")));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    }
    // Only the page's presence is awaited. Waiting for it to settle would let the loaded record
    // arrive first, and the stashed copy would never be seen by the map tab.
    ASSERT_TRUE(waitUntil([&] { return assetPage(3) != nullptr; }));
    ASSERT_TRUE(app_testing::showTab(*assetPage(3), "Asset Location"));
    // The difference allowed is a millionth of a degree, about 10 cm, while the stashed pin is
    // 0.05 degrees away, so the wait passes only with the server's pin. The canvas must have been
    // drawn as well, as the camera's visible area is read next.
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<meta::LatLng> pin = pinOf();
        return pin && std::abs(pin->latitude - first.latitude) < 1e-6 && app_testing::settled(*assetPage(3)) &&
               assetMap()->view()->canvas().controller().isDrawn();
    }, 30'000)) << "the pin stands where the server has it";
    testing_support::processPendingEvents();
    screenshot(QStringLiteral("whole_client_map_tab_after_start_again"));
    const meta::LatLngBounds shownArea = assetMap()->view()->canvas().controller().currentCamera().visibleBounds();
    const meta::LatLng pin = *pinOf();
    // The pin has to lie within all four edges. The comparison of longitudes takes west to be
    // smaller than east, which holds for a view that does not cross the 180th meridian.
    EXPECT_TRUE(pin.latitude <= shownArea.north() && pin.latitude >= shownArea.south() && pin.longitude <= shownArea.east() &&
                pin.longitude >= shownArea.west())
        << "the pin " << pin.latitude << "," << pin.longitude << " is in view: north " << shownArea.north() << " south "
        << shownArea.south() << " west " << shownArea.west() << " east " << shownArea.east();
}

TEST_F(WholeClientPathsEndToEnd, ADocumentUploadedToAnAssetOpensAgainFromItsCard)
{
    QTemporaryDir documentsFolder;
    // The client's documents go to a temporary folder, so the run leaves nothing in the user's
    // own. It is set before the client starts, and put back at the end while the temporary folder
    // still exists.
    platform::setApplicationDocumentsFolder(documentsFolder.path());
    QTemporaryDir userFolder;
    // The user's file lies in a second folder, apart from the client's, so the copy opened later
    // can't be mistaken for the original by its place.
    const QString userFile = userFolder.filePath(QStringLiteral("Valve survey.pdf"));
    const QByteArray bytes("%PDF-1.4\n% survey of Inlet Pump 1's valves\n%%EOF\n");
    {
        // The block closes the file, which writes out what is still buffered. Without it, the
        // client could read an empty or partial file.
        QFile file(userFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    OneFileChooser chooser(userFile);
    // The chooser is declared before the scope that installs it, so the scope ends first and the
    // client is never left with a chooser that is gone. The file opener below follows the same
    // order.
    widgets::ScopedFileChooser installedChooser(chooser);
    RecordingFileOpener opener;
    platform::ScopedFileOpener installedOpener(opener);
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    ASSERT_NO_FATAL_FAILURE(openAssetList());
    QWidget *page = openRow(QStringLiteral("Inlet Pump 1"));
    ASSERT_TRUE(page);
    StallMeter meter;
    QAbstractButton *add = record_page_rows::groupRow(page, QStringLiteral("New"), QStringLiteral("add_document"));
    ASSERT_TRUE(add) << "the New group offers New Document";
    QPointer<documents::AddDocumentPanel> panel = record_page_rows::openedAddDocumentPanel(root(), add);
    ASSERT_TRUE(panel);
    QWidget *file = nullptr;
    // The panel is tested in each poll because it may close by itself; the QPointer then reads as
    // null instead of pointing at a deleted widget.
    ASSERT_TRUE(waitMetered(meter, [&] { return panel && (file = record_page_rows::sourceRow(panel, QStringLiteral("File"))) != nullptr; }));
    click(file);
    // The test types no description: the panel takes it from the chosen file's name, and that is
    // also the sign that the choice has arrived.
    ASSERT_TRUE(waitMetered(meter, [&] { return panel && panel->descriptionInput()->text() == QStringLiteral("Valve survey.pdf"); }));
    testing_support::processPendingEvents();
    screenshotOutside(meter, root(), QStringLiteral("whole_client_document_chosen"));
    click(panel->submitButton());
    // Closing may delete the panel or just hide it, and either counts.
    ASSERT_TRUE(waitMetered(meter, [&] { return !panel || !panel->isVisible(); })) << "the panel closes once sent";
    ASSERT_TRUE(waitMetered(meter, [&] { return !server->journal(QStringLiteral("POST /uploads")).isEmpty(); }, 30'000));

    // The asset's Documents tab lists the uploaded document; a tap on its name opens it.
    ASSERT_TRUE(waitMetered(meter, [&] { return assetPage(3) != nullptr; })) << "the asset's page shows again";
    ASSERT_TRUE(app_testing::showTab(*assetPage(3), "Documents"));
    // A tile may be listed while its upload is still running, so the name alone is not enough: the
    // document needs an id above zero and the completed status, and its label must be visible to
    // be clicked. The list may rebuild its items, so the tile is looked up in each poll.
    const auto uploadedTile = [&]() -> documents::DocumentTile * {
        auto *list = assetPage(3) ? assetPage(3)->findChild<documents::DocumentList *>() : nullptr;
        for (documents::DocumentListItem *item : list ? list->items() : std::vector<documents::DocumentListItem *>{})
            if (item->state().document().documentdescription() == "Valve survey.pdf" && item->state().document().documentid() > 0 &&
                item->state().document().uploadstatus() == miravolt_api::UploadStatus_Completed && item->tile() &&
                item->tile()->descriptionLabel() && item->tile()->descriptionLabel()->isVisible())
                return item->tile();
        return nullptr;
    };
    ASSERT_TRUE(waitMetered(meter, [&] { return uploadedTile() != nullptr; }, 30'000)) << "the Documents tab lists the upload";
    testing_support::processPendingEvents();
    screenshotOutside(meter, root(), QStringLiteral("whole_client_document_listed"));
    meter.leaveOut([&] { server->control("DELETE", QStringLiteral("journal")); });
    QLabel *name = uploadedTile()->descriptionLabel();
    // The label can be wider and taller than its text, so its centre may be empty. The click goes
    // 8 pixels in and half a text line below the top margin, which is on the first line of the
    // name.
    QTest::mouseClick(name, Qt::LeftButton, {}, QPoint(8, name->fontMetrics().height() / 2 + name->contentsMargins().top()));
    ASSERT_TRUE(waitMetered(meter, [&] { return !opener.opened.empty(); }, 30'000))
        << "the document opens in the system's program; " << topTexts().toStdString();
    EXPECT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened.front().mimeType, QStringLiteral("application/pdf"));
    // The bytes are compared, not just the name: the file went up to the server and came back, and
    // must be unchanged.
    EXPECT_EQ(opener.opened.front().bytes, bytes) << "the file opened holds what was uploaded";
    meter.stop();
    report("uploading and opening a document", meter);
    screenshot(QStringLiteral("whole_client_document_opened"));
    platform::setApplicationDocumentsFolder({});
}

// The preview comes before the issue on purpose: it shows that the report was made from the chosen
// template before the order is sent. Choosing the row starts the report, the second tab shows it,
// and only then is the issue button pressed.
TEST_F(WholeClientPathsEndToEnd, AWorkOrderIsIssuedFromItsActionsTaskDrawerAfterItsPdfIsViewed)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    StallMeter meter;
    QAbstractButton *tile =
        openWithTask(miravolt_api::ObjectType_Action, 4, QStringLiteral("Exercise valve"), QStringLiteral("Issue Work Order"));
    ASSERT_TRUE(tile) << "the drawer offers Issue Work Order";
    click(tile);
    // Looked up at each call. Every later step goes through this lambda, and its null answer at
    // the end shows that the form has closed.
    const auto form = [&]() -> actions::WorkOrderForm * {
        for (auto *at : root()->findChildren<actions::WorkOrderForm *>())
            if (at->isVisible())
                return at;
        return nullptr;
    };
    // The row is found by its object name, which is made of "row:" and the template's title.
    const auto standard = [&]() -> actions::WorkOrderListRow * {
        return form() ? form()->findChild<actions::WorkOrderListRow *>(QStringLiteral("row:Standard work order")) : nullptr;
    };
    ASSERT_TRUE(waitMetered(meter, [&] { return standard() != nullptr; }, 30'000)) << topTexts().toStdString();
    screenshotOutside(meter, root(), QStringLiteral("whole_client_work_order_form"));
    click(standard());
    // Making the PDF takes the server some time, hence the limit of 60 seconds. If it never comes,
    // the message prints the form's own waiting text, which tells where it stopped.
    ASSERT_TRUE(waitMetered(meter,
        [&] {
            const actions::WorkOrderReport *model = form() ? form()->state().workOrderReport() : nullptr;
            return model && model->pdfFile(QStringLiteral("WorkOrders/Standard"));
        },
        60'000))
        << (form() ? form()->waitText()->text().toStdString() : std::string("no form"));
    // The "Preview " tab, as a user clicks it.
    QTabBar *bar = form()->tabs()->tabBar();
    // The tab bar is clicked at the second tab instead of setting the index in code, so the test
    // takes the same way as a user's click.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    // A ready document with one page shows that the file was parsed, not that anything was
    // painted. That is why the pixels are examined separately afterwards: the view renders its
    // pages later than the document becomes ready.
    ASSERT_TRUE(waitMetered(meter, [&] {
        actions::PdfFileViewer *viewer = form() && form()->preview() ? form()->preview()->viewer() : nullptr;
        auto *document = viewer ? qobject_cast<QPdfDocument *>(viewer->document()) : nullptr;
        return document && document->status() == QPdfDocument::Status::Ready && document->pageCount() == 1 &&
               viewer->isVisible();
    }, 30'000)) << "the Preview tab shows the work order's PDF";
    // The page is drawn once rendered: some of it is dark text.
    EXPECT_TRUE(waitMetered(meter, [&] { return showsDarkInk(form()->preview()->viewer()->view()->viewport()); }, 30'000)) << "the PDF's page is drawn";
    screenshotOutside(meter, root(), QStringLiteral("whole_client_work_order_pdf"));

    meter.leaveOut([&] { server->control("DELETE", QStringLiteral("journal")); });
    // The button is awaited until it is enabled, as a click on a disabled one would be lost and
    // the wait for the request would run out.
    ASSERT_TRUE(waitMetered(meter, [&] { return form() && form()->issueButton() && form()->issueButton()->isEnabled(); }));
    click(form()->issueButton());
    ASSERT_TRUE(waitMetered(meter, [&] { return !server->journal(QStringLiteral("ActionService/IssueWorkOrder")).isEmpty(); }, 60'000));
    ASSERT_TRUE(waitMetered(meter, [&] { return form() == nullptr; }, 30'000)) << "the form closes once issued";
    const QJsonArray issued = server->journal(QStringLiteral("ActionService/IssueWorkOrder"));
    EXPECT_EQ(issued.size(), 1) << "issued once";
    // Ties the request to the action opened at the start, number 4.
    EXPECT_EQ(issued[0].toObject()["request"].toObject()["ActionID"].toInt(), 4);
    meter.stop();
    report("issuing a work order", meter);
    screenshot(QStringLiteral("whole_client_work_order_issued"));
}

// Runs an import that is meant to end with rejected rows, then follows the user's way to them: the
// job's card, its error summary, and the CSV file handed to the system.
TEST_F(WholeClientPathsEndToEnd, AnAssetsCsvImportShowsItsErrorListFromTheJobsCard)
{
    // The macro is a string literal holding the folder of the import files; the compiler joins it
    // to the file name, so it has to be defined when this file is built.
    OneFileChooser chooser(QStringLiteral(MIRAVOLT_IMPORT_FILES "/assets.csv"));
    widgets::ScopedFileChooser installedChooser(chooser);
    RecordingLauncher launcher;
    platform::ScopedUrlLauncher installedLauncher(launcher);
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    StallMeter meter;
    shell::ContextMenuRow *tools = nullptr;
    ASSERT_TRUE(waitMetered(meter, [&] { return (tools = drawerRow(root(), shell::DrawerEntry::Tools)) != nullptr; }));
    click(tools);
    shell::ContextMenuRow *entry = nullptr;
    ASSERT_TRUE(waitMetered(meter, [&] { return (entry = sectionRow(root(), QStringLiteral("Import Manager"))) != nullptr; }));
    shell::Routes::clearTabGuard();
    click(entry);
    QPushButton *importAssets = nullptr;
    // This condition also acts: it opens the side drawer that holds the import entries. It does so
    // only when the drawer is closed, so repeated polls do not disturb an open one.
    ASSERT_TRUE(waitMetered(meter, [&] {
        auto *page = shown<jobs_pages::ImportPage>(root(), QStringLiteral("ImportPage"), 0);
        if (!page)
            return false;
        if (!page->endDrawerOpen() && page->hasEndDrawer())
            page->openEndDrawer();
        for (QPushButton *button : page->findChildren<QPushButton *>(QStringLiteral("importEntry")))
            if (button->isVisible() && button->text() == QStringLiteral("Import Assets"))
                importAssets = button;
        return importAssets != nullptr;
    }, 30'000));
    click(importAssets);
    // Answers the list only when it holds exactly one job, so card(0) below can't be a different
    // import.
    const auto card = [&]() -> jobs_pages::BuildList * {
        auto *page = shown<jobs_pages::ImportPage>(root(), QStringLiteral("ImportPage"), 0);
        auto *list = page ? page->findChild<jobs_pages::BuildList *>() : nullptr;
        return list && list->isVisible() && list->model()->rowCount() == 1 ? list : nullptr;
    };
    ASSERT_TRUE(waitMetered(meter,
        [&] {
            // The pointer to the card is used within this one poll and not kept, because the list
            // may change its cards as the job goes on. The error text is optional and is checked
            // before it is searched.
            const jobs::JobCard *ended = card() ? &card()->cards().card(0) : nullptr;
            return ended && ended->error &&
                   ended->error->find("Use the 'Output to CSV' task to see the errors") != std::string::npos;
        },
        40'000))
        << "the job ends with rejected rows";
    // The ended job worked through every row: its card shows 100.0%, not its zero progress.
    EXPECT_EQ(jobs::progressLabel(card()->cards().card(0)).text, QStringLiteral("100.0%"));
    testing_support::processPendingEvents();
    screenshotOutside(meter, root(), QStringLiteral("whole_client_import_ended"));

    // The card's error summary fetches the error list and opens it in the system's program.
    jobs_pages::BuildList *list = card();
    // The card is painted by the list and has no child widgets, so the place of its error summary
    // is asked from geometryOf() and clicked on the viewport.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->geometryOf(0).errorSummary.center());
    ASSERT_TRUE(waitMetered(meter, [&] { return !launcher.launched.empty(); }, 30'000)) << topTexts().toStdString();
    EXPECT_EQ(launcher.launched.size(), 1u);
    // The launcher was given a URL. toLocalFile() turns it into a path and answers an empty string
    // for a URL that is not a local file, so the open below fails in that case.
    QFile errors(launcher.launched.front().toLocalFile());
    ASSERT_TRUE(errors.open(QIODevice::ReadOnly)) << launcher.launched.front().toString().toStdString();
    // The end of the text is trimmed before it is split; otherwise a final newline would add an
    // empty line and a file with only a header would count as two.
    const QList<QByteArray> lines = errors.readAll().trimmed().split('\n');
    ASSERT_GE(lines.size(), 2) << "a header and the rejected rows";
    // The file may begin with the UTF-8 byte order mark, the three bytes EF BB BF, which would
    // stand before "Row". Both forms are accepted.
    EXPECT_TRUE(lines.front().startsWith("Row") || lines.front().startsWith("\xEF\xBB\xBFRow")) << lines.front().toStdString();
    // The text was split at "\n", so with Windows line ends the header still has a "\r" at its
    // end. Trimming removes it before the last column's name is compared.
    EXPECT_TRUE(lines.front().trimmed().endsWith("Error")) << lines.front().toStdString();
    meter.stop();
    report("importing a CSV and opening its error list", meter);
    screenshot(QStringLiteral("whole_client_import_error_list"));
}

} // namespace whole_client_map_and_documents_end_to_end_gui_test
