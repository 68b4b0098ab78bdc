// The style picker on the offscreen platform: its tabs and ways to close, the shared working
// style, the pages' enablement as the user sees it, the colour grid, the painters' pixels and the
// previews the style input shows.
#include "map/style/colour_picker.h"
#include "map/style/layer_styler.h"
#include "map/style/polygon_painter.h"
#include "map/style/style_previews.h"
#include "map/style/styler_frame.h"
#include "map/style/stylers.h"

#include "form/style_picker.h"
#include "icons/icon_picker.h"
#include "style_test_support.h"
#include "meta/values/style_extensions.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/buttons/buttons_bar.h"
#include "widgets/buttons/text_button.h"

#include "lists/wait_until.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace style_picker_gui_test {

using lists_testing::waitUntil;
using map::StyleSelection;
using miravolt_api::Style;

using style_testing::attribute;
using style_testing::lineStyle;

// Runs one style picker from opening to answer. The same style goes into both style parameters of
// layerPicker(), so reverting in a page leads back to the style the picker opened with. The task
// is started while the members are initialised, before the window gets its size and is shown, and
// the dialog pointer is filled last.
struct OpenPicker {
    explicit OpenPicker(std::shared_ptr<const meta::FormAttribute> field, Style style, bool floating = true,
                        QSize size = QSize(1000, 760))
        : task(testing_support::startTask(map::LayerStyler::layerPicker(&window, std::move(field), style, floating,
                                                                        miravolt_api::ObjectType_Asset, style)))
    {
        window.resize(size);
        window.show();
        dialog = map::openStylePickerDialog(&window);
    }
    // The dialog is dereferenced without a check, so it must be open. Tests that depend on this
    // assert the pointer first, and none may call it once the dialog is gone.
    map::Picker &picker() { return *dialog->picker(); }
    // The answer comes through the task and may need further turns of the event loop after the
    // closing click, so this waits for the task before it reads the value. Call it after something
    // has closed the picker.
    StyleSelection result()
    {
        EXPECT_TRUE(waitUntil([&] { return task.isDone(); }));
        return task.value();
    }
    // Finds the button by its exact caption. A caption that no button has clicks nothing, and the
    // task then stays open.
    void press(const QString &caption)
    {
        for (widgets::TextButton *button : picker().buttons()->buttons())
            if (button->text() == caption)
                QTest::mouseClick(button, Qt::LeftButton);
    }

    // Declared before the task because the task is started with this window's address. Members are
    // destroyed in reverse order, so the window also outlives the task.
    QWidget window;
    testing_support::StartedTask<StyleSelection> task;
    // A QPointer turns null by itself when the dialog is deleted, so it does not dangle after the
    // picker closes.
    QPointer<map::StylePickerDialog> dialog;
};

QStringList titles(const QTabBar *bar)
{
    QStringList shown;
    for (int i = 0; i < bar->count(); ++i)
        shown << bar->tabText(i);
    return shown;
}

// Turns the colour into its palette index and clicks the middle of that swatch, in the grid's
// coordinates. The colour has to be in the palette: for any other, the search ends at the index
// one past the last swatch.
void tapSwatch(map::ColourPicker &colours, QRgb colour)
{
    const auto &palette = map::colourPalette();
    const int index = int(std::find(palette.begin(), palette.end(), colour) - palette.begin());
    QTest::mouseClick(colours.grid(), Qt::LeftButton, {}, colours.swatchRect(index).center());
}

