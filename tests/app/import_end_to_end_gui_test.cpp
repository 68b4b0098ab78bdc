// The Import page in the running client against the fixture server: the drawer's "Tools" and
// "Import Manager" open it in place of its stand-in, "Tasks" and "Import Assets" ask the fake
// file chooser, which answers the assets CSV beside the import tests; the new job's card
// appears and ends with the rejected rows' marker, as the fixture scripts it.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "drawer_tools.h"

#include "jobs/pages/import_page.h"
#include "jobs/pages/import_tiles.h"
#include "widgets/files/file_chooser.h"

#include <QAbstractButton>
#include <QPushButton>

#include <gtest/gtest.h>

namespace import_end_to_end_gui_test {

using namespace end_to_end_testing;

class AssetsCsvChooser final : public widgets::FileChooser {
public:
    QCoro::Task<std::optional<QString>> chooseFile(QWidget *, QStringList extensions) override
    {
        asked.push_back(extensions.join(","));
        co_return QStringLiteral(MIRAVOLT_IMPORT_FILES "/assets.csv");
    }
    std::vector<QString> asked;
};

class ImportEndToEnd : public ClientEndToEnd {};

TEST_F(ImportEndToEnd, ImportAssetsFromTheImportManagerShowsTheNewJobsCardUntilItEnds)
{
    startClient();
    signInToHome();
    AssetsCsvChooser chooser;
    widgets::ScopedFileChooser scopedChooser(chooser);

    shell::ContextMenuRow *tools = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (tools = drawerRow(root(), shell::DrawerEntry::Tools)) != nullptr; }));
    click(tools);
    shell::ContextMenuRow *entry = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (entry = sectionRow(root(), QStringLiteral("Import Manager"))) != nullptr; }));
    shell::Routes::clearTabGuard();
    click(entry);
    ASSERT_TRUE(shown<jobs_pages::ImportPage>(root(), QStringLiteral("ImportPage")))
        << "the drawer entry opens the Import page, not a stand-in";
    ASSERT_TRUE(waitUntil([&] { return labelWith(root(), QStringLiteral("Select import types using the top right menu panel.")); },
                          30'000))
        << "no import jobs yet";
    screenshot(QStringLiteral("import_page_empty"));

    // The drawer "Tasks", then "Import Assets"; the page is found again after each wait.
    QPushButton *importAssets = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        auto *page = shown<jobs_pages::ImportPage>(root(), QStringLiteral("ImportPage"), 0);
        if (!page)
            return false;
        if (!page->endDrawerOpen() && page->hasEndDrawer())
            page->openEndDrawer();
        for (QPushButton *button : page->findChildren<QPushButton *>(QStringLiteral("importEntry")))
            if (button->isVisible() && button->text() == QStringLiteral("Import Assets"))
                importAssets = button;
        return importAssets != nullptr;
    }));
    screenshot(QStringLiteral("import_page_tasks"));
    click(importAssets);
    ASSERT_TRUE(waitUntil([&] { return server->journal(QStringLiteral("POST /api/import/add/Asset")).size() == 1; }));
    EXPECT_EQ(chooser.asked, (std::vector<QString>{"csv"}));

    // The card appears, then ends with the marker of its rejected rows.
    ASSERT_TRUE(waitUntil(
        [&] {
            auto *page = shown<jobs_pages::ImportPage>(root(), QStringLiteral("ImportPage"), 0);
            auto *list = page ? page->findChild<jobs_pages::BuildList *>() : nullptr;
            if (!list || list->model()->rowCount() != 1)
                return false;
            const jobs::JobCard &card = list->cards().card(0);
            return card.error && card.error->find("Use the 'Output to CSV' task to see the errors") != std::string::npos;
        },
        40'000))
        << "the new job's card ends as the fixture scripts it";
    screenshot(QStringLiteral("import_page_job"));
}

} // namespace import_end_to_end_gui_test
