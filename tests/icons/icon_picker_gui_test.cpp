/*
 * Drives the icon picker inside a small host window with real mouse and key events. A tap on a
 * cell runs the host's handler, which records the icon, writes it into the style and reconfigures
 * the picker with the colour read back from that style. The tests then look at the picker's model,
 * the host's style or the painted pixels. Each test waits until the window is exposed, since taps
 * and painting depend on a laid-out window.
 */
#include "icons/icon_palette_rules.h"
#include "icons/icon_picker.h"
#include "icons/icon_picker_model.h"
#include "meta/values/font_style_extensions.h"
#include "meta/values/style_extensions.h"

#include "support/screenshot.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace icon_picker_gui_test {

// Stands in for the map-style editor's icon styler until it hosts the picker: it holds the style
// being edited, hands the picker size 40, its own change handler and the style's font colour,
// and after each change redraws the picker with the new colour.
class IconStylerStandIn final : public QWidget {
public:
    IconStylerStandIn()
    {
        resize(620, 480);
        // The members are already constructed when this body runs, so colour() can read the still
        // empty style. The picker becomes a child of the host, which owns it from here on.
        m_picker = new icons::IconPicker(40, changeFont(), colour(), this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_picker);
    }

    icons::IconPicker *picker() const { return m_picker; }
    const miravolt_api::Style &style() const { return m_style; }
    const std::vector<meta::Icon> &chosen() const { return m_chosen; }

    void setFontColour(const meta::Color &colour)
    {
        meta::StyleExtensions::fontColour(m_style, colour);
        // The picker was handed the colour as a value, so it has to be told again after the style
        // changes.
        redraw();
    }

private:
    meta::Color colour() const { return meta::FontStyleExtensions::validFontColor(m_style.fontstyle()); }
    // The handler refers to this host, so it may only be called while the host exists. Recording
    // comes first, then the style, then the redraw, which needs the updated style.
    icons::IconPicker::OnIconSelected changeFont()
    {
        return [this](const meta::Icon &icon) {
            m_chosen.push_back(icon);
            meta::StyleExtensions::font(m_style, icon);
            redraw();
        };
    }
    // Passes size, handler and colour together; the type, the search text and the list are
    // expected to survive this, as the selector test checks.
    void redraw() { m_picker->reconfigure(40, changeFont(), colour()); }

    icons::IconPicker *m_picker = nullptr;
    miravolt_api::Style m_style;
    std::vector<meta::Icon> m_chosen;
};

QComboBox *selector(const icons::IconPicker &picker)
{
    // Yields null when the selector is some other widget, which the first test asserts against
    // before using it.
    return qobject_cast<QComboBox *>(picker.typeSelector());
}

QPoint centreOf(const icons::IconPaletteView &palette, int row)
{
    // The result is in the coordinates of the palette's viewport, so it has to be mapped before
    // use in another widget.
    return palette.cellRect(row).center().toPoint();
}

// A tap where the user sees the cell: through whatever lies on top of the palette there.
void tapCell(icons::IconPicker &picker, int row)
{
    icons::IconPaletteView &palette = *picker.palette();
    // The point goes from the viewport to the picker, where childAt finds the topmost widget that
    // accepts the mouse, and is then mapped into that widget for the click.
    const QPoint inPicker = palette.viewport()->mapTo(&picker, centreOf(palette, row));
    QWidget *target = picker.childAt(inPicker);
    // A failure returns from this helper only, not from the test, so callers check the number of
    // chosen icons afterwards.
    ASSERT_EQ(target, palette.viewport()) << "the fades let the tap through to the cell";
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&picker, inPicker));
}

// Grabs the widget and looks for one pixel close to the colour, ignoring alpha. Each channel may
// be off by up to 7, so a slight shift in rendering does not hide a match.
bool paints(QWidget *widget, QRgb colour)
{
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (std::abs(qRed(pixel) - qRed(colour)) < 8 && std::abs(qGreen(pixel) - qGreen(colour)) < 8 &&
                std::abs(qBlue(pixel) - qBlue(colour)) < 8)
                return true;
        }
    return false;
}

TEST(IconPickerGuiTest, ShowsTheHeaderAndPaintsOnlyTheCellsInView)
{
    IconStylerStandIn host;
    host.show();
    icons::IconPicker &picker = *host.picker();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    ASSERT_NE(selector(picker), nullptr) << "without an installed factory the plain drop-down";
    EXPECT_EQ(selector(picker)->currentText(), "Font Awesome");
    EXPECT_EQ(picker.searchBox()->placeholderText(), "Find Icon");
    icons::IconPaletteView &palette = *picker.palette();
    // Repaints at once instead of on the next event, so the counter read below belongs to a
    // finished paint.
    palette.viewport()->repaint();
    EXPECT_EQ(picker.model().shownCount(), 1553u);
    EXPECT_GT(palette.paintedCells(), 0);
    EXPECT_LT(palette.paintedCells(), 150) << "only the rows in view";
    EXPECT_LT(palette.findChildren<QWidget *>().size(), 10) << "no widget per glyph";
    EXPECT_TRUE(palette.verticalScrollBar()->isVisible());
    // Uses the viewport's width, not the window's, because the scroll bar takes part of the room.
    // Dividing by 70.0 keeps the fraction that ceil rounds up: 600 / 70 is 8.57 and gives 9
    // columns.
    EXPECT_EQ(icons::PaletteLayout::of(palette.viewport()->width(), 1).columns,
              int(std::ceil(palette.viewport()->width() / 70.0)));
    EXPECT_TRUE(picker.findChild<QWidget *>("gradientOverlayTop")->testAttribute(Qt::WA_TransparentForMouseEvents));
    testing_support::saveScreenshot(&host, QStringLiteral("icon_picker_font_awesome"));

    // Scrolled to the end, the last cells are drawn.
    palette.verticalScrollBar()->setValue(palette.verticalScrollBar()->maximum());
    palette.viewport()->repaint();
    EXPECT_GT(palette.paintedCells(), 0);
    // Row 1552 is the last of the 1553, and its centre can be hit only if scrolling brought it to
    // where cellRect says it is.
    EXPECT_EQ(palette.rowAt(centreOf(palette, 1552)), 1552);
}