TEST(StylePickerTest, EditsOfEveryTabSurviveAndConfirmHandsOutTheWorkingCopy)
{
    // Kept as a separate object so that the end of the test can compare it with a fresh
    // lineStyle() and see that no edit reached it.
    const Style field = lineStyle();
    OpenPicker open(attribute("MapStyle"), field);
    ASSERT_TRUE(open.dialog);
    map::Picker &picker = open.picker();
    EXPECT_EQ(picker.title(), "Select a style");
    EXPECT_EQ(titles(picker.tabBar()), (QStringList{"Line", "Icons", "Shape"}));
    EXPECT_EQ(picker.tabBar()->currentIndex(), 0);
    EXPECT_TRUE(open.dialog->floating());
    EXPECT_LT(open.dialog->box()->width(), open.window.width()) << "a floating dialog";

    // Line: dotted and red.
    map::LineStyler &line = *picker.lineStyler();
    // Entry 1 is the dotted line and entry 0 the solid one. The preview follows each edit at once,
    // without a confirm.
    QTest::mouseClick(line.lineStyleEntries()[1], Qt::LeftButton);
    tapSwatch(*line.colourPicker(), 0xFFF44336);
    EXPECT_TRUE(line.preview()->polygon().dotted);
    EXPECT_EQ(line.preview()->polygon().borderColour, 0xFFF44336u);
    EXPECT_TRUE(line.revertButton()->isEnabled());
    EXPECT_EQ(line.slider()->labels(), (QStringList{"25", "50", "75", "100"}));
    testing_support::saveScreenshot(open.dialog, QStringLiteral("style_picker_line"));
    // Revert restores the field's line and its entry; the colour mark stays on the tapped red.
    QTest::mouseClick(line.revertButton(), Qt::LeftButton);
    EXPECT_FALSE(line.preview()->polygon().dotted);
    EXPECT_EQ(line.model().selectedIndex(), 0);
    EXPECT_FALSE(line.revertButton()->isEnabled());
    EXPECT_TRUE(line.colourPicker()->model().isMarked(0xFFF44336));
    // The revert took away both the dots and the red, so both are set again for the following
    // pages. Red is still the marked swatch at this point, and tapping it has to write the colour
    // all the same.
    QTest::mouseClick(line.lineStyleEntries()[1], Qt::LeftButton);
    tapSwatch(*line.colourPicker(), 0xFFF44336);

    // Shape: an opacity; its preview is outlined with the dotted red line.
    picker.tabBar()->setCurrentIndex(2);
    map::ShapeStyler &shape = *picker.shapeStyler();
    EXPECT_EQ(picker.pages()->currentWidget(), &shape);
    // The shape page has had no edit yet. Its dots come from the line page, as both pages work on
    // the same style.
    EXPECT_TRUE(shape.preview()->polygon().dotted);
    // The far end of the opacity slider is 1. This is the last edit before the confirm, and it is
    // what sets the type to "shape_style".
    shape.slider()->moveTo(shape.slider()->slider()->maximum());
    EXPECT_EQ(picker.workingStyle().shapestyle().fillopacity(), 1);
    testing_support::saveScreenshot(open.dialog, QStringLiteral("style_picker_shape"));

    // Icons: only looking writes nothing.
    picker.tabBar()->setCurrentIndex(1);
    testing_support::saveScreenshot(open.dialog, QStringLiteral("style_picker_icons"));
    picker.tabBar()->setCurrentIndex(0);
    EXPECT_EQ(line.model().selectedIndex(), 1) << "the line page still shows dotted";

    open.press(QStringLiteral("Confirm"));
    const StyleSelection result = open.result();
    const auto *made = lists::selectionMade(result);
    // selectionMade() gives a null pointer when the result is not a selection, so the test has to
    // stop here before it reads the action and the value.
    ASSERT_TRUE(made);
    EXPECT_EQ(made->action, "Select");
    // The type names the page edited last, not all that the style contains: the dotted red line is
    // still there beside the shape.
    EXPECT_EQ(made->value.styletype(), "shape_style");
    EXPECT_TRUE(made->value.linestyle().isdotted());
    EXPECT_EQ(made->value.linestyle().strokecolor(), meta::Color::fromArgb(0xFFF44336).argbText());
    EXPECT_FALSE(made->value.has_fontstyle()) << "showing the icon page wrote nothing";
    EXPECT_EQ(field.DebugString(), lineStyle().DebugString()) << "the caller's style is never changed";
}

