// The device settings page on screen over the real registry and a fresh settings store: the
// rows a user sees, a tap on a row, the hidden features appearing and going, the font size
// stepper, a disabled setting, and the response-time box.
#include "admin/setting_tiles.h"
#include "admin/settings_page.h"

#include "api/network/network_status.h"
#include "api/signin/session_actions.h"
#include "form/growing_text_edit.h"
#include "form/number_input_field.h"
#include "form/text_field_cell.h"
#include "meta/settings/settings_catalogue.h"
#include "support/fixture_session.h"
#include "support/screenshot.h"
#include "widgets/navigation/navigator.h"

#include "../meta/settings/settings_fixture.h"

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace settings_page_gui_test {

using admin::BooleanSettingTile;
using admin::NumericSettingTile;
using testing_support::processPendingEvents;

// The fixture puts a SettingsPage into a plain window and drives it from two sides. Tests change
// values either by clicking the tiles or by writing to the store through storeValue, then compare
// what the page shows with what the store holds. Pending events are processed after a change,
// because the page follows the store through them.
class SettingsPageGuiTest : public settings_testing::SettingsFixture {
protected:
    SettingsPageGuiTest() { window.resize(700, 900); }

    // The window owns the page and has no layout, so the page is given the window's size by hand.
    // It is created before window.show() and so becomes visible along with the window; a child
    // added to a window already on screen would need its own show().
    admin::SettingsPage *showPage()
    {
        auto *page = new admin::SettingsPage({}, &window);
        page->resize(window.size());
        window.show();
        processPendingEvents();
        return page;
    }
    // Writes past the widgets, straight to the store, so a test can set values the tiles would not
    // produce and see whether the page follows.
    void storeValue(meta::ISettingPtr setting, meta::SettingValue value)
    {
        meta::setSetting.dispatch(setting->updateAny(value));
        processPendingEvents();
    }
    // Zero stands for a missing value. It lies outside the range of 8 to 24, so it cannot be
    // mistaken for a size the stepper stored.
    static double fontSize() { return meta::getSetting(&meta::explorerFontSize).value_or(0); }

    QWidget window;
};

TEST_F(SettingsPageGuiTest, ATapOnARowStoresTheNegationAndHiddenFeaturesGoAtOnceWhenTurnedOff)
{
    // Both values must be on before the rows are counted: the simple stash row depends on the
    // hidden features and on the debug settings.
    storeValue(meta::enableHiddenFeatures(), true);
    storeValue(meta::enableDebugSettings(), true);
    admin::SettingsPage *page = showPage();
    EXPECT_TRUE(page->shownTitles().contains("Use the simple stash implementation"));
    // Fifteen is the nine rows that show with an empty store, the five that come with the hidden
    // features, and the simple stash row.
    EXPECT_EQ(page->shownTitles().size(), 15) << page->shownTitles().join(", ").toStdString();
    auto *title = page->findChild<QLabel *>("appBarTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Settings");
    testing_support::saveScreenshot(&window, QStringLiteral("settings_page_hidden_features"));

    // Without the material 2 look the whole row is the switch's target.
    auto *labels = qobject_cast<BooleanSettingTile *>(page->tile("show_compact_view"));
    ASSERT_TRUE(labels);
    EXPECT_FALSE(labels->switchButton()->isChecked());
    EXPECT_NEAR(labels->switchButton()->scale(), 0.7, 1e-9);
    // The click lands on the label, a child of the tile, so this also checks that a tap on a child
    // reaches the row.
    QTest::mouseClick(labels->titleLabel(), Qt::LeftButton);
    processPendingEvents();
    EXPECT_TRUE(meta::getSetting(&meta::showCompactView).value_or(false)) << "a tap on the title";
    EXPECT_TRUE(labels->switchButton()->isChecked());
    // The point near the corner hits neither the title nor the switch. The stored value is now
    // true, so the second tap must give false; a row that negated the value it was built with
    // would store true again.
    QTest::mouseClick(labels, Qt::LeftButton, {}, QPoint(4, 4));
    processPendingEvents();
    // The fallback is the opposite of the expected value, so a setting without a value fails here
    // instead of passing by accident.
    EXPECT_FALSE(meta::getSetting(&meta::showCompactView).value_or(true)) << "a tap beside it, on the stored value";
    // The test goes on using this pointer after store changes, which works only while the page
    // reuses its tiles.
    EXPECT_EQ(page->tile("show_compact_view"), labels) << "the row is kept across the rebuild";

    auto *hidden = qobject_cast<BooleanSettingTile *>(page->tile("enable_hidden_features"));
    ASSERT_TRUE(hidden);
    // This tap removes the tapped row as well, so the pointer to it is not used after the events
    // are processed.
    QTest::mouseClick(hidden->switchButton(), Qt::LeftButton);
    processPendingEvents();
    // The six titles below are gone from the fifteen, which leaves the nine rows that depend on
    // nothing.
    EXPECT_EQ(page->shownTitles().size(), 9) << page->shownTitles().join(", ").toStdString();
    for (const char *gone : { "Hidden Features", "Desktop Layout", "Dark Mode (preview)", "Use alternative data table",
             "Debug Settings", "Use the simple stash implementation" })
        EXPECT_FALSE(page->shownTitles().contains(gone)) << gone;
    // Reads back what was written to the preferences. The search below looks for the key alone, so
    // it proves that the setting was saved but not with which value.
    const std::optional<nlohmann::ordered_json> saved
        = testing_support::runTask(preferences.read(meta::sessionSettingsKey));
    ASSERT_TRUE(saved);
    EXPECT_NE(saved->dump().find("enable_hidden_features"), std::string::npos);
    testing_support::saveScreenshot(&window, QStringLiteral("settings_page"));
}

TEST_F(SettingsPageGuiTest, ARowFollowsTheMaterial2LookOnlyWhenItChanges)
{
    admin::SettingsPage *page = showPage();
    auto *labels = qobject_cast<BooleanSettingTile *>(page->tile("show_compact_view"));
    ASSERT_TRUE(labels);
    // The help text is a different setting: the store changes and the page hears of it, but the
    // tile must not rebuild its look.
    storeValue(meta::showHelpText(), true);
    EXPECT_EQ(labels->lookRebuilds(), 0);
    storeValue(meta::showMaterial2UI(), true);
    EXPECT_EQ(labels->lookRebuilds(), 1);
    // The switch is drawn at full size with the material 2 look and at 0.7 without it.
    EXPECT_NEAR(labels->switchButton()->scale(), 1.0, 1e-9);
    // With the material 2 look only the switch changes the value.
    QTest::mouseClick(labels, Qt::LeftButton, {}, QPoint(4, 4));
    processPendingEvents();
    EXPECT_FALSE(meta::getSetting(&meta::showCompactView).value_or(false));
    QTest::mouseClick(labels->switchButton(), Qt::LeftButton);
    processPendingEvents();
    EXPECT_TRUE(meta::getSetting(&meta::showCompactView).value_or(false));
    // The count stays at one although the row's own value and the help text have both changed
    // since the look was rebuilt.
    storeValue(meta::showHelpText(), false);
    EXPECT_EQ(labels->lookRebuilds(), 1);
}

TEST_F(SettingsPageGuiTest, TheFontSizeStepperShowsTheWholeNumberAndStoresWithinItsBounds)
{
    admin::SettingsPage *page = showPage();
    auto *tile = qobject_cast<NumericSettingTile *>(page->tile("explorer_font_size"));
    ASSERT_TRUE(tile);
    // Nothing is stored yet, so 14 is the setting's default.
    EXPECT_EQ(tile->input()->model().shownText(), "14");
    EXPECT_EQ(tile->input()->parentWidget()->width(), 100);

    struct Step {
        const char *name;
        std::function<void(form::NumberInputField *)> act;
        double expected;
    };
    // The steps run in this order on one tile, and each starts from the size the one before it
    // left: 14, 13, 24, 24, 24, 8, 8, 9. Emptying the box counts as one step down, a number out of
    // range is moved to the nearer bound, and text that is no number leaves the size alone. Moving
    // or inserting a step changes the expected values after it.
    const Step steps[] = {
        { "emptied at 14", [](form::NumberInputField *f) { f->model().textChanged(QString()); }, 13 },
        { "typed 30", [](form::NumberInputField *f) { f->model().textChanged("30"); }, 24 },
        { "up at 24", [](form::NumberInputField *f) { QTest::mouseClick(f->upButton(), Qt::LeftButton); }, 24 },
        { "typed abc", [](form::NumberInputField *f) { f->model().textChanged("abc"); }, 24 },
        { "typed 3", [](form::NumberInputField *f) { f->model().textChanged("3"); }, 8 },
        { "down at 8", [](form::NumberInputField *f) { QTest::mouseClick(f->downButton(), Qt::LeftButton); }, 8 },
        { "up at 8", [](form::NumberInputField *f) { QTest::mouseClick(f->upButton(), Qt::LeftButton); }, 9 },
    };
    for (const Step &step : steps) {
        step.act(tile->input());
        processPendingEvents();
        EXPECT_EQ(fontSize(), step.expected) << step.name;
        // The box must show the stored size and not the typed text: after "30" it reads 24, and
        // after "abc" it goes back to 24.
        EXPECT_EQ(tile->input()->model().shownText(), QString::number(int(step.expected))) << step.name;
    }
    // A fraction can be stored from outside the stepper. The value 12.75 tells cutting from
    // rounding, which would show 13.
    storeValue(meta::explorerFontSize(), 12.75);
    EXPECT_EQ(tile->input()->model().shownText(), "12") << "cut to a whole number";
}

TEST_F(SettingsPageGuiTest, ThePageWorksItsRowsOutAgainWhenTheSessionStoreChanges)
{
    testing_support::ScopedSession signedIn { testing_support::connectedSessionModel(
        QUrl("http://127.0.0.1:9"), QStringLiteral("token"), {}) };
    // The session is handed over by pointer, so the later change to its staff flag is seen without
    // another call.
    meta::setSessionAccess(&session);
    admin::SettingsPage *page = showPage();
    EXPECT_FALSE(page->shownTitles().contains("Enable features in development"));
    session.staff = true;
    // Assigning the flag sends no notice, so the page still shows the rows it worked out before.
    EXPECT_FALSE(page->shownTitles().contains("Enable features in development")) << "nothing told the page yet";
    // The same session model is dispatched again. The dispatch, not a difference in the model,
    // makes the page work out its rows anew and read the staff flag.
    api::setSession.dispatch(signedIn.store().model());
    processPendingEvents();
    EXPECT_TRUE(page->shownTitles().contains("Enable features in development"));
}

TEST_F(SettingsPageGuiTest, OutsideTheWorkstationLayoutTheBackButtonClosesThePage)
{
    widgets::Navigator navigator;
    navigator.resize(700, 600);
    // A plain first route gives the navigator something to return to when the page closes.
    navigator.push(new QWidget);
    QPointer<admin::SettingsPage> page = new admin::SettingsPage;
    navigator.push(page);
    navigator.show();
    processPendingEvents();
    ASSERT_TRUE(page->ownBackButton()->isVisible());
    QTest::mouseClick(page->ownBackButton(), Qt::LeftButton);
    processPendingEvents();
    // Objects released with deleteLater wait for a deferred delete event, which ordinary event
    // processing outside a running event loop can leave queued, so it is sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The page may be deleted or merely hidden. The null test comes first so that a deleted page
    // is not called.
    EXPECT_TRUE(!page || !page->isVisible());
    EXPECT_EQ(navigator.routeCount(), 1);
}

// The default is true while the enabled test fails, so a switch that is on but locked can be told
// from one that is off.
meta::SettingPtr<bool> lockedSwitch()
{
    return meta::Setting<bool>::make({ .key = "locked_switch",
        .defaultFunction = [] { return std::optional<bool>(true); },
        .title = "Locked switch",
        .description = "Changed by the organisation only",
        .enabledTest = [](const meta::Setting<bool> &) { return false; } });
}

meta::SettingPtr<double> lockedSize()
{
    return meta::Setting<double>::make({ .key = "locked_size",
        .defaultFunction = [] { return std::optional<double>(16); },
        .title = "Locked size",
        .enabledTest = [](const meta::Setting<double> &) { return false; } });
}

TEST_F(SettingsPageGuiTest, ASettingThatIsNotEnabledShowsADisabledSwitchAndAReadOnlyStepper)
{
    // The window is on screen before the tiles exist, so both need their own show() below.
    window.show();
    auto *row = new BooleanSettingTile(lockedSwitch(), &window);
    // The size of 16 lies well inside the bounds 8 and 24, so the disabled buttons come from the
    // setting and not from a bound being reached.
    auto *size = new NumericSettingTile(lockedSize(), 8, 24, &window);
    size->move(0, 80);
    row->resize(600, 70);
    size->resize(600, 70);
    row->show();
    size->show();
    processPendingEvents();
    EXPECT_TRUE(row->switchButton()->isChecked());
    EXPECT_FALSE(row->switchButton()->isEnabled());
    ASSERT_TRUE(row->descriptionLabel());
    EXPECT_EQ(row->descriptionLabel()->text(), "Changed by the organisation only");
    // The same spot flips an enabled row when the material 2 look is off.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(4, 4));
    processPendingEvents();
    // The lookup uses the id of a newly made setting, so it rests on the id and not on the object
    // the tile holds.
    EXPECT_FALSE(store().state().find(lockedSwitch()->id())) << "nothing stored";
    EXPECT_TRUE(size->input()->model().readOnly());
    EXPECT_FALSE(size->input()->upButton()->isEnabled());
    EXPECT_FALSE(size->input()->downButton()->isEnabled());
    EXPECT_EQ(size->input()->model().shownText(), "16");
    testing_support::saveScreenshot(&window, QStringLiteral("settings_page_locked_rows"));
}

TEST(ResponseTimeIndicatorGuiTest, AnEmptyBoxBefore402ElseAFreshColouredBoxOfTwentyByTen)
{
    {
        // The inner scope ends this older session before the next one begins.
        testing_support::ScopedSession old { testing_support::connectedSessionModel(
            QUrl("http://127.0.0.1:9"), QStringLiteral("token"), { .apiVersion = "4.0.1" }) };
        std::unique_ptr<QWidget> box(admin::responseTimeIndicator());
        EXPECT_EQ(box->size(), QSize(0, 0));
        EXPECT_FALSE(box->property("responseTimeResult").isValid());
    }
    testing_support::ScopedSession current { testing_support::connectedSessionModel(
        QUrl("http://127.0.0.1:9"), QStringLiteral("token"), { .apiVersion = "4.4.3" }) };
    // The response times are shared static state, so they are kept here and put back once both
    // boxes are made.
    const api::ResponseTimesHeader before = api::NetworkStatus::responseTimes();
    api::NetworkStatus::setResponseTimes({ 6000, 100 });
    // The larger of the two times sets the class: 6000 is above 5000 and gives average, 12000 is
    // above 10000 and gives slow. Both boxes are examined after the times were put back, so a box
    // must keep the class it was built with.
    std::unique_ptr<QWidget> first(admin::responseTimeIndicator());
    api::NetworkStatus::setResponseTimes({ 100, 12000 });
    std::unique_ptr<QWidget> second(admin::responseTimeIndicator());
    api::NetworkStatus::setResponseTimes(before);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->size(), QSize(20, 10));
    EXPECT_EQ(first->property("responseTimeResult").toString(), "ResponseTimeResult.average");
    EXPECT_EQ(second->property("responseTimeResult").toString(), "ResponseTimeResult.slow");
    // The point (10, 5) is the middle of the 20 by 10 box, and (0, 0) is a corner that the
    // rounding leaves unpainted.
    const QImage drawn = first->grab().toImage();
    EXPECT_EQ(drawn.pixelColor(10, 5), QColor(0xFF, 0xAB, 0x40)) << "the orange accent";
    EXPECT_NE(drawn.pixelColor(0, 0), QColor(0xFF, 0xAB, 0x40)) << "rounded corners";
}

} // namespace settings_page_gui_test
