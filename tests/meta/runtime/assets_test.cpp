/*
 * Reads assets through the coroutine getAsset and the direct readAsset, and checks that a missing
 * path is both printed to the console and thrown as AssetNotFound.
 */
#include "meta/runtime/assets.h"

#include "meta/log/console.h"
#include "support/run_task.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

TEST(Assets, PresentAssetIsRead)
{
    const QByteArray bytes = testing_support::runTask(meta::getAsset(QStringLiteral("version.json")));
    const QJsonObject version = QJsonDocument::fromJson(bytes).object();
    // Only the presence of the keys is checked, so the values may change with each build.
    for (const char *key : {"branch", "commitId", "version", "name", "buildVersion"})
        EXPECT_TRUE(version.contains(QLatin1String(key))) << key;
    EXPECT_TRUE(QJsonDocument::fromJson(meta::readAsset(QStringLiteral("appinfo.json"))).object().contains(
        QStringLiteral("marketingVersion")));
}

TEST(Assets, MissingAssetPrintsAndFailsWithItsPath)
{
    // The capture must start before the call to catch its output.
    meta::ConsoleCapture console;
    try {
        testing_support::runTask(meta::getAsset(QStringLiteral("certs/none.pem")));
        FAIL() << "no failure";
    } catch (const meta::AssetNotFound &e) {
        EXPECT_STREQ(e.what(), "path not found: certs/none.pem");
    }
    EXPECT_EQ(console.text(), "certs/none.pem not found\n");
}
