// The progress tracker view over a real controller and model: content or status strip, the
// strip's looks, its fade on the fake clock.

#include "widgets_fixture.h"

#include "meta/runtime/progress_tracker_model.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/display/listener_widgets.h"
#include "widgets/scaffold/progress_tracker.h"
#include "widgets/scaffold/progress_tracker_rules.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

using meta::ProgressStatus;
using testing_support::processPendingEvents;

// Replaces the process-wide test for a reachable host for as long as the object lives. The
// constructor keeps what the setter returns and the destructor puts it back, so nested or
// successive uses must end in reverse order.
class ScopedHostConnected {
public:
    explicit ScopedHostConnected(bool connected)
        : m_previous(meta::setApiHostConnectedTest([connected] { return connected; }))
    {
    }
    ~ScopedHostConnected() { meta::setApiHostConnectedTest(std::move(m_previous)); }

private:
    meta::ApiHostConnectedTest m_previous;
};

// The order of the members matters. Clock and host test are in place before the controller and
// model exist, the model is built on the controller, and the page comes last so that it is
// destroyed first, taking along the tracker that points to the model.
struct TrackerFixture {
    explicit TrackerFixture(bool hostConnected = true) : host(hostConnected) {}

    // Call it once per fixture: it puts a layout on the page, and a widget can have only one. The
    // page owns the tracker.
    widgets::ProgressTracker *make(widgets::ProgressTrackerOptions options = {})
    {
        auto *tracker = new widgets::ProgressTracker(
            &model, [](QWidget *parent) { return new QLabel(QStringLiteral("The content"), parent); },
            std::move(options), &page);
        auto *layout = new QVBoxLayout(&page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(tracker);
        page.resize(420, 200);
        page.show();
        processPendingEvents();
        return tracker;
    }
    // Null while the content is shown, because there is no strip to search then.
    QLabel *messageLabel(widgets::ProgressTracker *tracker)
    {
        return tracker->strip() ? tracker->strip()->findChild<QLabel *>(QStringLiteral("message")) : nullptr;
    }

    testing_support::FakeClock clock;
    ScopedHostConnected host;
    meta::ProgressTrackerController controller;
    meta::ProgressTrackerModel model{controller};
    QWidget page;
};

TEST(ProgressTrackerView, ShowsTheContentWithoutItemsAndWhileAModalItemLoads)
{
    TrackerFixture f;
    widgets::ProgressTracker *tracker = f.make();
    ASSERT_NE(tracker->content(), nullptr);
    EXPECT_TRUE(tracker->content()->isVisible());
    f.controller.setResult("Record", false, false, true);
    processPendingEvents();
    EXPECT_TRUE(tracker->content()->isVisible()) << "a loading item never brings up the strip";
    // The strip does not exist at all, which is more than being hidden.
    EXPECT_EQ(tracker->strip(), nullptr);
}

TEST(ProgressTrackerView, AModalItemBringsUpAStripThatFadesInAfterTheIndicator)
{
    TrackerFixture f;
    widgets::ProgressTracker *tracker = f.make({.subtitle = QStringLiteral("Tap to retry"), .onTap = [] {}});
    f.controller.setResult("Record", false, false, false);
    f.controller.setStatus("submit", ProgressStatus::refreshing, "Processing, please wait", false);
    processPendingEvents();
    ASSERT_NE(tracker->strip(), nullptr);
    EXPECT_FALSE(tracker->content()->isVisible());
    QLabel *message = f.messageLabel(tracker);
    ASSERT_NE(message, nullptr);
    // One of the two items, "Record", is finished and "submit" is still running, hence 1/2; the
    // dots are added to the given text.
    EXPECT_EQ(message->text(), "1/2 Processing, please wait...");
    EXPECT_EQ(message->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_NE(tracker->strip()->findChild<QWidget *>(QStringLiteral("responseTimeIndicator")), nullptr);
    EXPECT_EQ(tracker->strip()->findChild<QLabel *>(QStringLiteral("subtitle")), nullptr)
        << "the owner's subtitle waits for an ambiguous failure";

    // Invisible for 250 ms after it is built, then 500 ms to full opacity.
    f.clock.advance(249ms);
    EXPECT_EQ(tracker->strip()->opacity(), 0.0);
    // This step ends the wait at exactly 250 ms, so the next 250 ms are half of the 500 ms fade
    // and give about 0.5. The last step reaches 750 ms in total and full opacity.
    f.clock.advance(1ms);
    f.clock.advance(250ms);
    EXPECT_NEAR(tracker->strip()->opacity(), 0.5, 0.05);
    f.clock.advance(250ms);
    EXPECT_EQ(tracker->strip()->opacity(), 1.0);
    testing_support::saveScreenshot(&f.page, "progress_tracker_processing");

    // A new text keeps the strip and its fade.
    widgets::FadeInAnimation *strip = tracker->strip();
    f.controller.setStatus("submit", ProgressStatus::success);
    processPendingEvents();
    EXPECT_EQ(tracker->strip(), strip);
    // Both items are done and the success came without a text, so only the count and the dots are
    // left.
    EXPECT_EQ(f.messageLabel(tracker)->text(), "2/2...");
    EXPECT_EQ(tracker->strip()->opacity(), 1.0);
}

TEST(ProgressTrackerView, AFailureReadsMutedOnNoBackgroundWithTheOwnersActionsOnlyWhileAmbiguous)
{
    // A fresh fixture for each state of the host; its end restores the host test before the next
    // pass.
    for (const bool connected : {true, false}) {
        TrackerFixture f(connected);
        widgets::ProgressTracker *tracker = f.make({.subtitle = QStringLiteral("Tap to retry"), .onTap = [] {}});
        f.controller.setResult("Record", true, true, false);
        f.controller.setResult("Prepare", false, false, false);
        processPendingEvents();
        QLabel *message = f.messageLabel(tracker);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->text(), connected ? "Something went wrong." : "offline");
        EXPECT_EQ(message->palette().color(QPalette::WindowText), QColor::fromRgbF(0, 0, 0, 0.45));
        EXPECT_EQ(tracker->strip()->findChild<QWidget *>(QStringLiteral("responseTimeIndicator")), nullptr);
        // Offline the cause is known, so the owner's subtitle is left out; only the failure with a
        // reachable host counts as ambiguous.
        EXPECT_EQ(tracker->strip()->findChild<QLabel *>(QStringLiteral("subtitle")) != nullptr, connected);
        if (connected) {
            // 250 ms of waiting plus 500 ms of fading, so the screenshot shows the strip at full
            // opacity.
            f.clock.advance(750ms);
            testing_support::saveScreenshot(&f.page, "progress_tracker_failed");
        }
    }
}

TEST(ProgressStripLookTest, AFailureInTheDarkThemeReadsSixtyPercentWhite)
{
    // Owner actions are offered only with a reachable host, so that is fixed first. No widget is
    // built: the look is worked out straight from the model.
    ScopedHostConnected host(true);
    meta::ProgressTrackerController controller;
    meta::ProgressTrackerModel model(controller);
    controller.setResult("Record", true, true, false);
    controller.setResult("Prepare", false, false, false);
    processPendingEvents();
    // The text passed in wins over the one derived from the state, which would read "Something
    // went wrong." for this failure. The second argument selects the dark theme.
    const widgets::ProgressStripLook dark = widgets::progressStripLook(model, true, QStringLiteral("Fixed"));
    EXPECT_TRUE(dark.showStrip);
    EXPECT_EQ(dark.text, "Fixed");
    EXPECT_EQ(dark.textColor, QColor::fromRgbF(1, 1, 1, 0.6));
    EXPECT_EQ(dark.backgroundColor.alpha(), 0);
    EXPECT_FALSE(dark.leadingIndicator);
    EXPECT_TRUE(dark.offersOwnerActions);
}

} // namespace
