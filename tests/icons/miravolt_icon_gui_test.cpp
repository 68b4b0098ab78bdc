/*
 * Paints the icon widgets into images and checks their pixels, size hints and the number of
 * pictures decoded. Widgets are rendered over a transparent image, which is then compared with a
 * decoded picture within a tolerance or searched for painted or coloured pixels. Size and colour
 * reach an icon from an IconTheme provided on its parent widget, and brightness from the theme set
 * there with overrideTheme. Many of the tests also save a screenshot.
 */
#include "icons/icon_theme.h"
#include "icons/miravolt_icon.h"
#include "icons/miravolt_icon_for_object_type.h"
#include "meta/runtime/provider.h"
#include "widgets/theme/theme_scope.h"

#include "support/screenshot.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QHBoxLayout>
#include <QPixmapCache>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace icons;

QImage drawn(QWidget *widget)
{
    // What the widget itself paints, over nothing.
    widget->adjustSize();
    // Created after adjustSize, so the image has the size the widget settles on and not the one it
    // had before.
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // The default flags would also paint the window background. Without it, unpainted pixels keep
    // alpha 0, which the tests for empty columns and painted pixels depend on.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Equal pixels, give or take the rounding of drawing half-transparent pixels over nothing.
bool sameImages(const QImage &a, const QImage &b)
{
    // Both images are brought to the same format without premultiplied alpha, so their channels
    // can be compared directly.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    if (x.size() != y.size())
        return false;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            // Alpha may differ by 2 and each colour channel by 8. Colour counts only where alpha
            // is above 8, because rounding distorts it in nearly transparent pixels: alphas 5 and
            // 6 match whatever their colours, while red 100 against 109 at alpha 200 does not.
            if (std::abs(qAlpha(p) - qAlpha(q)) > 2 || (qAlpha(p) > 8 && (std::abs(qRed(p) - qRed(q)) > 8 ||
                                                                           std::abs(qGreen(p) - qGreen(q)) > 8 ||
                                                                           std::abs(qBlue(p) - qBlue(q)) > 8)))
                return false;
        }
    }
    return true;
}

TEST(MiravoltIconGuiTest, DecodesAtTheTruncatedSizeOnceAndKeepsItsColours)
{
    // An earlier test may have left this picture in the cache, and then the first drawing would
    // decode nothing.
    QPixmapCache::clear();
    const QString path = QString::fromLatin1(images::inspection.assetPath.data());
    MiravoltIcon first(images::inspection, 16.7);
    // The box is 17 wide for a size of 16.7, while the picture is decoded at 16.
    EXPECT_EQ(first.sizeHint(), QSize(17, 17));
    // The counter runs on through the whole process, so the test compares differences from this
    // value.
    const int before = pictureDecodeCount();
    const QImage shown = drawn(&first);
    EXPECT_EQ(pictureDecodeCount(), before + 1);
    // This must come from the cache as well: the count is still before + 1 further down, after
    // this call and the second icon.
    const QPixmap decoded = decodedPicture(path, QSize(16, 16));
    ASSERT_EQ(decoded.size(), QSize(16, 16));
    // The picture fills the 16 pixels, in its own colours; the seventeenth column is empty.
    EXPECT_TRUE(sameImages(shown.copy(0, 0, 16, 16), decoded.toImage()));
    for (int y = 0; y < shown.height(); ++y)
        EXPECT_EQ(qAlpha(shown.pixel(16, y)), 0) << y;

    // The same asset at the same pixel size decodes nothing; another size decodes again.
    MiravoltIcon second(images::inspection, 16.2);
    // 16.2 truncates to 16 too, so it shares the picture already decoded for 16.7.
    drawn(&second);
    EXPECT_EQ(pictureDecodeCount(), before + 1);
    MiravoltIcon larger(images::inspection, 24);
    drawn(&larger);
    EXPECT_EQ(pictureDecodeCount(), before + 2);
}

