// The object page's own form tabs in the running client against the fixture server: the
// asset's "Inspections" tab shows the inspection's object-type icon, a completed action's
// "Completion Details" tab the completed-action picture.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"

#include "icons/font_awesome_icon.h"
#include "icons/miravolt_icon.h"
#include "icons/miravolt_icon_for_object_type.h"
#include "meta/keys/object_key.h"
#include "shell/models/routes.h"

#include <gtest/gtest.h>

namespace tab_icons_end_to_end {

using namespace end_to_end_testing;

// The shown icon of type T that a tab of that title carries (the icon shows the title as its tooltip).
template <typename T>
T *tabIconOf(QWidget *root, const QString &title)
{
    T *found = nullptr;
    waitUntil([&] {
        for (T *icon : root->findChildren<T *>())
            if (icon->toolTip() == title && icon->isVisible())
                found = icon;
        return found != nullptr;
    });
    return found;
}

TEST_F(ClientEndToEnd, FormTabsDrawTheInspectionAndTheCompletedActionPictures)
{
    startClient();
    signInToHome();
    openAssetList();
    ASSERT_TRUE(openRow(QStringLiteral("Inlet Pump 1")));

    auto *inspections = tabIconOf<icons::MiravoltIconForObjectType>(root(), QStringLiteral("Inspections"));
    ASSERT_TRUE(inspections) << "no object-type icon on the Inspections tab";
    EXPECT_EQ(inspections->objectType(), miravolt_api::ObjectType_AssetInspection);
    const icons::MiravoltIconElement element = inspections->element();
    EXPECT_EQ(element.kind, icons::MiravoltIconElement::Kind::Picture);
    EXPECT_EQ(element.assetPath, QStringLiteral("images/icons/inspection.png"));
    // The type alone: the ambient icon size, inside the inset 5, 5, 5, 0.
    EXPECT_EQ(element.size, 20);
    EXPECT_EQ(inspections->size(), QSize(25, 30));
    // The opaque pixels of the picture are what the tab shows.
    QImage drawn(inspections->size(), QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    inspections->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    const QImage picture =
        icons::decodedPicture(element.assetPath, QSize(20, 20)).toImage().convertToFormat(QImage::Format_ARGB32);
    int opaque = 0, same = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            if (qAlpha(picture.pixel(x, y)) == 255) {
                ++opaque;
                same += drawn.pixel(x, y + 5) == picture.pixel(x, y);
            }
        }
    }
    EXPECT_GT(opaque, 0);
    EXPECT_EQ(same, opaque);
    screenshot(QStringLiteral("asset_page_inspections_tab_icon"));
    testing_support::saveScreenshot(inspections->parentWidget(), QStringLiteral("end_to_end_inspections_tab_header"));

    // A completed action: its "Completion Details" tab.
    shell::Routes::clearTabGuard();
    const meta::RecordKey action(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = 3}));
    static_cast<void>(shell::Routes::showObject(shown(root(), QStringLiteral("findToolHeaderView")),
                                                QStringLiteral("Vibration check"), action));
    auto *completed = tabIconOf<icons::MiravoltIcon>(root(), QStringLiteral("Completion Details"));
    ASSERT_TRUE(completed) << "no picture on the Completion Details tab; tabs: "
                           << desktopTabTitles().join(", ").toStdString();
    EXPECT_EQ(completed->image(), icons::images::actionCompleted);
    EXPECT_FALSE(completed->iconSize());
    EXPECT_EQ(completed->side(), 20);
    EXPECT_EQ(completed->size(), QSize(20, 20));
    screenshot(QStringLiteral("completed_action_completion_details_tab_icon"));
    // No icon picker opened: the client never built the Font Awesome icon map.
    EXPECT_EQ(icons::fontAwesomeIconsBuildCount(), 0);
}

} // namespace tab_icons_end_to_end
