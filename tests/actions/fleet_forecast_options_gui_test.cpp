// The fleet forecast options: the user text fields offered, the texts the dialog opens with,
// the e-mail drop-down following "Use organization's email", and what "Save" and "Cancel"
// hand back.
#include "actions/fleet_forecast_system_setting_dialog.h"

#include "form/combo_box.h"
#include "support/screenshot.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace fleet_forecast_options_gui_test {

using actions::FleetForecastOptionsDialog;
using actions::FleetForecastOptionsState;
using actions::FleetForecastSettings;
using actions::FleetForecastStoredSettings;

// Covers the state without a window: which fields are offered, what the texts and choices start
// with, and which texts count as weeks.
TEST(FleetForecastOptionsState, OffersEachUserTextFieldOnceAndOpensOnTheStoredValues)
{
    // Only names that start with UserText are kept, so MyUserText is dropped although it contains
    // the word. The repeated UserText2 keeps its first place, and the order is that of the input,
    // not sorted.
    const std::vector<QString> fields =
        FleetForecastOptionsState::userTextFieldsOf({"AssetID", "UserText2", "UserText1", "MyUserText", "UserText2"});
    EXPECT_EQ(fields, (std::vector<QString>{"UserText2", "UserText1"}));

    // With nothing stored, both drop-downs start on the first field offered, the organisation's
    // e-mail is used, and the two week texts stay empty instead of showing 0.
    const FleetForecastOptionsState fresh(fields, {});
    EXPECT_EQ(fresh.driverNameField, "UserText2");
    EXPECT_EQ(fresh.driverEmailField, "UserText2");
    EXPECT_TRUE(fresh.useOrgEmail);
    EXPECT_EQ(fresh.usage, "");
    EXPECT_EQ(fresh.period, "");

    // A stored period of 2.5 opens as "2", in whole weeks, although the text "2.5" is accepted
    // when typed.
    const FleetForecastOptionsState stored(
        fields, {.usageWeeks = 12, .periodWeeks = 2.5, .driverNameField = "UserText1", .useOrgEmail = false});
    EXPECT_EQ(stored.period, "2");
    EXPECT_EQ(stored.usage, "12");
    EXPECT_EQ(stored.driverNameField, "UserText1");
    EXPECT_FALSE(stored.useOrgEmail);

    struct Case {
        QString text;
        bool accepted;
    };
    // An empty text and 0 are accepted, a negative number is not. "inf" needs its own case because
    // Qt's number parsing reads it as a valid double.
    for (const Case &c : {Case{"", true}, Case{"3", true}, Case{"2.5", true}, Case{"0", true}, Case{"-1", false},
                          Case{"four", false}, Case{"inf", false}})
        EXPECT_EQ(FleetForecastOptionsState::acceptsWeeks(c.text), c.accepted) << c.text.toStdString();
}

// Opens the dialog in a plain window and collects each answer it hands back.
class FleetForecastOptionsDialogTest : public ::testing::Test {
protected:
    FleetForecastOptionsDialog *open(std::vector<QString> fields, FleetForecastStoredSettings stored = {})
    {
        auto *dialog = new FleetForecastOptionsDialog(
            {}, [this](std::optional<FleetForecastSettings> got) { answers.push_back(std::move(got)); },
            new FleetForecastOptionsState(std::move(fields), stored), &window);
        window.resize(900, 520);
        dialog->resize(900, 520);
        window.show();
        // An ASSERT cannot be used here, because it returns no value and this helper has to return
        // the dialog.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return dialog;
    }
    static QAbstractButton *button(QWidget *in, const QString &caption)
    {
        for (auto *b : in->findChildren<QAbstractButton *>())
            if (b->text() == caption)
                return b;
        return nullptr;
    }
    // The dialog hands out its drop-downs as plain widgets. The cast reaches closedText() and
    // gives null for a widget that is not such a box.
    static form::ComboBoxBase *box(QWidget *w) { return dynamic_cast<form::ComboBoxBase *>(w); }

    QWidget window;
    // The size counts the callbacks. An entry without a value is a Cancel, so it differs from no
    // answer at all.
    std::vector<std::optional<FleetForecastSettings>> answers;
};

TEST_F(FleetForecastOptionsDialogTest, TickingTheOrganisationsEmailDisablesTheEmailFieldAndSaveHandsTheFiveInOrder)
{
    // Only the e-mail choice is stored, so both drop-downs start on UserText1, the first field.
    FleetForecastOptionsDialog *dialog = open({"UserText1", "UserText2"}, {.useOrgEmail = false});
    EXPECT_TRUE(dialog->driverEmailBox()->isEnabled());
    EXPECT_EQ(box(dialog->driverEmailBox())->closedText(), "UserText1");
    dialog->useOrgEmailBox()->setChecked(true);
    EXPECT_FALSE(dialog->driverEmailBox()->isEnabled());
    // The closed box has to name the address really used and not the field chosen before, which no
    // longer applies.
    EXPECT_EQ(box(dialog->driverEmailBox())->closedText(), "Organization's Email Address");
    QTest::keyClicks(dialog->usageInput(), "6");
    QTest::keyClicks(dialog->periodInput(), "3");
    testing_support::saveScreenshot(&window, QStringLiteral("fleet_forecast_options"));
    QTest::mouseClick(button(dialog, "Save"), Qt::LeftButton);
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0]);
    // All values are texts, the tick included. The e-mail field is handed empty, although
    // UserText1 was selected, because the organisation's address is used.
    const FleetForecastSettings expected{{"FleetForecastUsage", "6"},
                                         {"FleetForecastPeriod", "3"},
                                         {"FleetForecastDriverNameField", "UserText1"},
                                         {"FleetForecastDriverEmailField", ""},
                                         {"FleetForecastUseOrgEmail", "true"}};
    EXPECT_EQ(*answers[0], expected);
}

// Opens with no field to offer and nothing stored, so the driver's name shows its hint and the
// e-mail box shows the organisation's text.
TEST_F(FleetForecastOptionsDialogTest, NoUserTextFieldShowsTheHintsCancelHandsNoneAndANonNumberIsNotSaved)
{
    FleetForecastOptionsDialog *dialog = open({});
    EXPECT_EQ(box(dialog->driverNameBox())->closedText(), "Tap to select");
    EXPECT_EQ(box(dialog->driverEmailBox())->closedText(), "Organization's Email Address");
    QTest::keyClicks(dialog->periodInput(), "four");
    EXPECT_FALSE(button(dialog, "Save")->isEnabled());
    // Qt drops a click on a disabled button, so no answer may arrive. Cancel still works with the
    // unaccepted text in place.
    QTest::mouseClick(button(dialog, "Save"), Qt::LeftButton);
    EXPECT_TRUE(answers.empty()) << "a text that is not a number of weeks is not saved";
    QTest::mouseClick(button(dialog, "Cancel"), Qt::LeftButton);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0]);
}

} // namespace fleet_forecast_options_gui_test