TEST(IconPickerGuiTest, ATapHandsTheGlyphToTheHostWhoseStyleTakesItsFontStyle)
{
    IconStylerStandIn host;
    // Set before the window is shown, so the first tap must already carry this colour.
    host.setFontColour(meta::Color::fromArgb(0xFF1565C0));
    host.show();
    icons::IconPicker &picker = *host.picker();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QTest::keyClicks(picker.searchBox(), QStringLiteral("water"));
    // Stops here when nothing matches, as entry 0 is read next.
    ASSERT_GT(picker.model().shownCount(), 0u);
    EXPECT_EQ(picker.model().shownEntry(0).name, "water");

    tapCell(picker, 0);
    ASSERT_EQ(host.chosen().size(), 1u);
    const meta::Icon &icon = host.chosen().front();
    EXPECT_EQ(icon.glyph->codePoint, 0xF773);
    EXPECT_EQ(icon.size, 40.0);
    EXPECT_EQ(icon.color, meta::Color::fromArgb(0xFF1565C0));
    const miravolt_api::FontStyle &font = host.style().fontstyle();
    EXPECT_EQ(font.codepoint(), 0xF773);
    EXPECT_EQ(font.fontfamily(), "FontAwesomeSolid");
    EXPECT_EQ(font.fontpackage(), "miravolt_font_awesome");
    EXPECT_EQ(font.size(), 40);
    // The style keeps the colour as decimal text of the unsigned ARGB value, here "4279592384".
    EXPECT_EQ(font.color(), std::to_string(0xFF1565C0u));
    EXPECT_EQ(host.style().styletype(), "icon_style");

    // A second tap hands an equal icon, and nothing in the picker changes.
    tapCell(picker, 0);
    // The first tap made the host reconfigure the picker, so this also shows that the handler
    // still works after being replaced.
    ASSERT_EQ(host.chosen().size(), 2u);
    EXPECT_EQ(host.chosen()[0], host.chosen()[1]);
    EXPECT_EQ(picker.searchBox()->text(), "water");
    EXPECT_EQ(selector(picker)->currentText(), "Font Awesome");
}

TEST(IconPickerGuiTest, TheTypeSelectorAndTheSearchBoxDriveThePalette)
{
    IconStylerStandIn host;
    host.show();
    icons::IconPicker &picker = *host.picker();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QTest::keyClicks(picker.searchBox(), QStringLiteral("bank"));
    const std::size_t fontAwesomeBanks = picker.model().shownCount();

    // Emitting the signal imitates a user's choice but does not move the drop-down itself, so the
    // text checked next shows that the picker did.
    Q_EMIT selector(picker)->activated(1);
    EXPECT_EQ(selector(picker)->currentText(), "Fluent Icons");
    EXPECT_TRUE(picker.model().isFluentIconSelected());
    const std::size_t wholeFluent = picker.model().fluentPalette().size();
    EXPECT_EQ(picker.model().shownCount(), wholeFluent) << "the whole set, though the box holds text";
    testing_support::saveScreenshot(&host, QStringLiteral("icon_picker_fluent"));

    // Moving the cursor filters again.
    QTest::keyClick(picker.searchBox(), Qt::Key_Left);
    EXPECT_EQ(picker.model().shownCount(), 2u);
    // Guards against a false pass: with equal counts, a list still filtered from Font Awesome
    // would look the same.
    EXPECT_NE(picker.model().shownCount(), fontAwesomeBanks);

    // A colour change of the host repaints the palette and keeps type, text and list.
    host.setFontColour(meta::Color::fromArgb(0xFFD32F2F));
    picker.palette()->viewport()->repaint();
    EXPECT_EQ(picker.searchBox()->text(), "bank");
    EXPECT_TRUE(picker.model().isFluentIconSelected());
    EXPECT_EQ(picker.model().shownCount(), 2u);

    picker.searchBox()->setText(QStringLiteral("no such glyph"));
    // With an empty result the selector and the search box must stay visible, or the user could
    // not get back.
    EXPECT_EQ(picker.model().shownCount(), 0u);
    EXPECT_TRUE(selector(picker)->isVisible());
    EXPECT_TRUE(picker.searchBox()->isVisible());
    testing_support::saveScreenshot(&host, QStringLiteral("icon_picker_nothing_found"));
    picker.searchBox()->clear();
    // Clearing the box brings back the whole set of the chosen type, not the Font Awesome one the
    // picker started with.
    EXPECT_EQ(picker.model().shownCount(), wholeFluent);
}

TEST(IconPickerGuiTest, TheHostsColourPaintsTheGlyphs)
{
    IconStylerStandIn host;
    host.setFontColour(meta::Color::fromArgb(0xFFD32F2F));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_TRUE(paints(host.picker()->palette()->viewport(), 0xFFD32F2F));
    host.setFontColour(meta::Color::fromArgb(0xFF2E7D32));
    EXPECT_TRUE(paints(host.picker()->palette()->viewport(), 0xFF2E7D32));
    // The old colour must be gone from the whole viewport, so no cell may keep its earlier
    // painting.
    EXPECT_FALSE(paints(host.picker()->palette()->viewport(), 0xFFD32F2F));
    EXPECT_EQ(host.picker()->model().shownCount(), 1553u);
}

} // namespace icon_picker_gui_test
