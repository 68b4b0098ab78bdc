// The rules behind the field commands' dialogs, without a display: which overwrites a standard
// action may make (one table over the command message) and the calculator's keys.
#include "actions/calculator_engine.h"
#include "actions/overwrite_options_rules.h"

#include "miravolt_software/api_v4/actions.pb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace field_command_rules_test {

using actions::CalculatorEngine;
using actions::OverwriteOptionsRules;
using miravolt_api::ApplyStandardActionCommand;
using Row = OverwriteOptionsRules::Row;

// The rows that stand for a single option, which is every row but "Select All". Ticking all of
// them has to give the same message as ticking that one.
constexpr Row optionRows[] = {Row::actionDescription, Row::actionType, Row::organisationUnit, Row::urgency,
                              Row::actionCategory};

// The six rows' ticks, "Select All" first.
std::vector<bool> ticks(const ApplyStandardActionCommand &command)
{
    // The rules work on a message they can also write to, while the parameter is constant, so the
    // ticks are read from a copy.
    ApplyStandardActionCommand copy = command;
    const OverwriteOptionsRules rules(copy);
    std::vector<bool> out;
    for (const auto &row : OverwriteOptionsRules::rows())
        out.push_back(rules.ticked(row.row));
    return out;
}

// One command runs through all the steps, so each step starts from the message the previous one
// left. Reordering or removing a step changes what the later ones should expect.
TEST(OverwriteOptionsRulesTest, TheRowsReadAndWriteTheOneOfOfTheMessage)
{
    const std::vector<QString> labels{"Select All",      "Action Description", "Action Type",
                                      "Organisation Unit", "Action Urgency",   "Action Category"};
    std::vector<QString> shown;
    for (const auto &row : OverwriteOptionsRules::rows())
        shown.push_back(row.label);
    EXPECT_EQ(shown, labels);

    struct Step {
        const char *what;
        // An empty optional stands for a check box that reports no value, which is not the same as
        // false.
        std::vector<std::pair<Row, std::optional<bool>>> presses;
        // Expected: the one-of (0 neither, 1 Overwrite, 2 OverwriteOptions), Overwrite, the
        // five options' values when set, the six ticks.
        int choice;
        bool overwrite;
        // In the order of the rows: description, type, organisation unit, urgency, category.
        // Compared only when choice is 2.
        std::vector<bool> options;
        std::vector<bool> ticked;
    };
    const std::vector<bool> none(6, false);
    ApplyStandardActionCommand command;
    command.set_actionid(7);
    command.set_stdactionid(21);
    // The fifth single tick turns the options into Overwrite = true. Unticking Action Type then
    // turns that back into options with the other four true. Unticking "Select All" leaves
    // Overwrite set but false, which differs from the fresh message where neither is set, and a
    // row ticked after that starts from five false options.
    const std::vector<Step> steps{
        {"fresh", {}, 0, false, {}, none},
        {"first option", {{Row::actionDescription, true}}, 2, false, {true, false, false, false, false},
         {false, true, false, false, false, false}},
        {"all five",
         {{Row::actionType, true}, {Row::organisationUnit, true}, {Row::urgency, true}, {Row::actionCategory, true}},
         1, true, {}, std::vector<bool>(6, true)},
        {"Action Type unticked after Select All", {{Row::actionType, false}}, 2, false, {true, false, true, true, true},
         {false, true, false, true, true, true}},
        {"Select All ticked", {{Row::selectAll, true}}, 1, true, {}, std::vector<bool>(6, true)},
        {"Select All unticked", {{Row::selectAll, false}}, 1, false, {}, none},
        {"a row after Select All unticked starts all false", {{Row::urgency, true}}, 2, false,
         {false, false, false, true, false}, {false, false, false, false, true, false}},
        {"a box without a value unticks its row", {{Row::urgency, std::nullopt}}, 2, false,
         {false, false, false, false, false}, none},
        {"Select All without a value changes nothing", {{Row::selectAll, std::nullopt}}, 2, false,
         {false, false, false, false, false}, none},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        // The rules object is built anew for each press, so all state has to live in the message
        // and nothing may be remembered between presses.
        for (const auto &[row, value] : step.presses)
            OverwriteOptionsRules(command).set(row, value);
        EXPECT_EQ(int(command.overwrite_choice_case()),
                  step.choice == 0   ? int(ApplyStandardActionCommand::OVERWRITE_CHOICE_NOT_SET)
                  : step.choice == 1 ? int(ApplyStandardActionCommand::kOverwrite)
                                     : int(ApplyStandardActionCommand::kOverwriteOptions));
        // Reading a member of the one-of that is not set gives false, so this holds for the steps
        // with options or with no choice too.
        EXPECT_EQ(command.overwrite(), step.overwrite);
        if (step.choice == 2) {
            const auto &o = command.overwriteoptions();
            EXPECT_EQ((std::vector<bool>{o.actiondescription(), o.actiontype(), o.assignto(), o.urgency(),
                                         o.actioncategory()}),
                      step.options);
        }
        // These two options have no row in the dialog. They must be false and also unset, so that
        // the message never mentions them.
        EXPECT_FALSE(command.overwriteoptions().account());
        EXPECT_FALSE(command.overwriteoptions().actionnotes());
        EXPECT_FALSE(command.overwriteoptions().has_account());
        EXPECT_FALSE(command.overwriteoptions().has_actionnotes());
        EXPECT_EQ(ticks(command), step.ticked);
        EXPECT_EQ(command.actionid(), 7);
        EXPECT_EQ(command.stdactionid(), 21);
    }
}