TEST(MiravoltIconGuiTest, WithoutASizeTakesTheAmbientIconSize)
{
    // Nothing is provided on this parent, so the icon falls back to the standard size of 20.
    QWidget plain;
    auto *standard = new MiravoltIcon(images::asset, std::nullopt, &plain);
    EXPECT_EQ(standard->sizeHint(), QSize(20, 20));

    QWidget screen;
    IconTheme theme{.size = 30};
    meta::provide(&screen, &theme);
    auto *layout = new QHBoxLayout(&screen);
    // Created without a parent; only the layout puts it under the screen. The hint of 30 can
    // therefore not have been fixed in the constructor.
    auto *icon = new MiravoltIcon(images::asset);
    layout->addWidget(icon);
    EXPECT_EQ(icon->sizeHint(), QSize(30, 30));
    screen.adjustSize();
    EXPECT_EQ(icon->size(), QSize(30, 30));
    testing_support::saveScreenshot(&screen, "miravolt_icon_ambient_size");
}

widgets::ThemeData themeWithSurface(QRgb surface)
{
    // Only the surface colour differs between the light and the dark theme, so a change of picture
    // must come from that.
    widgets::ThemeData theme = widgets::themeAt(nullptr);
    theme.colorScheme.surface = QColor::fromRgba(surface);
    return theme;
}

TEST(MiravoltIconForObjectTypeGuiTest, AssetTypeFollowsTheBrightnessAtTheNextRedraw)
{
    QWidget screen;
    widgets::overrideTheme(&screen, themeWithSurface(0xFFFFFFFF));
    auto *layout = new QHBoxLayout(&screen);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *icon = new MiravoltIconForObjectType(miravolt_api::ObjectType_AssetType);
    layout->addWidget(icon);
    // The picture at the ambient size inside the inset 5, 5, 5, 0.
    EXPECT_EQ(icon->sizeHint(), QSize(25, 30));
    const QImage light = drawn(icon);
    EXPECT_TRUE(sameImages(light.copy(0, 5, 20, 20), decodedPicture("images/icons/type.png", QSize(20, 20)).toImage()));
    testing_support::saveScreenshot(&screen, "object_type_icon_asset_type_light");

    widgets::overrideTheme(&screen, themeWithSurface(0xFF121212));
    // The element follows the new theme as soon as it is read, before the icon is drawn again.
    EXPECT_EQ(icon->element().assetPath, "images/icons/type_white.png");
    const QImage dark = drawn(icon);
    EXPECT_TRUE(
        sameImages(dark.copy(0, 5, 20, 20), decodedPicture("images/icons/type_white.png", QSize(20, 20)).toImage()));
    // Makes sure that the two pictures really differ; otherwise the comparisons above could pass
    // without any change.
    EXPECT_FALSE(sameImages(dark.copy(0, 5, 20, 20), light.copy(0, 5, 20, 20)));
    testing_support::saveScreenshot(&screen, "object_type_icon_asset_type_dark");
}

TEST(MiravoltIconForObjectTypeGuiTest, ResourceLibraryIsAMaskInTheAmbientColour)
{
    QWidget screen;
    IconTheme theme{.size = 24, .color = QColor::fromRgba(0xFF00AA00)};
    meta::provide(&screen, &theme);
    auto *layout = new QHBoxLayout(&screen);
    auto *icon = new MiravoltIconForObjectType({.objectType = miravolt_api::ObjectType_Resource, .size = 16});
    layout->addWidget(icon);
    // The size of 16 passed in has no effect on the mask: the ambient 24 counts, so the hint is 24
    // + 5 by 5 + 24 + 5.
    EXPECT_EQ(icon->sizeHint(), QSize(29, 34));
    const QImage shown = drawn(icon);
    int coloured = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb pixel = shown.pixel(x, y);
            // Edge pixels are partly transparent and subject to rounding, so only fully opaque
            // ones must have the exact colour.
            if (qAlpha(pixel) == 255) {
                ++coloured;
                EXPECT_EQ(pixel, 0xFF00AA00u) << x << "," << y;
            }
        }
    }
    // Without this, a blank image would pass, as the colour check inside the loop would not run at
    // all.
    EXPECT_GT(coloured, 20);
    testing_support::saveScreenshot(&screen, "object_type_icon_resource_mask");
}

