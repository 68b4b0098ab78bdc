// The reports in the running client against the fixture server: an asset's "Reports" in its task
// drawer offers the reports of assets.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"

#include "meta/keys/object_key.h"
#include "shell/models/routes.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace completion_end_to_end {

using namespace end_to_end_testing;

class CompletionEndToEnd : public ClientEndToEnd {
protected:
    // Opens the object's page as a link does and answers it once its drawer offers `task`.
    QAbstractButton *openWithTask(miravolt_api::ObjectType type, int id, const QString &title, const QString &task)
    {
        shell::Routes::clearTabGuard();
        const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(type, {.id = id}));
        static_cast<void>(shell::Routes::showObject(shown(root(), QStringLiteral("findToolHeaderView")), title, key));
        EXPECT_TRUE(waitUntil([&] { return desktopTabTitles().contains(title); })) << desktopTabTitles().join(", ").toStdString();
        QWidget *page = shown(root(), QStringLiteral("objectPage"));
        if (!page)
            return nullptr;
        QAbstractButton *tile = nullptr;
        waitUntil([&] {
            QWidget *drawer = shown(page, QStringLiteral("recordTaskDrawer"));
            return drawer && (tile = buttonWith(drawer, task)) != nullptr;
        });
        if (!tile) {
            QStringList offered;
            if (QWidget *drawer = shown(page, QStringLiteral("recordTaskDrawer")))
                for (QAbstractButton *button : drawer->findChildren<QAbstractButton *>())
                    offered << button->text();
            ADD_FAILURE() << "the drawer offers: " << offered.join(", ").toStdString();
            screenshot(QStringLiteral("drawer_without_") + task);
        }
        return tile;
    }
};

TEST_F(CompletionEndToEnd, AnAssetsReportsOfferTheReportsOfAssets)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    QAbstractButton *tile = openWithTask(miravolt_api::ObjectType_Asset, 3, QStringLiteral("Inlet Pump 1"), QStringLiteral("Reports"));
    ASSERT_TRUE(tile) << "the drawer offers Reports";
    click(tile);
    ASSERT_TRUE(waitUntil([&] { return textShown(QStringLiteral("Select a report")); })) << topTexts().toStdString();
    EXPECT_TRUE(waitUntil([&] { return textShown(QStringLiteral("Asset register")) && textShown(QStringLiteral("Asset condition summary")); }))
        << topTexts().toStdString();
    screenshot(QStringLiteral("reports_selector"));
    const QJsonArray asked = server->journal(QStringLiteral("ReportService/GetReportsByObjectType"));
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.last().toObject()["request"].toObject()["ObjectType"].toString(), QStringLiteral("ObjectType_Asset"));
    dismissDialogs();
}

} // namespace completion_end_to_end
