// The explanation dialog of a refused permission and the desktop's barcode scanning page, on
// screen over a scripted permission service.

#include "widgets/device/device_permissions.h"
#include "widgets/navigation/navigator.h"

#include "support/run_task.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using platform::PermissionKind;
using platform::PermissionStatus;

// Finds the first visible button with exactly this text at any depth. Returning null when there is
// none lets waitFor poll until a page or dialog has appeared.
QAbstractButton *buttonWithText(QWidget *root, const QString &text)
{
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>())
        if (button->isVisible() && button->text() == text)
            return button;
    return nullptr;
}

// Matches part of a label, so one sentence of a longer message is enough.
bool showsText(QWidget *root, const QString &text)
{
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisible() && label->text().contains(text))
            return true;
    return false;
}

// Gives each test a shown window with a navigator holding one blank page, on which dialogs and
// pages can open.
class DevicePromptsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(700, 500);
        // Owned by the window as its child, so it needs no cleanup of its own.
        navigator = new widgets::Navigator(&window);
        navigator->resize(window.size());
        navigator->push(new QWidget);
        // The lookups above require isVisible(), which is true only once the enclosing window is
        // shown.
        window.show();
        widgets::setLocationPermissionIgnored(false);
    }
    void TearDown() override
    {
        platform::PermissionService::install(previous);
        widgets::setLocationPermissionIgnored(false);
    }
    QWidget window;
    widgets::Navigator *navigator = nullptr;
    // The initializer runs before SetUp: it swaps in an empty service and keeps the earlier one
    // for TearDown.
    platform::PermissionService previous = platform::PermissionService::install({});
};

TEST_F(DevicePromptsTest, ARefusedLocationIsExplainedAndLaterIgnoresIt)
{
    int opened = 0;
    // No request handler is set, since a permanently denied location is explained without being
    // requested.
    platform::PermissionService service;
    service.status = [](PermissionKind) -> QCoro::Task<std::optional<PermissionStatus>> {
        co_return PermissionStatus::permanentlyDenied;
    };
    service.openSettings = [&] { ++opened; };
    platform::PermissionService::install(service);

    // The order matters: "Later" sets the ignored flag, after which no explanation would appear
    // for a second round.
    for (const QString &answer : {QStringLiteral("Open Settings"), QStringLiteral("Later")}) {
        // Started without blocking, because the task finishes only after the click made further
        // down.
        auto asked = testing_support::startTask(widgets::tryRequestPermission(navigator, PermissionKind::location));
        testing_support::waitFor([&] { return buttonWithText(&window, answer) != nullptr; });
        EXPECT_TRUE(showsText(&window, QStringLiteral("Maps use your Location to position the map.")));
        EXPECT_TRUE(buttonWithText(&window, QStringLiteral("Open Settings")));
        EXPECT_TRUE(buttonWithText(&window, QStringLiteral("Later")));
        if (answer == QStringLiteral("Later"))
            testing_support::saveScreenshot(&window, QStringLiteral("permission_explanation"));
        buttonWithText(&window, answer)->click();
        testing_support::waitFor([&] { return asked.isDone(); });
        // Both answers leave the permission refused; only "Open Settings" also calls the service,
        // hence the single opening counted below.
        EXPECT_FALSE(asked.value());
    }
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(widgets::locationPermissionIgnored());
}

TEST_F(DevicePromptsTest, TheScanningPageAnswersTheTypedLineOrTheEmptyTextOnCancel)
{
    widgets::installBarcodeScannerPage();
    auto scanned = testing_support::startTask(widgets::scanBarcode(navigator));
    // The page opens asynchronously, so the input must exist before it is fetched and typed into.
    testing_support::waitFor([&] { return window.findChild<QLineEdit *>(QStringLiteral("barcodeInput")) != nullptr; });
    auto *line = window.findChild<QLineEdit *>(QStringLiteral("barcodeInput"));
    testing_support::saveScreenshot(&window, QStringLiteral("barcode_scan_page"));
    QTest::keyClicks(line, QStringLiteral("12345"));
    // Return submits the typed line and completes the scan.
    QTest::keyClick(line, Qt::Key_Return);
    testing_support::waitFor([&] { return scanned.isDone(); });
    EXPECT_EQ(scanned.value(), std::optional<QString>(QStringLiteral("12345")));

    auto cancelled = testing_support::startTask(widgets::scanBarcode(navigator));
    testing_support::waitFor([&] { return buttonWithText(&window, QStringLiteral("Cancel")) != nullptr; });
    buttonWithText(&window, QStringLiteral("Cancel"))->click();
    testing_support::waitFor([&] { return cancelled.isDone(); });
    // The optional must hold a value: cancelling gives an empty text, not an empty optional. Qt
    // treats a null QString and "" as equal, so either would match.
    EXPECT_EQ(cancelled.value(), std::optional<QString>(QString()));
}

} // namespace
