// The application log and the troubleshooting page in the running client against the fixture
// server: the drawer's Administration entry "Logging" opens "Application Log" listing the
// run's log; a call the fixture fails, logged while the page is open, comes in as an
// error row at the top; the troubleshooting route shows the fixture's two hosts.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "drawer_tools.h"

#include "admin/link_template_service.h"
#include "admin/log_file_model.h"
#include "admin/log_file_page.h"
#include "admin/log_file_rules.h"
#include "admin/troubleshooting_page.h"
#include "meta/log/logging_client.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/custom_hyperlink.pb.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace end_to_end_testing;

TEST_F(ClientEndToEnd, LoggingListsTheSignInAndAFailedCallAndTroubleshootingShowsTheHosts)
{
    startClient();
    signInToHome();

    shell::ContextMenuRow *entry = administrationRow(root(), QStringLiteral("Logging"));
    ASSERT_TRUE(entry);
    shell::Routes::clearTabGuard();
    click(entry);

    auto *page = shown<admin::LogFilePage>(root(), QStringLiteral("LogFilePage"));
    ASSERT_TRUE(page) << "the drawer entry opens the log page, not a stand-in";
    EXPECT_TRUE(labelWith(page, QStringLiteral("Application Log")));
    EXPECT_EQ(static_cast<std::size_t>(page->model()->rowCount()), meta::loggingClient().size())
        << "every entry of the run's log";
    const int before = page->model()->rowCount();
    screenshot(QStringLiteral("log_file_after_sign_in"));

    // The fixture fails the next call; its failure is logged as the client logs a result.
    server->control("POST", QStringLiteral("faults"),
                    QJsonObject{{"method", "CustomHyperlinkService/GetHyperlinks"}, {"kind", "status"}, {"code", 14},
                                {"message", "the link service is down"}});
    const auto failed = testing_support::runTask(admin::linkTemplateService().getHyperlinks());
    ASSERT_TRUE(failed.error());
    meta::debugLog()(failed);
    ASSERT_TRUE(waitUntil([&] { return page->model()->rowCount() == before + 1; }));
    const admin::LogFileRow top = page->model()->row(0);
    EXPECT_TRUE(top.title.contains("the link service is down")) << top.title.toStdString();
    EXPECT_TRUE(top.subtitle.startsWith("E | ")) << top.subtitle.toStdString();
    EXPECT_TRUE(top.subtitle.endsWith("ServiceStatus.unavailable")) << top.subtitle.toStdString();
    screenshot(QStringLiteral("log_file_failed_call"));

    shell::Routes::clearTabGuard();
    shell::runDetached(shell::Routes::showTroubleShooting(page));
    auto *troubleShooting = shown<admin::TroubleShootingPage>(root(), QStringLiteral("TroubleShootingPage"));
    ASSERT_TRUE(troubleShooting);
    const auto rows = troubleShooting->shownRows();
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[6].first, "Auth Host");
    EXPECT_FALSE(rows[6].second.isEmpty());
    EXPECT_EQ(rows[7].first, "Services Host");
    EXPECT_FALSE(rows[7].second.isEmpty());
    screenshot(QStringLiteral("troubleshooting"));
}

} // namespace
