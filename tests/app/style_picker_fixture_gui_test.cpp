// The map style picker as the client wires it, on the "Pump" asset type's page: its "Map style"
// opens the floating picker, a dotted red line confirmed there shows in the field, and saving
// the form sends that style.
#include "form/record_form.h"
#include "form/save_record_button.h"
#include "form/style_input.h"
#include "form/style_picker.h"
#include "lists/list_item_tile.h"
#include "map/style/colour_picker.h"
#include "map/style/layer_styler.h"
#include "map/style/stylers.h"
#include "meta/keys/object_key.h"
#include "meta/metadata/api_version_gate.h"
#include "meta/records/record_controller.h"
#include "meta/values/api_version_gate.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "object_page_steps.h"
#include "record/field_services.h"
#include "route_window.h"
#include "support/screenshot.h"
#include "widgets/buttons/buttons_bar.h"
#include "widgets/buttons/text_button.h"

#include "../lists/wait_until.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

namespace style_picker_fixture_test {

using lists_testing::waitUntil;

// Opaque ARGB, alpha 0xFF first. The test looks this exact value up in the picker's palette, so it
// has to be one of the palette's entries.
constexpr QRgb red = 0xFFF44336;

// Dispatches the setting and runs the resulting task before going on, so what follows is built
// with the new layout. The test sets it back at its end.
void setDesktopLayout(bool on)
{
    testing_support::runTask(meta::setSetting.dispatch(meta::ISettingPtr(meta::enableDesktopLayout()->update(on))).wait());
}

// One pass through the whole chain: a click in the picker changes the input's preview, the changed
// input gives the form something to save, and the save is checked in the request the fixture
// server recorded. Each step needs the state left by the one before, so the waits that later steps
// rely on are assertions that stop the test.
TEST(StylePickerFixtureTest, APumpsMapStyleIsPickedShownAndSaved)
{
    app_testing::WiredClient client;
    testing_support::FixtureServer &server = client.server();
    // As the client's start-up installs them: the session's version gates of the form's fields,
    // and the map's style picker with its previews.
    const meta::ApiVersionGate gate = meta::setApiVersionGate({});
    // These setters hand back what was installed before. The three values are kept so that the
    // last lines can reinstall them.
    const meta::OlderThanApiVersion olderThan = meta::setOlderThanApiVersion({});
    const auto session = meta::setFieldSessionProvider({});
    record::installFieldServices();
    map::installStylePicker();
    setDesktopLayout(true);

    app_testing::RouteWindow window(QSize(1200, 860));
    const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_AssetType, {.id = 3}));
    // A QPointer turns null if the page is destroyed elsewhere, which makes the final delete
    // harmless in that case.
    QPointer<pages::ObjectPage> page = window.showObject(key);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return app_testing::settled(*page); }));
    form::RecordField *row = app_testing::formRow(*page, "MapStyle");
    ASSERT_TRUE(row) << "the asset type form shows its map style";
    form::StyleInput *input = nullptr;
    // The input can appear later than its row, so each turn searches again and the assignment
    // inside the condition keeps the result.
    ASSERT_TRUE(waitUntil([&] { return (input = row->findChild<form::StyleInput *>()) != nullptr; }));
    EXPECT_EQ(input->preview().kind, form::StylePreview::Kind::Line) << "the fixture's line style";
    EXPECT_TRUE(input->isSelectorDialog());

    // A tap on the preview opens the floating picker on its Line tab.
    QTest::mouseClick(input->shown(), Qt::LeftButton, {}, QPoint(20, input->shown()->height() / 2));
    map::StylePickerDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = map::openStylePickerDialog(&window.root)) != nullptr; }));
    EXPECT_TRUE(dialog->floating());
    map::Picker &picker = *dialog->picker();
    EXPECT_EQ(picker.tabBar()->count(), 3);
    EXPECT_EQ(picker.tabBar()->currentIndex(), 0);

    map::LineStyler &line = *picker.lineStyler();
    // The second line style is the dotted one, as the saved IsDotted confirms below.
    QTest::mouseClick(line.lineStyleEntries()[1], Qt::LeftButton);
    const auto &palette = map::colourPalette();
    // The position in the palette is also the swatch's index in the grid. The swatches are clicked
    // as rectangles inside one grid widget, not as widgets of their own.
    const int redIndex = int(std::find(palette.begin(), palette.end(), red) - palette.begin());
    map::ColourPicker &colours = *line.colourPicker();
    QTest::mouseClick(colours.grid(), Qt::LeftButton, {}, colours.swatchRect(redIndex).center());
    testing_support::saveScreenshot(&window.root, QStringLiteral("style_picker_pump_line"));
    // The other two tabs are opened just for their pictures. Confirm is then pressed with the last
    // tab current, and the request below still has to carry the line style.
    picker.tabBar()->setCurrentIndex(1);
    testing_support::saveScreenshot(&window.root, QStringLiteral("style_picker_pump_icons"));
    picker.tabBar()->setCurrentIndex(2);
    testing_support::saveScreenshot(&window.root, QStringLiteral("style_picker_pump_shape"));
    for (widgets::TextButton *button : picker.buttons()->buttons())
        if (button->text() == QStringLiteral("Confirm"))
            QTest::mouseClick(button, Qt::LeftButton);

    // The field shows the new line and the form has one change to save.
    ASSERT_TRUE(waitUntil([&] { return input->preview().lineColour == red; }));
    EXPECT_FALSE(map::openStylePickerDialog(&window.root));
    input->finishFade();
    // The form has laid out every row; then it is scrolled to the field.
    for (QAbstractScrollArea *scroll : page->findChildren<QAbstractScrollArea *>())
        if (scroll->isAncestorOf(row)) {
            // The result is ignored on purpose: where the content fits, the maximum stays 0, and
            // after three seconds the test simply goes on.
            waitUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; }, 3000);
            // Leaves the row 200 pixels below the top of the viewport. With the bar at 100 and the
            // row at y 600, the new value is 100 + 600 - 200 = 500. The scroll bar clamps values
            // outside its range.
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->value() +
                                                  row->mapTo(scroll->viewport(), QPoint()).y() - 200);
        }
    QApplication::processEvents();
    testing_support::saveScreenshot(page.data(), QStringLiteral("style_picker_pump_field"));
    ASSERT_TRUE(waitUntil([&] { return page->saveControl() && !page->saveControl()->rules().op; }));
    page->saveControl()->press();
    ASSERT_TRUE(waitUntil([&] { return app_testing::settled(*page) && !page->hasUnsavedChanges(); }));
    // Read after the page has settled without unsaved changes, so the request is already recorded.
    // Exactly one entry also shows that Confirm in the picker sent no update itself.
    const QJsonArray updates = server.journal(QStringLiteral("AssetTypeService/UpdateAssetType"));
    ASSERT_EQ(updates.size(), 1);
    const QJsonObject sent = updates[0].toObject()["request"].toObject();
    EXPECT_TRUE(sent["Changes"].toArray().contains(QStringLiteral("MapStyle")));
    const QJsonObject style = sent["Updated"].toObject()["MapStyle"].toObject();
    EXPECT_EQ(style["StyleType"].toString(), "line_style");
    EXPECT_TRUE(style["LineStyle"].toObject()["IsDotted"].toBool());
    // The colour travels as the decimal text of the whole 32-bit value, alpha included: 0xFFF44336
    // is sent as "4294198070".
    EXPECT_EQ(style["LineStyle"].toObject()["StrokeColor"].toString(), QString::number(red));
    EXPECT_EQ(input->preview().lineColour, red) << "read back from the server";

    // The page goes first, while the services and hooks it was built with are still installed. The
    // lines after it undo the process-wide settings, which would otherwise carry over into later
    // tests.
    delete page.data();
    setDesktopLayout(false);
    form::setStylePicker(nullptr);
    form::setStylePreviewBuilder(nullptr);
    meta::setApiVersionGate(gate);
    meta::setOlderThanApiVersion(olderThan);
    meta::setFieldSessionProvider(session);
}

} // namespace style_picker_fixture_test
