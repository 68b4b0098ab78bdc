// The extensions page in the running client against the fixture server: the client grid shows
// the demo new-form-load hook "Asset defaults" and the server grid the server extension
// "SendToErp"; a new client extension given a name and a URL is saved in one
// SaveExtensionConfigurations, the store reloaded after the save holds it, and the page opened
// again shows it. "New Extension" is pressed where it shows, inside the grid. The page opens
// without an error: every list context it offers has view fields.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "object_page_steps.h"

#include "admin/system_options_setting_page.h"
#include "explorers/extension_configuration_data_table.h"
#include "explorers/extension_store.h"
#include "form/text_field_cell.h"
#include "form/growing_text_edit.h"
#include "lists/datatable/data_table_view.h"
#include "lists/datatable/sf_data_grid_table.h"
#include "record/extension_configurations.h"
#include "support/run_task.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTextCursor>

#include <cstdlib>

#include <gtest/gtest.h>

namespace extensions_end_to_end {

using namespace end_to_end_testing;

bool holds(const miravolt_api::GetExtensionConfigurationsResult &result, const std::string &name)
{
    for (const auto &entry : result.getextensionconfigurations().extensions())
        if (entry.hookname() == name)
            return true;
    return false;
}

// Scrolls the client grid to its end, as a user does to reach "New Extension" and new rows.
void scrollClientGridToEnd(explorers::BuildExtensionConfigurationDataTable *grid)
{
    for (auto *area : grid->table(false)->findChildren<QAbstractScrollArea *>())
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QApplication::processEvents();
}

// The text cell with `hint` of the last row of the client grid.
form::BuildTextFieldCell *lastClientCell(explorers::BuildExtensionConfigurationDataTable *grid, const QString &hint)
{
    QWidget *table = grid->table(false);
    form::BuildTextFieldCell *last = nullptr;
    int lowest = -1;
    for (auto *cell : table->findChildren<form::BuildTextFieldCell *>(hint)) {
        const int y = cell->mapTo(table, QPoint()).y();
        if (y > lowest) {
            lowest = y;
            last = cell;
        }
    }
    return last;
}

// Whether each row the grid shows has its cells, the hook name's among them (for the server
// grid: the hook names' drop-down, there once the names have loaded).
bool rowsOnScreenHaveCells(explorers::BuildExtensionConfigurationDataTable *grid, bool server)
{
    auto *table = qobject_cast<lists::datatable::SFDataGridTable *>(grid->table(server));
    lists::datatable::DataTableView *rows = table ? table->grid() : nullptr;
    if (!rows || rows->model()->rowCount() == 0)
        return false;
    for (int row = 0; row < rows->model()->rowCount(); ++row) {
        const QRect shown = rows->visualRect(rows->model()->index(row, 1)).intersected(rows->viewport()->rect());
        if (!shown.isEmpty() && !rows->cellWidget(row, 1))
            return false;
    }
    return true;
}

// Rows whose hook name's text does not stand level with their delete button (within three
// pixels), and whether the rows scroll although the box could hold them.
QString misplacedCells(explorers::BuildExtensionConfigurationDataTable *grid)
{
    auto *table = qobject_cast<lists::datatable::SFDataGridTable *>(grid->table(false));
    lists::datatable::DataTableView *rows = table ? table->grid() : nullptr;
    if (!rows)
        return QStringLiteral("no grid");
    QStringList wrong;
    for (int row = 0; row < rows->model()->rowCount(); ++row) {
        QWidget *button = rows->cellWidget(row, 0);
        auto *name = qobject_cast<form::BuildTextFieldCell *>(rows->cellWidget(row, 1));
        if (!button || !name)
            continue;
        const int buttonMiddle = button->mapTo(rows->viewport(), button->rect().center()).y();
        // The text's line: the cut label draws it at the cell's middle, the editor where its
        // caret stands.
        form::GrowingTextEdit *editor = name->editor();
        const int nameMiddle = name->showsCutLabel()
            ? name->mapTo(rows->viewport(), name->rect().center()).y()
            : editor->viewport()->mapTo(rows->viewport(), editor->cursorRect(QTextCursor(editor->document())).center()).y();
        if (std::abs(buttonMiddle - nameMiddle) > 3)
            wrong << QStringLiteral("row %1: name at %2, button at %3").arg(row).arg(nameMiddle).arg(buttonMiddle);
    }
    if (table->contentHeight() <= explorers::BuildExtensionConfigurationDataTable::resizableBoxHeight
        && rows->verticalScrollBar()->maximum() > 0)
        wrong << QStringLiteral("the rows scroll although the box could hold them");
    return wrong.join(QStringLiteral("; "));
}

TEST_F(ClientEndToEnd, TheExtensionsPageShowsTheDemoHooksAndSavesANewClientExtension)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    // The hooks of the session, as the sign-in loads them.
    testing_support::runTask(explorers::extensionStore().loadGetExtensionConfigurations());
    ASSERT_TRUE(holds(record::extensionConfigurations().result(), "Asset defaults"));