TEST(StylePickerTest, EveryCloseWithoutConfirmIsACancel)
{
    // Each entry pairs a name for the failure message with one way to close the picker. The point
    // (3, 3) lies outside the centred box of the floating dialog and so counts as a tap beside it.
    const std::vector<std::pair<const char *, std::function<void(OpenPicker &)>>> closes{
        {"Cancel", [](OpenPicker &open) { open.press(QStringLiteral("Cancel")); }},
        {"close button", [](OpenPicker &open) { QTest::mouseClick(open.picker().closeButton(), Qt::LeftButton); }},
        {"tap beside", [](OpenPicker &open) { QTest::mouseClick(open.dialog, Qt::LeftButton, {}, QPoint(3, 3)); }},
        {"Escape", [](OpenPicker &open) { QTest::keyClick(open.dialog, Qt::Key_Escape); }},
    };
    for (const auto &[name, close] : closes) {
        // Every way of closing ends its task, so each one needs a picker of its own.
        OpenPicker open(attribute("MapStyle"), lineStyle());
        ASSERT_TRUE(open.dialog);
        // An edit is made before closing, so that there is something to throw away and the cancel
        // is not just the result of an untouched style.
        QTest::mouseClick(open.picker().lineStyler()->lineStyleEntries()[1], Qt::LeftButton);
        close(open);
        const StyleSelection result = open.result();
        EXPECT_TRUE(std::holds_alternative<lists::SelectionCancelled>(result)) << name;
        EXPECT_EQ(lists::actionOf(result), "Cancel") << name;
    }
    // On a full page a tap anywhere is the page's.
    OpenPicker page(attribute("MapStyle"), lineStyle(), false);
    // The box fills the whole window here. The same tap at (3, 3) that closes a floating dialog
    // therefore lands inside the box.
    EXPECT_EQ(page.dialog->box()->geometry(), page.window.rect());
    EXPECT_EQ(page.picker().lineStyler()->slider()->labels().first(), "25%");
    testing_support::saveScreenshot(page.dialog, QStringLiteral("style_picker_full_page"));
    QTest::mouseClick(page.dialog, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(page.task.isDone());
    // The tap left the task running, so the picker is closed properly before the test ends.
    page.press(QStringLiteral("Cancel"));
    EXPECT_EQ(lists::actionOf(page.result()), "Cancel");
}

TEST(StylePickerTest, IconFieldsShowOnlyTheIconsPageAndShapesOpenOnTheShapeTab)
{
    Style shape;
    shape.set_styletype("shape_style");
    // The two fields reach icon mode by different routes, one by its path and one by its input
    // type. The style is of type "shape_style" in both cases, which has no influence on the tabs.
    for (const auto &field : {attribute("ProposedIconM4"), attribute("MapStyle", "icon_style")}) {
        OpenPicker open(field, shape);
        EXPECT_EQ(titles(open.picker().tabBar()), QStringList{"Icons"});
        // In icon mode the line page does not exist at all, so its accessor gives null. Code that
        // asks for it has to allow for that.
        EXPECT_FALSE(open.picker().lineStyler());
        open.press(QStringLiteral("Cancel"));
        // The result itself is not needed. Waiting for it lets the task finish before the window
        // is destroyed at the end of the loop body.
        open.result();
    }
    // A completed icon has all the tabs and so opens by the type of the style, which is 2 for a
    // shape. Its special treatment reaches the icon page as a flag in the model.
    OpenPicker open(attribute("CompletedIconM4"), shape);
    EXPECT_EQ(open.picker().tabBar()->currentIndex(), 2);
    EXPECT_TRUE(open.picker().iconStyler()->model().completedIcon());
    open.press(QStringLiteral("Confirm"));
    const StyleSelection result = open.result();
    const auto *made = lists::selectionMade(result);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->value.DebugString(), shape.DebugString()) << "confirm without an edit gives an equal copy";
}