TEST(MiravoltIconForObjectTypeGuiTest, EmptyResultsKeepTheirInset)
{
    MiravoltIconForObjectType location(miravolt_api::ObjectType_Location);
    // Nothing is shown, so only the inset is left: 5 on the right, and 5 each above and below.
    EXPECT_EQ(location.sizeHint(), QSize(5, 10));
    EXPECT_EQ(location.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    MiravoltIconForObjectType unreadable({.objectType = miravolt_api::ObjectType_Asset, .iconText = "{"});
    // Text that cannot be read keeps the inset used for icon texts, which has 5 on the right and
    // nothing above or below.
    EXPECT_EQ(unreadable.sizeHint(), QSize(5, 0));
    MiravoltIconForObjectType deleted({.objectType = miravolt_api::ObjectType_Asset, .isDeleted = true});
    // A glyph of 15 plus the inset gives 15 + 5 by 5 + 15 + 5.
    EXPECT_EQ(deleted.sizeHint(), QSize(20, 25));
    const QImage shown = drawn(&deleted);
    // Looks for an opaque pixel with 0xF4 in its red channel, the value in the colour of the
    // deleted glyph.
    bool red = false;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            red = red || (qAlpha(shown.pixel(x, y)) == 255 && qRed(shown.pixel(x, y)) == 0xF4);
    EXPECT_TRUE(red);
    testing_support::saveScreenshot(&deleted, "object_type_icon_deleted");
}

} // namespace

namespace {

int paintedPixels(const QImage &image)
{
    int painted = 0;
    // The comparison counts as 1 or 0, so even the faintest pixel adds one.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            painted += qAlpha(image.pixel(x, y)) > 0;
    return painted;
}

TEST(MiravoltIconForObjectTypeGuiTest, EveryTypeOfTheTableDrawsItsPictureOrGlyph)
{
    using namespace miravolt_api;
    // The inputs below hold only the addresses of these keys, so the keys are locals that live
    // until the end of the test.
    const ObjectKey folder = [] {
        ObjectKey key;
        key.set_objecttype(ObjectType_DocumentContainer);
        key.set_stringvalue("/Reports");
        return key;
    }();
    const ObjectKey group = [] {
        ObjectKey key;
        key.set_objecttype(ObjectType_User);
        key.set_stringvalue("/Group");
        return key;
    }();
    const ObjectKey defects = [] {
        ObjectKey key;
        key.set_objecttype(ObjectType_AttributeSet);
        key.set_int32value(-2);
        return key;
    }();
    // User and AttributeSet come with a key because without one they choose an empty element.
    // Location is left out for the same reason: it has nothing to draw.
    const std::vector<ObjectTypeIconInput> drawnTypes{
        {.objectType = ObjectType_AssetType}, {.objectType = ObjectType_Asset},
        {.objectType = ObjectType_DocumentContainer}, {.objectType = ObjectType_DocumentContainer, .objectKey = &folder},
        {.objectType = ObjectType_ActionCategory}, {.objectType = ObjectType_Action}, {.objectType = ObjectType_Request},
        {.objectType = ObjectType_Contractor}, {.objectType = ObjectType_Code}, {.objectType = ObjectType_Defect},
        {.objectType = ObjectType_AssetInspection}, {.objectType = ObjectType_OrganisationUnit},
        {.objectType = ObjectType_AttributeSet, .objectKey = &defects}, {.objectType = ObjectType_MapView},
        {.objectType = ObjectType_LogBook}, {.objectType = ObjectType_User, .objectKey = &group},
        {.objectType = ObjectType_CyclicAction}, {.objectType = ObjectType_Resource},
        {.objectType = ObjectType_ResourceL}, {.objectType = ObjectType_ResourceE}, {.objectType = ObjectType_ResourceM},
        {.objectType = ObjectType_ResourceC}, {.objectType = ObjectType_ExpiryDateCalculator},
        {.objectType = ObjectType_ReplacementCostModification}, {.objectType = ObjectType_Query}};
    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    for (const ObjectTypeIconInput &input : drawnTypes) {
        auto *icon = new MiravoltIconForObjectType(input);
        layout->addWidget(icon);
        // Drawn after the layout has taken the icon in, so it is already under its parent. More
        // than 20 painted pixels rules out a blank result without fixing a shape.
        EXPECT_GT(paintedPixels(drawn(icon)), 20) << ObjectType_Name(input.objectType);
    }
    testing_support::saveScreenshot(&row, "object_type_icons_by_type");
}

} // namespace
