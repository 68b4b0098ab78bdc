// The lifecycle of an asset in the running client against the fixture server: the valuation
// asset's page offers "Split", "Replace" and "Retire" in its task drawer; each dialog sends its
// call, and what the server answers opens or is forgotten.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"

#include "actions/asset_lifecycle_dialogs.h"
#include "meta/keys/object_key.h"
#include "pages/object_page.h"
#include "shell/models/routes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

using namespace end_to_end_testing;

// The tests share one path: tapOnValuationAsset leaves a dialog open, dialog() finds its view,
// dialogButton() confirms it, and the journal and assetPageShown() tell what came of it. The
// helpers rely on a started and signed-in client.
class AssetLifecycleEndToEnd : public ClientEndToEnd {
protected:
    // The page of Inlet Pump 2 (the valuation asset) with the drawer's tile `caption` tapped.
    void tapOnValuationAsset(const QString &caption)
    {
        // An ASSERT that fails in here only leaves this helper, so the tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        startClient();
        signInToHome();
        openAssetList();
        page = openRow(QStringLiteral("Inlet Pump 2"));
        ASSERT_TRUE(page);
        QWidget *drawer = shown(page, QStringLiteral("recordTaskDrawer"));
        ASSERT_TRUE(drawer);
        QAbstractButton *tile = nullptr;
        // Finding the tile is not enough: it must also be enabled, or the click below would do
        // nothing.
        ASSERT_TRUE(waitUntil([&] { return (tile = buttonWith(drawer, caption)) != nullptr && tile->isEnabled(); }))
            << "the drawer offers " << caption.toStdString();
        // Emptied after the page has loaded and just before the tap, so that the calls the tests
        // count and index come from the dialog and not from opening the page.
        server->control("DELETE", QStringLiteral("journal"));
        shell::Routes::clearTabGuard();
        click(tile);
    }

    // Waits for a visible widget of type D anywhere under the root. It answers null when none
    // shows in time, so callers assert on the result before using it.
    template <typename D>
    D *dialog()
    {
        D *found = nullptr;
        waitUntil([&] {
            for (D *at : root()->findChildren<D *>())
                if (at->isVisible())
                    found = at;
            return found != nullptr;
        });
        return found;
    }

    // The button `text` of the dialog around `body`.
    static QAbstractButton *dialogButton(QWidget *body, const QString &text)
    {
        // The search is limited to the dialog because the drawer's tile has the same caption:
        // looking for "Split" from the root could find the tile instead. The climb starts at the
        // body itself, as the body may be the dialog, and ends in null when no ancestor has one of
        // the three names.
        QWidget *at = body;
        static const QStringList names{QStringLiteral("splitAssetDialog"), QStringLiteral("replaceAssetDialog"),
                                       QStringLiteral("retireAssetDialog")};
        while (at && !names.contains(at->objectName()))
            at = at->parentWidget();
        return at ? buttonWith(at, text) : nullptr;
    }

    // Compares the visible object pages by their key string, so id 100 looks for "Asset(100)". It
    // looks once without waiting; callers poll it through waitUntil.
    bool assetPageShown(int id)
    {
        const std::string key = "Asset(" + std::to_string(id) + ")";
        for (auto *object : root()->findChildren<pages::ObjectPage *>())
            if (object->isVisible() && meta::objectKeyString(object->arguments().recordKey.objectKey()) == key)
                return true;
        return false;
    }

    // Set by tapOnValuationAsset or by the test itself, and null until then. The widget belongs to
    // the client's widget tree, not to the fixture.
    QWidget *page = nullptr;
};

// The asset measures 100.00 and 30 is typed for the current asset, so the request must carry 30
// for it and the remaining 70 for the new one.
TEST_F(AssetLifecycleEndToEnd, SplitSendsTheBalanceTypedJustBeforeAndOpensTheNewAsset)
{
    ASSERT_NO_FATAL_FAILURE(tapOnValuationAsset(QStringLiteral("Split")));
    auto *view = dialog<actions::SplitAssetView>();
    ASSERT_TRUE(view) << topTexts().toStdString();
    EXPECT_EQ(view->currentMeasurement()->text(), "100.00");
    waitUntil([&] { return view->unitCaption() == QLatin1String("m"); });
    typeInto(view->currentAssetField(), QStringLiteral("30"));
    screenshot(QStringLiteral("split_asset"));
    // Clicked straight after the typing with no wait between, so the request shows whether the
    // last keystrokes reach it.
    click(dialogButton(view, QStringLiteral("Split")));

    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("AssetService/SplitAsset")).isEmpty(); }));
    const QJsonArray calls = server->journal(QStringLiteral("AssetService/SplitAsset"));
    // Exactly one call: a second one for the same click would split the asset twice.
    ASSERT_EQ(calls.size(), 1);
    const QJsonObject request = calls[0].toObject()["request"].toObject();
    EXPECT_EQ(request["NewMeasurementForCurrentAsset"].toDouble(), 30) << QJsonDocument(request).toJson().toStdString();
    EXPECT_EQ(request["NewMeasurementForNewAsset"].toDouble(), 70);
    EXPECT_EQ(request["AssetObjectKey"].toObject()["int32Value"].toInt(), 4);
    // 100 is the id under which the new asset is expected, while 4 above is the asset that was
    // split.
    EXPECT_TRUE(waitUntil([&] { return assetPageShown(100); })) << "the new asset's page opens: "
                                                                 << desktopTabTitles().join(", ").toStdString();
    screenshot(QStringLiteral("split_asset_opened"));
}

