// The dashboard's read-from-user-interface bar: its count and loading text over readings the
// test answers, the query of the assets it opens, and on screen against the fixture server's
// extension service (the demo user's three assets, a failed reading, the refresh button).
#include "admin/read_from_user_interface.h"

#include "query/context_query.h"
#include "meta/results/err.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "widgets/buttons/icon_button.h"
#include "support/screenshot.h"

#include "../lists/wait_until.h"
#include "../shell/recording_presenter.h"

#include "miravolt_software/api_v4/view.pb.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace read_from_user_interface_gui_test {

using admin::ReadFromUserInterfaceState;
using lists_testing::waitUntil;
using Ids = std::vector<std::int32_t>;

// A reading that ends when the test answers it.
struct ScriptedReading {
    // Its objectNameChanged signal wakes the waiting reader. Qt emits that signal on a change of
    // name, so a reading can be answered once: setting "answered" a second time would wake nobody.
    QObject trigger;
    std::optional<meta::Result<Ids>> answer;
    void answerWith(meta::Result<Ids> result)
    {
        // Stored before the name changes, because the signal may resume the reader inside
        // setObjectName and the reader then takes the answer at once.
        answer = std::move(result);
        trigger.setObjectName(QStringLiteral("answered"));
    }
};
struct ScriptedReadings {
    std::vector<std::shared_ptr<ScriptedReading>> pending;
    ReadFromUserInterfaceState::Reader reader()
    {
        // The lambda keeps a pointer to this object, so the readings must outlive the state that
        // holds the reader. The tests declare them first for that reason.
        return [this]() -> QCoro::Task<meta::Result<Ids>> {
            auto reading = std::make_shared<ScriptedReading>();
            // Shared with the coroutine: the test answers through pending, in the order the
            // readings began, while the coroutine's own pointer keeps the trigger alive during its
            // wait.
            pending.push_back(reading);
            // An answer already given has sent its signal, so waiting for it then would not end.
            if (!reading->answer)
                co_await qCoro(&reading->trigger, &QObject::objectNameChanged);
            meta::Result<Ids> result = *reading->answer;
            co_return result;
        };
    }
};

TEST(ReadFromUserInterfaceTest, TheCountFollowsTheReadingsAndAFailureLeavesNoAsset)
{
    ScriptedReadings readings;
    ReadFromUserInterfaceState state(readings.reader());
    EXPECT_EQ(state.countText(), "  0 Assets");
    EXPECT_TRUE(state.countGreyed());

    // The task runs up to its first wait as soon as it is called, so the loading text shows and
    // pending already holds the reading before runTask is used.
    QCoro::Task<void> first = state.read();
    EXPECT_EQ(state.countText(), "  Loading..");
    readings.pending.at(0)->answerWith(meta::Result<Ids>::success({3, 4, 5}));
    testing_support::runTask(std::move(first));
    EXPECT_EQ(state.countText(), "  3 Assets");
    EXPECT_FALSE(state.countGreyed());

    // Two readings that overlap flip the flag each: the text shows only while one runs alone.
    QCoro::Task<void> second = state.read();
    QCoro::Task<void> third = state.read();
    // From rest the second reading turns the flag on and the third turns it off again, so the old
    // count of 3 is back although both still wait. When the second ends the flag goes on, and when
    // the third ends it goes off.
    EXPECT_EQ(state.countText(), "  3 Assets");
    readings.pending.at(1)->answerWith(
        meta::Result<Ids>(std::make_shared<const meta::Err>(meta::ErrStatusCode::unhandled, "down")));
    testing_support::runTask(std::move(second));
    EXPECT_EQ(state.countText(), "  Loading..");
    EXPECT_TRUE(state.ids().empty()) << "a failed reading leaves no asset";
    readings.pending.at(2)->answerWith(meta::Result<Ids>::success({}));
    testing_support::runTask(std::move(third));
    EXPECT_EQ(state.countText(), "  0 Assets");
    EXPECT_TRUE(state.countGreyed());
    EXPECT_FALSE(state.assetQuery()) << "nothing to open";
}

