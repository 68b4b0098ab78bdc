// The field menu commands' valuation questions shown by the widget dialogs: Now on the date
// created asks about the expiry in the confirmation dialog, Clear of the expiry asks for the
// transaction's date.
#include "field_menu_test_support.h"

#include "commands/field_command_dependencies.h"
#include "commands/field_menu_commands.h"
#include "commands/views/field_menu_dialogs.h"

#include "meta/records/valuation_rules.h"
#include "meta/values/boolean_value.h"
#include "meta/values/date_format.h"
#include "meta/values/date_value.h"
#include "meta/values/decimal_value.h"
#include "meta/values/hash_map_value.h"
#include "meta/values/number_value.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/dialogs/dialog_launchers.h"
#include "widgets/navigation/navigator.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QVersionNumber>

#include <gtest/gtest.h>

namespace {

using namespace field_menu_testing;
using testing_support::processPendingEvents;

// Runs field menu commands on a small page with a navigator and answers the question each one
// raises, first by a click on a real button and then through the callback of a substitute date
// dialog. `installFieldMenuDialogs` has to come before `run`, which reports success while the
// question is still open. The answer reaches the record only once pending events are processed and
// the fake clock is moved on. The tests then look at which fields of the record changed.
meta::ValuePtr dateOf(const QDateTime &when)
{
    return std::make_shared<const meta::DateValue>(
        std::make_shared<const google::protobuf::Timestamp>(meta::dateTimeToTimestamp(when)));
}

// An existing valuation asset; `status` "New" skips the transaction questions.
FieldSpec valuationAsset(const std::string &path, const std::string &status)
{
    // The map of parameter changes starts empty, so an entry recorded later shows up as a change.
    // Twenty years of `StandLife` counted from 2000 or from 2024 give 2020 or 2044, so neither
    // matches the stored expiry of 2040.
    return FieldSpec { .path = path,
        .dataType = "Date",
        .stored = { { "Status", text(status) }, { "ValuationAsset", std::make_shared<const meta::BooleanValue>(true) },
            { "Expiry", dateOf(QDateTime(QDate(2040, 1, 1), QTime(0, 0))) },
            { "YearCreated", dateOf(QDateTime(QDate(2000, 1, 1), QTime(0, 0))) },
            { meta::valuation::kKeyParameterChanges, std::make_shared<const meta::HashMapValue>() },
            { "AssetAge", std::make_shared<const meta::DecimalValue>() },
            { "AssetExpectedLife", std::make_shared<const meta::DecimalValue>() },
            { "AssetRemainingLife", std::make_shared<const meta::DecimalValue>() },
            { "TransactionDateWriteBack", text("") },
            { "LastTranDate", dateOf(QDateTime(QDate(2023, 3, 1), QTime(0, 0))) },
            { "StandLife", std::make_shared<const meta::NumberValue>(20.0) },
            { "TypeID", hierarchyOf(keyOf(miravolt_api::ObjectType_AssetType, 3)) } } };
}

// Holds the page, the fake clock and the version gate that both tests need. Members are destroyed
// in reverse order, so the page and its child widgets go first, while the fake clock is still
// installed.
class FieldMenuDialogsGuiTest : public ::testing::Test {
protected:
    FieldMenuDialogsGuiTest()
    {
        page.resize(640, 480);
        navigator = new widgets::Navigator(&page);
        // The page has no layout, so the navigator must be given its size by hand.
        navigator->resize(640, 480);
        base = new QLabel("Asset 3");
        navigator->push(base);
        // `button` accepts only visible widgets, and a child is not visible until its window is
        // shown.
        page.show();
        processPendingEvents();
    }

    // `findChildren` matches the object name, not the text on the button, so this works for
    // buttons named after their caption. Hidden ones are passed over, and the result is null when
    // none is left.
    QAbstractButton *button(const QString &caption)
    {
        for (QAbstractButton *b : navigator->findChildren<QAbstractButton *>(caption))
            if (b->isVisible())
                return b;
        return nullptr;
    }