TEST(IconStylerTest, WithoutAnIconOnlyThePaletteTakesInputAndAGlyphEnablesTheRest)
{
    map::StyleHolder holder(lineStyle());
    // The initial style is empty while the holder has a line style. Both lack an icon, so revert
    // starts disabled, and a later revert takes the icon away again.
    map::IconStyler styler(holder, miravolt_api::ObjectType_AssetType, Style{}, true, false);
    styler.resize(800, 700);
    styler.show();
    // Visibility and click positions mean something only once the widget is on screen and laid
    // out, so the test waits for that first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&styler));
    EXPECT_EQ(titles(styler.frame()->tabBar()), (QStringList{"Icons", "Icon Colour"}));
    EXPECT_TRUE(styler.objectTypeIcon()->isVisible());
    EXPECT_FALSE(styler.iconPreview()->isVisible());
    EXPECT_FALSE(styler.clearButton()->isEnabled());
    EXPECT_FALSE(styler.revertButton()->isEnabled());
    EXPECT_FALSE(styler.slider()->slider()->isEnabled());
    // The cast is unchecked and relies on the page having an opacity effect. The pointer is read
    // again after the glyph is chosen, so the page must change this same effect: setting a new one
    // would make Qt delete the old.
    auto *dim = static_cast<QGraphicsOpacityEffect *>(styler.colourPage()->graphicsEffect());
    EXPECT_DOUBLE_EQ(dim->opacity(), 0.3);
    // Dimming changes the look alone. This attribute is what lets mouse events pass by the page
    // and its children.
    EXPECT_TRUE(styler.colourPage()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(holder.style().styletype(), "line_style") << "showing the page wrote nothing";

    // A tap on the first glyph of the palette.
    icons::IconPaletteView &palette = *styler.iconPicker()->palette();
    // The click goes to the viewport, since that is the widget inside a scroll area that receives
    // the mouse, and the cell rectangle is used in its coordinates.
    QTest::mouseClick(palette.viewport(), Qt::LeftButton, {}, palette.cellRect(0).center().toPoint());
    ASSERT_TRUE(holder.style().has_fontstyle());
    EXPECT_EQ(holder.style().styletype(), "icon_style");
    EXPECT_EQ(holder.style().fontstyle().size(), 40);
    EXPECT_TRUE(styler.iconPreview()->isVisible());
    EXPECT_FALSE(styler.objectTypeIcon()->isVisible());
    EXPECT_TRUE(styler.clearButton()->isEnabled());
    EXPECT_TRUE(styler.revertButton()->isEnabled());
    EXPECT_TRUE(styler.slider()->slider()->isEnabled());
    EXPECT_DOUBLE_EQ(dim->opacity(), 1.0);

    // A colour, then a size: the glyph keeps its type and the palette draws in the new colour.
    styler.frame()->tabBar()->setCurrentIndex(1);
    tapSwatch(*styler.colourPicker(), 0xFF2196F3);
    EXPECT_EQ(holder.style().fontstyle().color(), meta::Color::fromArgb(0xFF2196F3).argbText());
    // The low end of the size slider is 10, so a glyph cannot be made to vanish by moving it all
    // the way down.
    styler.slider()->moveTo(styler.slider()->slider()->minimum());
    EXPECT_EQ(holder.style().fontstyle().size(), 10);
    testing_support::saveScreenshot(&styler, QStringLiteral("icon_styler_colour"));
    QTest::mouseClick(styler.revertButton(), Qt::LeftButton);
    EXPECT_FALSE(holder.style().has_fontstyle());
    EXPECT_FALSE(styler.revertButton()->isEnabled());
}

TEST(ColourPickerTest, FourColumnsUprightTenInAWideWindowAndTheMarkFollowsTaps)
{
    QWidget window;
    std::vector<QRgb> handed;
    // The window is the parent and deletes the picker, so there is no delete in the test.
    auto *colours = new map::ColourPicker(0xFF123456, [&](QRgb colour) { handed.push_back(colour); }, &window);
    window.resize(400, 800);
    colours->resize(380, 500);
    window.show();
    EXPECT_EQ(colours->columns(), 4);
    EXPECT_EQ(colours->grid()->parentWidget()->height(), 360);
    tapSwatch(*colours, map::colourPalette()[5]);
    // The second tap hits the swatch that is already marked. Both must reach the callback, hence
    // two entries below.
    tapSwatch(*colours, map::colourPalette()[5]);
    EXPECT_EQ(handed.size(), 2u);
    EXPECT_TRUE(colours->model().isMarked(map::colourPalette()[5]));
    testing_support::saveScreenshot(&window, QStringLiteral("colour_picker_portrait"));

    window.resize(1200, 600);
    colours->resize(1100, 300);
    // Lets pending layout events run, so that the columns and heights are measured after the
    // change to the wide arrangement.
    QApplication::processEvents();
    EXPECT_EQ(colours->columns(), 10);
    EXPECT_EQ(colours->grid()->parentWidget()->height(), 200);
    // With ten columns, swatch 10 is the first of the second row. QRect::bottom() is the last row
    // of pixels inside the rectangle, so 1 leads to the edge behind it and 5 is the gap.
    EXPECT_EQ(colours->swatchRect(10).top(), colours->swatchRect(0).bottom() + 1 + 5) << "the second row";
}

QImage painted(const map::Polygon &polygon, QSize size = QSize(200, 200))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents. Starting from full transparency means that any alpha
    // found later was put there by the painter.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    map::PolygonPainter(polygon).paint(painter, size);
    return image;
}