// The replacing asset is an existing one, id 3, so the page expected at the end is that asset's
// and not a newly made one's.
TEST_F(AssetLifecycleEndToEnd, ReplaceByAnotherAssetSendsItAndOpensIt)
{
    ASSERT_NO_FATAL_FAILURE(tapOnValuationAsset(QStringLiteral("Replace")));
    auto *view = dialog<actions::ReplaceAssetView>();
    ASSERT_TRUE(view) << topTexts().toStdString();
    // The list of types gets its combo box only after a while; the choice of another asset is made
    // once it is there.
    ASSERT_TRUE(waitUntil([&] { return view->typesList()->comboBox() != nullptr; }));
    view->newAssetChoice()->click();
    // The wait is on the command the view will send, not on a caption, so the replacing asset is
    // in place before the cost is typed and the dialog confirmed.
    ASSERT_TRUE(waitUntil([&] { return view->state().command().updatedassetobjectkey().int32value() == 3; }));
    typeInto(view->cost(), QStringLiteral("2500"));
    screenshot(QStringLiteral("replace_asset"));
    click(dialogButton(view, QStringLiteral("Replace")));

    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("AssetService/ReplaceAsset")).isEmpty(); }));
    const QJsonObject request =
        server->journal(QStringLiteral("AssetService/ReplaceAsset"))[0].toObject()["request"].toObject();
    EXPECT_EQ(request["UpdatedAssetObjectKey"].toObject()["int32Value"].toInt(), 3)
        << QJsonDocument(request).toJson().toStdString();
    EXPECT_EQ(request["Cost"].toDouble(), 2500);
    // No proceeds were typed, so the key must be missing altogether; a zero would fail here.
    EXPECT_FALSE(request.contains("Proceeds"));
    EXPECT_TRUE(waitUntil([&] { return assetPageShown(3); })) << "the replacing asset's page opens: "
                                                               << desktopTabTitles().join(", ").toStdString();
}

// Two calls are expected in turn: the retirement itself with the typed reason, then the removal
// from the recent items.
TEST_F(AssetLifecycleEndToEnd, RetireSendsTheRetirementAndForgetsTheAsset)
{
    ASSERT_NO_FATAL_FAILURE(tapOnValuationAsset(QStringLiteral("Retire")));
    auto *view = dialog<actions::RetireAssetDialog>();
    ASSERT_TRUE(view) << topTexts().toStdString();
    typeInto(view->reason(), QStringLiteral("Worn out"));
    screenshot(QStringLiteral("retire_asset"));
    click(dialogButton(view, QStringLiteral("Retire")));

    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("AssetService/RetireAsset")).isEmpty(); }));
    const QJsonObject request =
        server->journal(QStringLiteral("AssetService/RetireAsset"))[0].toObject()["request"].toObject();
    EXPECT_EQ(request["AssetID"].toInt(), 4);
    EXPECT_EQ(request["RetirementReason"].toString(), "Worn out");
    // This call follows the retirement on its own, without another click, so it gets a wait of its
    // own.
    EXPECT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("ProfileService/RemoveHistoryItems")).isEmpty(); }))
        << "the asset leaves the recent items";
}

// Goes to the page without tapOnValuationAsset, since no tile is tapped here and no dialog is
// needed.
TEST_F(AssetLifecycleEndToEnd, AnAssetOutsideTheValuationOffersRetireAlone)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    ASSERT_NO_FATAL_FAILURE(openAssetList());
    page = openRow(QStringLiteral("Inlet Pump 1"));
    ASSERT_TRUE(page);
    QWidget *drawer = shown(page, QStringLiteral("recordTaskDrawer"));
    ASSERT_TRUE(drawer);
    // "Retire" is awaited first because the two checks below are for absence: on a drawer that has
    // not filled yet they would pass without proving anything.
    ASSERT_TRUE(waitUntil([&] { return buttonWith(drawer, QStringLiteral("Retire")) != nullptr; }));
    EXPECT_FALSE(buttonWith(drawer, QStringLiteral("Split")));
    EXPECT_FALSE(buttonWith(drawer, QStringLiteral("Replace")));
}

} // namespace