    testing_support::FakeClock clock { QDateTime(QDate(2024, 5, 10), QTime(9, 0)) };
    meta::ScopedClock installedClock { clock };
    // A 4.3.4 server: the standard life is read from the record's own field.
    meta::ApiVersionGate previousGate = meta::setApiVersionGate([](std::string_view version) {
        // The view need not end in a null character, so its size is passed along. The gate lets
        // "4.3.4" through and refuses "4.3.5".
        return QVersionNumber::fromString(QString::fromUtf8(version.data(), qsizetype(version.size())))
            <= QVersionNumber(4, 3, 4);
    });
    // The gate is global, so the one found at construction is put back for later tests.
    ~FieldMenuDialogsGuiTest() override { meta::setApiVersionGate(std::move(previousGate)); }
    QWidget page;
    widgets::Navigator *navigator;
    QLabel *base;
};

TEST_F(FieldMenuDialogsGuiTest, NowOnTheDateCreatedAsksAboutTheExpiryInTheConfirmationDialog)
{
    commands::installFieldMenuDialogs();
    OpenField field(valuationAsset("YearCreated", "New"));
    // A destructor does the reset, so the dialogs are uninstalled even when an `ASSERT` leaves the
    // test early.
    struct Reset {
        ~Reset() { commands::FieldCommandDependencies::install({}); }
    } reset;
    ASSERT_TRUE(commands::newSetNowTimestampFieldCommand().run(base, field.state).isSuccess());
    processPendingEvents();
    // The fake clock stands still by itself, so anything timed by it goes on only after this step
    // and the event pass that follows.
    clock.advance(std::chrono::seconds(1));
    processPendingEvents();
    testing_support::saveScreenshot(&page, "field_menu_now_year_created");
    ASSERT_TRUE(button("Yes")) << "the question is shown";
    QTest::mouseClick(button("Yes"), Qt::LeftButton);
    processPendingEvents();
    clock.advance(std::chrono::seconds(1));
    processPendingEvents();
    EXPECT_EQ(field.changeOf("YearCreated"), meta::ChangeType::value);
    EXPECT_EQ(field.changeOf("Expiry"), meta::ChangeType::value) << "Yes moves the expiry by the standard life";
}

// The status is "Existing" because "New" would skip the question this test is about.
TEST_F(FieldMenuDialogsGuiTest, ClearOfTheExpiryAsksForTheTransactionsDate)
{
    std::vector<widgets::TransactionDateDialogArgs> asked;
    widgets::FeatureDialogFactories factories;
    // Keeps a copy of the arguments so the test can call `onDate` later, and shows a plain label
    // as the dialog. It refers to the local `asked`, so it must not stay installed beyond this
    // test.
    factories.transactionDate = [&asked](const widgets::TransactionDateDialogArgs &args) -> QWidget * {
        asked.push_back(args);
        return new QLabel(args.title + ": " + args.message);
    };
    const widgets::FeatureDialogFactories previous = widgets::setFeatureDialogFactories(factories);
    commands::installFieldMenuDialogs();
    OpenField field(valuationAsset("Expiry", "Existing"));
    ASSERT_TRUE(commands::newClearFieldCommand().run(base, field.state).isSuccess());
    processPendingEvents();
    testing_support::saveScreenshot(&page, "field_menu_clear_expiry");
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_EQ(asked[0].title, "Date For Type Transaction");
    // The label cannot answer or close itself, so the test does both: it hands over the date, then
    // pops the label off the navigator.
    asked[0].onDate(QDateTime(QDate(2024, 6, 15), QTime(0, 0)));
    navigator->pop();
    processPendingEvents();
    clock.advance(std::chrono::seconds(1));
    processPendingEvents();
    EXPECT_EQ(field.changeOf(meta::valuation::kKeyParameterChanges), meta::ChangeType::value)
        << "the picked date is recorded";
    widgets::setFeatureDialogFactories(previous);
    commands::FieldCommandDependencies::install({});
}

} // namespace