// The most ink among the four pixels around the point (x, y).
int inkAround(const QImage &image, int x, int y)
{
    // Pixel x covers the span from x to x + 1, so a whole-numbered point is the corner where four
    // pixels meet. For (190, 80) these are columns 189 and 190 in rows 79 and 80. The point must
    // lie at least one pixel inside the image.
    int most = 0;
    for (int dy : {-1, 0})
        for (int dx : {-1, 0})
            most = std::max(most, qAlpha(image.pixel(x + dx, y + dy)));
    return most;
}

// Looks at alpha alone, because even black ink must count as something painted.
bool blank(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

TEST(PolygonPainterTest, DotsSolidLinesFillsAndNothingWithoutPoints)
{
    // Fill and border are both asked for, so an empty image can only be due to the missing points.
    map::Polygon none{.fillColour = 0xFF000000, .borderWidth = 3, .borderColour = 0xFFF44336, .filled = true};
    EXPECT_TRUE(blank(painted(none))) << "no points: not even a border";
    // Two painters with equal polygons would paint the same, so no repaint is asked for.
    EXPECT_FALSE(map::PolygonPainter(none).shouldRepaint(map::PolygonPainter(none)));

    map::Polygon dotted{.points = map::linePreviewPoints(), .fillColour = 0, .borderWidth = 3, .borderColour = 0xFFF44336,
                        .dotted = true, .filled = false};
    const QImage dots = painted(dotted);
    EXPECT_GT(inkAround(dots, 190, 80), 0x80) << "a disc on the first point";
    EXPECT_GT(inkAround(dots, 10, 80), 0x80) << "and on the last";
    // The image holds premultiplied colours, so a half-covered pixel has a darker red too: with
    // alpha 0x80 it is 128 x 244 / 255 = 122. The expected value is scaled by the alpha for this
    // reason.
    EXPECT_EQ(qRed(dots.pixel(189, 79)), qAlpha(dots.pixel(189, 79)) * 0xF4 / 0xFF) << "in the border colour";
    // The first disc covers 188.5 to 191.5 across, and the next, centred at 185.5, covers 184 to
    // 187. Pixel 187 lies between them. The discs of the way back fall on the same places and do
    // not fill the gap.
    EXPECT_EQ(qAlpha(dots.pixel(187, 79)) + qAlpha(dots.pixel(187, 80)), 0) << "a gap between two discs";
    // With radius 1.5 around y = 80 the ink ends at 78.5 and 81.5, so rows 77 and 82 stay empty.
    EXPECT_EQ(qAlpha(dots.pixel(100, 82)) + qAlpha(dots.pixel(100, 77)), 0) << "radius 1.5";

    map::Polygon solid = dotted;
    solid.dotted = false;
    EXPECT_GT(qAlpha(painted(solid).pixel(187, 79)), 0) << "a solid border has no gaps";

    // Width 0: the fill only; not filled, a hairline in the fill colour.
    map::Polygon square{.points = {{20, 20}, {120, 20}, {120, 120}, {20, 120}}, .fillColour = 0xFF2196F3, .borderWidth = 0,
                        .borderColour = 0xFFF44336, .filled = true};
    const QImage fill = painted(square);
    EXPECT_EQ(fill.pixel(70, 70), 0xFF2196F3u);
    // The pixel is on the left edge, where a border would be. Its red must not be the F4 of the
    // border colour, as a width of 0 means no border.
    EXPECT_NE(qRed(fill.pixel(20, 70)), 0xF4);
    square.filled = false;
    const QImage hairline = painted(square);
    EXPECT_EQ(qAlpha(hairline.pixel(70, 70)), 0);
    // A hairline on x = 20 may fall on the pixels to either side of the edge, so the ink of three
    // neighbouring columns is added up.
    EXPECT_GT(qAlpha(hairline.pixel(20, 70)) + qAlpha(hairline.pixel(19, 70)) + qAlpha(hairline.pixel(21, 70)), 0);
}

TEST(StylePreviewTest, TheCompositePreviewAndTheInstalledBuilders)
{
    Style composite = lineStyle();
    composite.set_styletype("style");
    map::CompositeStyle plain(composite);
    EXPECT_EQ(plain.shapePreview()->size(), QSize(200, 40));
    EXPECT_EQ(plain.icon(), nullptr) << "without an icon the preview alone";
    // The area inside the preview has to use the same inset points as the model gives for the
    // preview's size of 200 x 40.
    const std::vector<QPointF> inset = map::sizedShapePoints(200, 40);
    EXPECT_EQ(plain.shapePreview()->area()->polygon().points, inset);

    meta::StyleExtensions::font(composite, meta::Icon{meta::IconGlyph{0xf0e7, "FontAwesomeSolid", "fonts-font-awesome"},
                                                      meta::Color::fromArgb(0xFF000000), 30.0});
    // The type is set again after font(), so that the preview is built for "style" whatever font()
    // wrote.
    composite.set_styletype("style");
    map::CompositeStyle withIcon(composite);
    ASSERT_NE(withIcon.icon(), nullptr);
    // The icon widget takes its side from the stored icon size of 30.
    EXPECT_EQ(withIcon.icon()->size(), QSize(30, 30));
    EXPECT_NE(withIcon.key(), plain.key()) << "another style, another preview";
    {
        // The two previews the style input shows, side by side.
        QWidget row;
        row.setAutoFillBackground(true);
        auto *layout = new QHBoxLayout(&row);
        // The layout makes both previews children of the row, which deletes them when it goes out
        // of scope.
        layout->addWidget(new map::ShapeStylePreview(composite));
        layout->addWidget(new map::CompositeStyle(composite), 0, Qt::AlignTop);
        row.show();
        testing_support::saveScreenshot(&row, QStringLiteral("style_previews_shape_and_composite"));
    }

    // The picker and the preview builder are global settings. Both are emptied here, so finding
    // them set later proves that installStylePicker() did it, and the earlier ones are kept to be
    // put back.
    const auto previousPicker = form::setStylePicker(nullptr);
    const auto previousBuilder = form::setStylePreviewBuilder(nullptr);
    map::installStylePicker();
    EXPECT_TRUE(form::stylePicker());
    QWidget host;
    // The preview has the host as its parent but belongs to the unique_ptr. This works because the
    // pointer is declared after the host and is destroyed first, and a deleted widget takes itself
    // off its parent's list.
    std::unique_ptr<QWidget> built(form::stylePreviewBuilder()(composite, true, &host));
    EXPECT_TRUE(qobject_cast<map::CompositeStyle *>(built.get()));
    // The style is the same as before, and so the flag alone decides between the composite and the
    // shape preview.
    std::unique_ptr<QWidget> shape(form::stylePreviewBuilder()(composite, false, &host));
    EXPECT_TRUE(qobject_cast<map::ShapeStylePreview *>(shape.get()));
    // Puts the global settings back, or tests that run later in the same process would see the
    // ones installed here.
    form::setStylePicker(previousPicker);
    form::setStylePreviewBuilder(previousBuilder);
}

} // namespace style_picker_gui_test