// Starts from an empty message and ticks the five rows one at a time, without touching "Select
// All".
TEST(OverwriteOptionsRulesTest, AllFiveOptionsTickedFromAnUntouchedMessageEndWithOverwrite)
{
    ApplyStandardActionCommand command;
    for (const Row row : optionRows)
        OverwriteOptionsRules(command).set(row, true);
    EXPECT_TRUE(command.has_overwrite());
    EXPECT_TRUE(command.overwrite());
    // The members of a one-of exclude each other, so the options collected on the way are gone
    // once Overwrite is set.
    EXPECT_FALSE(command.has_overwriteoptions());
    EXPECT_TRUE(OverwriteOptionsRules(command).ticked(Row::selectAll));
}

// The calculator's keys ("s" sign, "c" clear, "<" delete, "*" and "/" multiply and divide)
// with the value and the display each sequence ends in, and the expression line.
TEST(CalculatorEngineTest, KeySequencesEndInTheirValueAndDisplay)
{
    // An empty value means that the engine must offer none, whatever the display shows.
    struct Case {
        const char *keys;
        std::optional<double> value;
        const char *display;
        const char *expression;
    };
    // Keys work strictly from left to right: 2+3*4 gives 5 × 4 = 20, not 14. The value runs ahead
    // of the display, so 12+3 is already 15 while 3 is shown. After 200+, 10% means a tenth of
    // 200, giving 20 and a value of 220. A second operator replaces the first, as in 5+*2 = 10.
    // After an error an operator is ignored, while a digit or clear starts afresh.
    const std::vector<Case> cases{
        {"7", 7, "7", ""},
        {"12+3", 15, "3", "12 +"},
        {"12+3=", 15, "15", "12 + 3 ="},
        {"9-12=", -3, "-3", "9 - 12 ="},
        {"2+3*4=", 20, "20", "5 × 4 ="},
        {"2+3*", 5, "5", "5 ×"},
        {"12+=", 24, "24", "12 + 12 ="},
        {"2.5*4=", 10, "10", "2.5 × 4 ="},
        {"7/2=", 3.5, "3.5", "7 ÷ 2 ="},
        {"5+*2=", 10, "10", "5 × 2 ="},
        {"12s", -12, "-12", ""},
        {"12ss", 12, "12", ""},
        {"0s", 0, "0", ""},
        {"50%", 0.5, "0.5", ""},
        {"200+10%", 220, "20", "200 +"},
        {"200+10%=", 220, "220", "200 + 20 ="},
        {"12+3c", 0, "0", ""},
        {"123<", 12, "12", ""},
        {"1<<", 0, "0", ""},
        {"12+3=<", 15, "15", "12 + 3 ="},
        {"1.2.3", 1.23, "1.23", ""},
        {".5", 0.5, "0.5", ""},
        {"5/0", std::nullopt, "0", "5 ÷"},
        {"5/0=", std::nullopt, "Error", ""},
        {"5/0=+", std::nullopt, "Error", ""},
        {"5/0=4", 4, "4", ""},
        {"5/0=c", 0, "0", ""},
        {"0.1+0.2=", 0.3, "0.3", "0.1 + 0.2 ="},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        CalculatorEngine engine;
        engine.type(QString::fromUtf8(c.keys));
        if (c.value) {
            ASSERT_TRUE(engine.value().has_value());
            // A tolerance is needed because 0.1 + 0.2 is not exactly 0.3 in binary. The display is
            // compared as text and must still read "0.3".
            EXPECT_NEAR(*engine.value(), *c.value, 1e-9);
        } else {
            EXPECT_FALSE(engine.value().has_value());
        }
        EXPECT_EQ(engine.display(), QString::fromUtf8(c.display));
        EXPECT_EQ(engine.expression(), QString::fromUtf8(c.expression));
    }
}

// Separates the two notifications: onValueChanged runs when the value becomes a different one,
// changed is emitted for each key.
TEST(CalculatorEngineTest, EveryNewValueIsReportedAndADivisionByZeroReportsNone)
{
    CalculatorEngine engine;
    std::vector<std::optional<double>> reported;
    engine.onValueChanged = [&](std::optional<double> v) {
        if (v) {
            EXPECT_TRUE(std::isfinite(*v));
        }
        reported.push_back(v);
    };
    int changes = 0;
    QObject::connect(&engine, &CalculatorEngine::changed, [&] { ++changes; });
    EXPECT_FALSE(engine.value().has_value());
    engine.type("8/");
    engine.type("0");
    engine.type("2=");
    // Typing 8 reports 8, and the operator leaves it so. The 0 makes 8 / 0 and reports none, the 2
    // turns the operand into 2 and reports 4, and equals keeps 4 without a new report.
    EXPECT_EQ(reported, (std::vector<std::optional<double>>{8.0, std::nullopt, 4.0}));
    // Five keys were typed, 8 / 0 2 =, and each counts, also the two that left the value as it
    // was.
    EXPECT_EQ(changes, 5);
    // A tap on the display goes to its callback alone.
    int taps = 0;
    engine.onDisplayTapped = [&] { ++taps; };
    engine.tapDisplay();
    EXPECT_EQ(taps, 1);
    // The display still shows the result, so a tap is not treated as a key.
    EXPECT_EQ(engine.display(), QStringLiteral("4"));
}

} // namespace field_command_rules_test
