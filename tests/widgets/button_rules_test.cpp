/*
 * Checks the rules that decide how buttons look and what the diagnostics text says by calling free
 * functions, with no widget built or shown. The button tests feed captions, states, brand flags
 * and colours in and compare the kinds and ARGB values that come back. The later tests follow
 * build information from its JSON form into the copied text, next to a line describing the
 * connected session. The last test covers the glyph and turning angle of the tick.
 */
#include "widgets_fixture.h"

#include "widgets/buttons/button_look.h"
#include "widgets/buttons/buttons_bar.h"
#include "widgets/buttons/copy_diagnostics.h"
#include "widgets/buttons/miravolt_tick.h"

#include "api/session/session_test_data.h"

#include "miravolt_software/api_v4/profile.pb.h"

namespace {

using namespace widgets;

TEST(ButtonBarKindTest, KindsByCaptionAndPosition)
{
    // Gives each caption its index and the total count, since the kind depends on all three.
    auto kinds = [](const QStringList &captions) {
        std::vector<ButtonType> out;
        for (int i = 0; i < captions.size(); ++i)
            out.push_back(buttonBarKind(captions[i], i, int(captions.size())));
        return out;
    };
    using enum ButtonType;
    EXPECT_EQ(kinds({"Cancel", "Apply"}), (std::vector{secondary, primary}));
    // The last entry is primary here and the kinds step down towards the front.
    EXPECT_EQ(kinds({"Create", "Remove", "Edit Details"}), (std::vector{tertiary, secondary, primary}));
    // The caption can outrank the position: "Save" is primary although it comes first of two,
    // where "Cancel" above was secondary.
    EXPECT_EQ(kinds({"Save", "Cancel"}), (std::vector{primary, primary}));
    // Case matters: "OK" is primary as second of four, while "Ok" as first of two below gets the
    // plain positional kind, secondary.
    EXPECT_EQ(kinds({"A", "OK", "C", "D"}), (std::vector{tertiary, primary, primary, primary}));
    EXPECT_EQ(kinds({"Ok"}), (std::vector{primary}));
    EXPECT_EQ(kinds({"Ok", "Close"}), (std::vector{secondary, primary}));
}

// One expected look. An empty border means that no border is reported at all, which differs from a
// transparent one.
struct LookRow {
    ButtonType type;
    ButtonState state;
    QRgb background;
    QRgb label;
    std::optional<QRgb> border;
};

TEST(ButtonLookTest, ColoursByKindAndState)
{
    using enum ButtonType;
    // All four flags are set at once, so the rows using this state prove that disabled wins over
    // the rest. The next state does the same for pressed over hover and focus.
    const ButtonState disabled{.disabled = true, .pressed = true, .hovered = true, .focused = true};
    const ButtonState pressed{.pressed = true, .hovered = true, .focused = true};
    // The two kinds resolve this overlap differently. Primary takes 0xFF000ACC, not its focus
    // colour 0xFF000066, so hover wins; secondary takes 0xFF99B2FF, not its hover colour
    // 0xFFCCD9FF, so focus wins.
    const ButtonState hoveredFocused{.hovered = true, .focused = true};
    const ButtonState focused{.focused = true};
    const ButtonState hovered{.hovered = true};
    const std::vector<LookRow> rows{
        {primary, disabled, 0xFFE6E6E6, 0xFFB3B3B3, 0xFFE6E6E6},
        {primary, pressed, 0xFF00134D, 0xFFFFFFFF, 0xFF3366FF},
        {primary, hoveredFocused, 0xFF000ACC, 0xFFFFFFFF, 0xFF3366FF},
        {primary, focused, 0xFF000066, 0xFFFFFFFF, 0xFF3366FF},
        {primary, {}, 0xFF3366FF, 0xFFFFFFFF, 0xFF3366FF},
        {secondary, disabled, 0xFFE6E6E6, 0xFFB3B3B3, 0xFFE6E6E6},
        {secondary, pressed, 0xFF668CFF, 0xFF000066, 0xFF000ACC},
        {secondary, hoveredFocused, 0xFF99B2FF, 0xFF000066, 0xFF000ACC}, // focus before hover
        {secondary, hovered, 0xFFCCD9FF, 0xFF000066, 0xFF000ACC},
        {secondary, {}, 0xFFE0E8FF, 0xFF000066, 0xFF000ACC},
        {tertiary, hovered, 0xFFF2F2F2, 0xFF000066, std::nullopt},
        {tertiary, focused, 0x00000000, 0xFF000000, std::nullopt},
        {tertiary, ButtonState{.disabled = true}, 0x00000000, 0xFFB3B3B3, std::nullopt},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ButtonLook look = buttonLook(rows[i].type, rows[i].state);
        EXPECT_EQ(look.background.rgba(), rows[i].background) << "row " << i;
        EXPECT_EQ(look.label.rgba(), rows[i].label) << "row " << i;
        // The border is converted only when present, because reading through an empty optional is
        // undefined; a missing border then compares equal to std::nullopt.
        EXPECT_EQ(look.border ? std::optional<QRgb>(look.border->rgba()) : std::nullopt, rows[i].border) << "row " << i;
    }
    EXPECT_TRUE(buttonLook(primary, {}).bold);
    EXPECT_FALSE(buttonLook(secondary, {}).bold);
    EXPECT_EQ(buttonLook(tertiary, hovered).elevation, 5);
    EXPECT_EQ(buttonLook(tertiary, {}).elevation, 0);
}

class OlderButtonTest : public widgets_testing::WidgetsTest {};

TEST_F(OlderButtonTest, FramedOnlyWithTheDesktopLayoutAndHoverByBrand)
{
    const QColor disabled = QColor::fromRgba(0x42000000);
    // The first argument is the desktop layout and decides whether there is a border at all. With
    // it on, an enabled button gets a fixed grey and a disabled one gets the passed colour back.
    EXPECT_FALSE(buildButtonBorder(false, true, disabled));
    EXPECT_EQ(buildButtonBorder(true, true, disabled)->rgba(), 0xFF9E9E9Eu);
    EXPECT_EQ(buildButtonBorder(true, false, disabled)->rgba(), 0x42000000u);

    const ThemeData old = createTheme(false);
    EXPECT_EQ(primaryButtonBackground(old, true, false, std::nullopt).rgba(), 0xFF2E71A0u);
    EXPECT_EQ(primaryButtonBackground(old, false, false, std::nullopt).rgba(), 0xFF215389u);
    // The brand is switched before the second theme is built, so that the theme and the third
    // argument below agree.
    useBrand(true);
    const ThemeData fresh = createTheme(true);
    EXPECT_EQ(primaryButtonBackground(fresh, true, true, std::nullopt).rgba(), 0xFF000ACCu);
    EXPECT_EQ(primaryButtonBackground(fresh, false, true, std::nullopt).rgba(), 0xFF3366FFu);
    // An explicit colour wins over both hover and brand.
    EXPECT_EQ(primaryButtonBackground(fresh, true, true, QColor(Qt::red)), QColor(Qt::red));
}

TEST(TertiaryCommonLookTest, FilledOnlyWhileHoveredAndNotMuted)
{
    const QColor icon(Qt::black), hover = QColor::fromRgba(0xFF000066);
    EXPECT_EQ(tertiaryCommonLook(true, false, icon, hover),
              (RoundButtonLook{QColor::fromRgba(0xFFF2F2F2), hover, QColor::fromRgba(0x40000000)}));
    // Muted cancels the hover look: the icon keeps its own colour and there is no shadow. QColor()
    // is an invalid colour and does not compare equal to the valid, fully transparent fill.
    EXPECT_EQ(tertiaryCommonLook(true, true, icon, hover), (RoundButtonLook{QColor::fromRgba(0x00000000), icon, QColor()}));
    EXPECT_EQ(tertiaryCommonLook(false, false, icon, hover), (RoundButtonLook{QColor::fromRgba(0x00000000), icon, QColor()}));
}

class CopyDiagnosticsTest : public session_testing::ConfiguredSessionTest {};

TEST_F(CopyDiagnosticsTest, BuildServerAndProvidedText)
{
    const BuildInformation build{QStringLiteral("2.1.0"), QStringLiteral("abc123")};
    EXPECT_EQ(*copyDiagnosticsText(build, "not connected", "details"),
              "Build 2.1.0 (abc123)\n\nnot connected\ndetails");
    // A missing version reads "na" and a missing commit "dev".
    EXPECT_EQ(*copyDiagnosticsText({}, "S", "x"), "Build na (dev)\n\nS\nx");
    // Without provided text there is no result, even though build and server are known.
    EXPECT_FALSE(copyDiagnosticsText(build, "S", ""));

    const api::SessionModel none = api::SessionModel::noSession(api::SessionParameters(session_testing::info()));
    EXPECT_EQ(connectedApiInfo(none), "not connected");

    auto summary = session_testing::summary("4.4.3");
    // The names are set on a fresh copy, which leaves the object returned by the helper as it was.
    auto s = std::make_shared<miravolt_api::SessionSummary>(*summary);
    s->set_applicationdatabase("Harbour DB");
    s->set_applicationusername("ann");
    const api::SessionModel connected(api::SessionModel::Fields{
        .sessionParameters = api::SessionParameters(session_testing::info()),
        .apiSession = session_testing::apiSession(session_testing::info(), s),
    });
    EXPECT_EQ(connectedApiInfo(connected), "database = Harbour DB, username = ann\nhttps://api.example.org\n4.4.3\n");

    // A session for which no summary was given reads the same as having no session.
    const api::SessionModel withoutSummary(api::SessionModel::Fields{
        .sessionParameters = api::SessionParameters(session_testing::info()),
        .apiSession = session_testing::apiSession(),
    });
    EXPECT_EQ(connectedApiInfo(withoutSummary), "not connected");
}

TEST(BuildInformationTest, VersionAndCommitOrNothing)
{
    const BuildInformation b = parseBuildInformation(R"({"version": "1.2.3", "commitId": "f00"})");
    EXPECT_EQ(b.version, "1.2.3");
    EXPECT_EQ(b.commitId, "f00");
    EXPECT_FALSE(parseBuildInformation("{}").version);
    // Text that is not JSON leaves the fields empty, just as a missing key does, so callers need
    // no separate error path.
    EXPECT_FALSE(parseBuildInformation("not json").commitId);
    const BuildInformation bundled = testing_support::runTask(loadBuildInformation());
    EXPECT_TRUE(bundled.version && bundled.commitId);
}

TEST(MiravoltTickRulesTest, GlyphsAndTurn)
{
    EXPECT_EQ(tickGlyph(MiravoltTickStatus::None), materialIcon("check"));
    EXPECT_EQ(tickGlyph(MiravoltTickStatus::Broken).font, IconFont::FontAwesome);
    EXPECT_EQ(tickGlyph(MiravoltTickStatus::Busy), materialIcon("code"));
    EXPECT_DOUBLE_EQ(tickRotation(meta::Duration(0)), 0);
    // The angle wraps. If 50 gives a quarter turn, a full turn takes 200, so 250 is one turn plus
    // 50 and gives 90 again, not 450.
    EXPECT_DOUBLE_EQ(tickRotation(meta::Duration(50)), 90);
    EXPECT_DOUBLE_EQ(tickRotation(meta::Duration(250)), 90);
}

} // namespace