TEST(ReadFromUserInterfaceTest, TheAssetsOpenAsAnyOfTheirIdsWithoutTheDefaultCriteria)
{
    ScriptedReadings readings;
    ReadFromUserInterfaceState state(readings.reader());
    QCoro::Task<void> reading = state.read();
    readings.pending.at(0)->answerWith(meta::Result<Ids>::success({3, 4, 5}));
    testing_support::runTask(std::move(reading));
    const std::optional<query::ContextQuery> query = state.assetQuery();
    ASSERT_TRUE(query);
    EXPECT_EQ(query->context(), "Assets");
    EXPECT_TRUE(query->withoutDefaultCriteria());
    EXPECT_EQ(query->valueKey(), "Assets");
    ASSERT_EQ(query->criteria().items_size(), 1);
    // One criterion holds the three ids as a list, so an asset matches by having one of them.
    EXPECT_FALSE(query->criteria().and_());
    const miravolt_api::FieldCriterionList &fields = query->criteria().items(0).fields();
    ASSERT_EQ(fields.items_size(), 1);
    EXPECT_EQ(fields.items(0).fieldname(), "v_Assets.AssetID");
    EXPECT_EQ(fields.items(0).compareoperator(), miravolt_api::CompareOperator_ContainsAnyOf);
    EXPECT_EQ(Ids(fields.items(0).value().intlistvalue().items().begin(), fields.items(0).value().intlistvalue().items().end()),
              (Ids{3, 4, 5}));
}

class ReadFromUserInterfaceGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server is shared between tests and the session member is constructed before this
        // runs. Emptying the journal here lets the tests count their own calls from zero.
        server.reset();
        server.control("DELETE", QStringLiteral("journal"));
    }
    QJsonArray readings() { return server.journal(QStringLiteral("ExtensionService/ReadFromUserInterface")); }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    testing_support::FixtureSession session{server};
    // Not handed to the bar: the requests it makes arrive here once this object exists.
    shell_testing::RecordingPresenter presenter;
};

TEST_F(ReadFromUserInterfaceGuiTest, ShowsTheDemoUsersThreeAssetsOpensThemAndReadsAgainOnRefresh)
{
    // Reads by itself after it is made; the test does not start the first reading.
    admin::ReadFromUserInterface bar;
    bar.resize(400, 40);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    ASSERT_TRUE(waitUntil([&] { return bar.button()->text() == QStringLiteral("  3 Assets"); })) << bar.button()->text().toStdString();
    EXPECT_EQ(bar.refreshButton()->toolTip(), "Read From User Interface");
    testing_support::saveScreenshot(&bar, QStringLiteral("read_from_user_interface"));

    QTest::mouseClick(bar.button(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !presenter.requests.empty(); }));
    EXPECT_EQ(presenter.requests.back().name, "/list");
    EXPECT_EQ(presenter.requests.back().title, "Assets");

    QTest::mouseClick(bar.refreshButton(), Qt::LeftButton);
    // Both halves are needed. The journal can hold the second call while its answer is still on
    // the way, and loading can be false before the click has started anything.
    ASSERT_TRUE(waitUntil([&] { return readings().size() == 2 && !bar.state()->loading(); }));
    EXPECT_EQ(presenter.requests.size(), 1u) << "the refresh reads again without opening the list";
}

TEST_F(ReadFromUserInterfaceGuiTest, AFailedReadingShowsNoAssetsGreyedAndAPressOpensNothing)
{
    // Set before the bar exists, since the bar's first reading is the one that has to fail.
    server.injectFault({{"method", "ExtensionService/ReadFromUserInterface"}, {"kind", "status"}, {"code", 14}});
    admin::ReadFromUserInterface bar;
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // Waits on the journal and not on the text, because "  0 Assets" is also the text before any
    // reading has begun.
    ASSERT_TRUE(waitUntil([&] { return readings().size() == 1 && !bar.state()->loading(); }));
    EXPECT_EQ(bar.button()->text(), "  0 Assets");
    EXPECT_TRUE(bar.state()->countGreyed());
    QTest::mouseClick(bar.button(), Qt::LeftButton);
    // Gives a request caused by the press time to arrive, so that the empty list below means
    // something.
    testing_support::processPendingEvents();
    EXPECT_TRUE(presenter.requests.empty());
}

} // namespace read_from_user_interface_gui_test
