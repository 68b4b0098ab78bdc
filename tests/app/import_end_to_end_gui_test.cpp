// The Import page in the running client against the fixture server: the drawer's "Tools" and
// "Import Manager" open it in place of its stand-in, "Tasks" and "Import Assets" ask the fake
// file chooser, which answers the assets CSV beside the import tests; the new job's card
// appears and ends with the rejected rows' marker, as the fixture scripts it. A GeoPackage
// written by the reader tool goes up through "Import a GeoPackage"; the paused job's
// "Prepare import" opens the preparation page, "Submit" closes it and the card follows the job
// to its end.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "drawer_tools.h"

#include "../jobs/geopackage_files.h"

#include "jobs/pages/import_page.h"
#include "jobs/pages/import_tiles.h"
#include "jobs/pages/data_table_builder.h"
#include "jobs/pages/paginated_data_table.h"
#include "jobs/pages/prepare_geopackage_import_page.h"
#include "widgets/files/file_chooser.h"

#include <QAbstractButton>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace import_end_to_end_gui_test {

using namespace end_to_end_testing;

class AssetsCsvChooser final : public widgets::FileChooser {
public:
    QCoro::Task<std::optional<QString>> chooseFile(QWidget *, QStringList extensions) override
    {
        asked.push_back(extensions.join(","));
        co_return answer;
    }
    std::vector<QString> asked;
    QString answer = QStringLiteral(MIRAVOLT_IMPORT_FILES "/assets.csv");
};

class ImportEndToEnd : public ClientEndToEnd {
protected:
    // Opens Tools, "Import Manager" and the Import page's Tasks, and presses the entry `text`.
    void pressImportEntry(const QString &text)
    {
        shell::ContextMenuRow *tools = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (tools = drawerRow(root(), shell::DrawerEntry::Tools)) != nullptr; }));
        click(tools);
        shell::ContextMenuRow *entry = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (entry = sectionRow(root(), QStringLiteral("Import Manager"))) != nullptr; }));
        shell::Routes::clearTabGuard();
        click(entry);
        QPushButton *button = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            auto *page = shown<jobs_pages::ImportPage>(root(), QStringLiteral("ImportPage"), 0);
            if (!page)
                return false;
            if (!page->endDrawerOpen() && page->hasEndDrawer())
                page->openEndDrawer();
            for (QPushButton *candidate : page->findChildren<QPushButton *>(QStringLiteral("importEntry")))
                if (candidate->isVisible() && candidate->text() == text)
                    button = candidate;
            return button != nullptr;
        }));
        click(button);
    }
    // Starts and signs in, then chooses the file at `path` for "Import a GeoPackage".
    void importGeoPackage(const QString &path)
    {
        startClient();
        signInToHome();
        packageChooser.answer = path;
        scopedChooser.emplace(packageChooser);
        pressImportEntry(QStringLiteral("Import a GeoPackage"));
    }
    // The Import page's job list once it shows one card; null before.
    jobs_pages::BuildList *oneCardList()
    {
        auto *page = shown<jobs_pages::ImportPage>(root(), QStringLiteral("ImportPage"), 0);
        auto *list = page ? page->findChild<jobs_pages::BuildList *>() : nullptr;
        return list && list->isVisible() && list->model()->rowCount() == 1 ? list : nullptr;
    }

    AssetsCsvChooser packageChooser;
    std::optional<widgets::ScopedFileChooser> scopedChooser;
};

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

TEST_F(ImportEndToEnd, APausedGeoPackageJobIsPreparedAndSubmittedFromItsCard)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("network.gpkg"));
    const QJsonObject written = geopackage_files::writeTestPackage(path);
    importGeoPackage(path);
    ASSERT_TRUE(waitUntil([&] { return server->journal(QStringLiteral("POST /api/geo/add_geo_package")).size() == 1; }))
        << "the chosen package goes up";
    EXPECT_EQ(packageChooser.asked, (std::vector<QString>{"gpkg"}));

    // "Prepare import" of the paused job's card opens the page.
    // waitUntil asks its condition once more at the end: the click is made once.
    bool clicked = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            auto *list = oneCardList();
            if (!clicked && list && jobs::showsPrepareImport(list->cards().card(0))) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->geometryOf(0).progress.center());
                clicked = true;
            }
            return clicked;
        },
        30'000))
        << "the paused job's card offers Prepare import";
    jobs_pages::PrepareGeoPackageImportPage *page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        page = shown<jobs_pages::PrepareGeoPackageImportPage>(root(), QStringLiteral("PrepareGeoPackageImportPage"), 0);
        return page && page->view() && page->view()->isVisible();
    }, 30'000)) << "the page lists the package's tables";
    EXPECT_TRUE(labelWith(root(), QStringLiteral("Prepare GeoPackage Import")));
    EXPECT_EQ(page->view()->builder()->table()->model()->rowCount(), 3) << "water_mains, hydrants, old_survey";
    screenshot(QStringLiteral("prepare_geopackage_import_page"));

    // "Submit" closes the page; the card follows the job to its end.
    QWidget *submit = buttonWithToolTip(root(), QStringLiteral("Submit"));
    ASSERT_TRUE(submit);
    click(submit);
    ASSERT_TRUE(waitUntil([&] { return server->journal(QStringLiteral("GeoPackageImportService/StartGeoPackageImport")).size() == 1; }));
    ASSERT_TRUE(waitUntil([&] {
        return !shown<jobs_pages::PrepareGeoPackageImportPage>(root(), QStringLiteral("PrepareGeoPackageImportPage"), 0);
    })) << "the page closed";
    ASSERT_TRUE(waitUntil(
        [&] {
            auto *list = oneCardList();
            return list && list->cards().card(0).jobState.progress().status() == miravolt_api::JobStatus_Completed;
        },
        40'000))
        << "the card follows the job to Completed";
    screenshot(QStringLiteral("import_page_geopackage_completed"));
    QJsonArray imported;
    for (const QJsonValue &object : server->control("GET", QStringLiteral("geopackage_imports"))["imported"].toArray())
        if (object["tableName"].toString() == QStringLiteral("water_mains"))
            imported.append(object["wkt"]);
    EXPECT_EQ(imported, geopackage_files::writtenWkt(written, QStringLiteral("water_mains")));
}

TEST_F(ImportEndToEnd, AChosenFileThatIsNoGeoPackageIsNamedWithItsFaultOnTheImportPage)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("notes.gpkg"));
    QFile notes(path);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("these are notes, not a database\n");
    notes.close();
    importGeoPackage(path);
    ASSERT_TRUE(waitUntil([&] {
        return labelWith(root(), QStringLiteral("An error has occurred")) &&
               labelWith(root(), QStringLiteral("notes.gpkg: file is not a database"));
    }, 30'000)) << "the refusal names the file and its fault";
    EXPECT_TRUE(shown<jobs_pages::ImportPage>(root(), QStringLiteral("ImportPage"), 0));
    screenshot(QStringLiteral("import_page_not_a_geopackage"));
}

} // namespace import_end_to_end_gui_test