    // Settings, System Options, "Extensions".
    explorers::BuildExtensionConfigurationDataTable *grid = nullptr;
    QWidget *view = nullptr;
    const auto openExtensions = [&] {
        shell::Routes::clearTabGuard();
        shell::runDetached(shell::Routes::showSettings(shown(root(), QStringLiteral("findToolHeaderView"))));
        admin::SystemOptionsSettingPage *settings = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            settings = shown<admin::SystemOptionsSettingPage>(root(), QStringLiteral("SystemOptionsSettingPage"), 0);
            return settings && settings->card(QStringLiteral("Extensions")) != nullptr;
        }));
        click(settings->card(QStringLiteral("Extensions")));
        ASSERT_TRUE(waitUntil(
            [&] {
                view = settings->view(QStringLiteral("Extensions"));
                grid = view ? view->findChild<explorers::BuildExtensionConfigurationDataTable *>() : nullptr;
                return grid && grid->isVisible() && !grid->state().clientRows().empty()
                    && lastClientCell(grid, "Enter hook name") && rowsOnScreenHaveCells(grid, false)
                    && rowsOnScreenHaveCells(grid, true);
            },
            30'000))
            << (screenshot(QStringLiteral("extensions_page_failed")), topTexts().toStdString()) << " grid " << bool(grid);
    };
    ASSERT_NO_FATAL_FAILURE(openExtensions());
    // The grid asks the fields of each list context it offers; each has fields, so the page
    // opens without an error.
    const QSet<QString> contexts{QStringLiteral("Assets"), QStringLiteral("Actions"), QStringLiteral("Requests"),
                                 QStringLiteral("Defects"), QStringLiteral("Asset Inspections")};
    ASSERT_TRUE(waitUntil([&] {
        QSet<QString> asked;
        for (const QJsonValue &call : server->journal(QStringLiteral("KnowledgeBaseService/ListViewFields")))
            asked << call[QStringLiteral("request")][QStringLiteral("Context")].toString();
        return asked.contains(contexts);
    })) << QJsonDocument(server->journal(QStringLiteral("KnowledgeBaseService/ListViewFields"))).toJson().toStdString();
    QApplication::processEvents();
    EXPECT_FALSE(shown(root(), QStringLiteral("commonDialog"), 0)) << topTexts().toStdString();
    auto *page = qobject_cast<pages::ObjectPage *>(view);
    if (!page)
        page = view->findChild<pages::ObjectPage *>();
    ASSERT_TRUE(page);
    EXPECT_TRUE(textShown(QStringLiteral("Client Side Extensions")));
    EXPECT_TRUE(textShown(QStringLiteral("Server Side Extensions")));
    // The grid fills its cells as it lays its rows out, which a busy machine may leave for a
    // later turn: the demo hooks are waited for as the user would see them come.
    QStringList names;
    EXPECT_TRUE(waitUntil([&] {
        names.clear();
        for (auto *cell : grid->table(false)->findChildren<form::BuildTextFieldCell *>(QStringLiteral("Enter hook name")))
            names << cell->textController().text();
        return names.contains(QStringLiteral("Asset defaults"));
    })) << names.join(", ").toStdString();
    EXPECT_TRUE(waitUntil([&] { return labelWith(grid->table(true), QStringLiteral("Server extension")) != nullptr; }));
    // Each row's texts stand level with its delete button, and the five demo rows fit the box.
    EXPECT_EQ(misplacedCells(grid).toStdString(), "");
    screenshot(QStringLiteral("extensions_page"));

    const std::size_t before = grid->state().clientRows().size();
    // The grid lays its rows out again while it scrolls, and "New Extension" is there only at
    // its end: the button is clicked as soon as it is found.
    bool clicked = false;
    waitUntil([&] {
        if (!clicked) {
            scrollClientGridToEnd(grid);
            const auto buttons = grid->table(false)->findChildren<QPushButton *>(QStringLiteral("newExtensionButton"));
            // Pressed where the user sees it, inside the grid's box.
            if (!buttons.isEmpty() && buttons.last()->isVisible()) {
                QPushButton *button = buttons.last();
                const QRect inGrid(button->mapTo(grid->table(false), QPoint()), button->size());
                if (grid->table(false)->rect().contains(inGrid.center())) {
                    QTest::mouseClick(button, Qt::LeftButton);
                    clicked = true;
                }
            }
        }
        return clicked;
    });
    ASSERT_TRUE(clicked) << "table " << grid->table(false)->height() << " grid " << grid->height() << " parent "
                         << grid->parentWidget()->height() << " " << grid->parentWidget()->metaObject()->className();
    ASSERT_TRUE(waitUntil([&] {
        scrollClientGridToEnd(grid);
        form::BuildTextFieldCell *name = lastClientCell(grid, "Enter hook name");
        return grid->state().clientRows().size() == before + 1 && name && name->textController().text().isEmpty();
    }));
    typeIntoEditor(lastClientCell(grid, "Enter hook name")->editor(), QStringLiteral("Notify Planner"));
    typeIntoEditor(lastClientCell(grid, "Enter hook url")->editor(), QStringLiteral("https://hooks.example/notify"));
    ASSERT_TRUE(waitUntil([&] { return page->hasUnsavedChanges(); }));
    screenshot(QStringLiteral("extensions_new_client_extension"));

    save(page);
    ASSERT_TRUE(waitUntil([&] {
        return !server->journal(QStringLiteral("ExtensionService/SaveExtensionConfigurations")).isEmpty();
    }));
    const QJsonArray saves = server->journal(QStringLiteral("ExtensionService/SaveExtensionConfigurations"));
    EXPECT_EQ(saves.size(), 1);
    const QJsonObject sent = saves[0].toObject()["request"].toObject();
    EXPECT_EQ(sent["Changes"].toArray(), QJsonArray{QStringLiteral("GetExtensionConfigurations")});
    const QJsonArray updated = sent["Updated"].toObject()["GetExtensionConfigurations"].toObject()["Extensions"].toArray();
    const QJsonObject added = updated.last().toObject();
    EXPECT_EQ(added["HookName"].toString(), "Notify Planner");
    EXPECT_EQ(added["HookUrl"].toString(), "https://hooks.example/notify");
    EXPECT_EQ(added["HookType"].toString(), "Lookup_Function");
    EXPECT_EQ(sent["Original"].toObject()["GetExtensionConfigurations"].toObject()["Extensions"].toArray().size(),
              updated.size() - 1);
    ASSERT_TRUE(waitUntil([&] { return holds(record::extensionConfigurations().result(), "Notify Planner"); }))
        << "the store reloads after the save";

    // Opened again, the page shows the saved rows; its tab keeps its name.
    ASSERT_TRUE(waitUntil([&] { return !page->hasUnsavedChanges(); }));
    EXPECT_TRUE(desktopTabTitles().contains(QStringLiteral("Settings"))) << desktopTabTitles().join(", ").toStdString();
    // The page refuses to close while its save still ends (the record loads again): the close
    // button is pressed again, as a user would, until the tab goes.
    QElapsedTimer sinceClose;
    ASSERT_TRUE(waitUntil([&] {
        if (!desktopTabTitles().contains(QStringLiteral("Settings")))
            return true;
        if (!sinceClose.isValid() || sinceClose.elapsed() > 500) {
            closeTab(QStringLiteral("Settings"));
            sinceClose.start();
        }
        return false;
    }))
        << (screenshot(QStringLiteral("extensions_close_failed")), topTexts().toStdString()) << " tabs "
        << desktopTabTitles().join(", ").toStdString();
    grid = nullptr;
    view = nullptr;
    ASSERT_NO_FATAL_FAILURE(openExtensions());
    // The saved row is the last: the grid scrolls to it, as the user does.
    ASSERT_TRUE(waitUntil([&] {
        scrollClientGridToEnd(grid);
        names.clear();
        for (auto *cell : grid->table(false)->findChildren<form::BuildTextFieldCell *>(QStringLiteral("Enter hook name")))
            names << cell->textController().text();
        return names.contains(QStringLiteral("Notify Planner"));
    })) << names.join(", ").toStdString();
    EXPECT_EQ(grid->state().clientRows().size(), before + 1);
    EXPECT_TRUE(desktopTabTitles().contains(QStringLiteral("Settings"))) << desktopTabTitles().join(", ").toStdString();
    EXPECT_EQ(misplacedCells(grid).toStdString(), "") << "scrolled to the saved row";
    screenshot(QStringLiteral("extensions_reopened"));

    record::extensionConfigurations().setResult({});
}

} // namespace extensions_end_to_end
