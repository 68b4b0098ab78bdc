// The extension grids on screen over a fake field: the bold titles at size 15, one row per
// entry with the demo texts, no Field drop-down on a record task, the Apply To input of an
// asset row, the server grid's hook types in sentence case, and "New Extension" adding a row.
#include "explorers/extension_configuration_data_table.h"

#include "form/combo_box.h"
#include "form/hierarchy_inputs.h"
#include "form/text_editing_controller.h"
#include "form/text_field_cell.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "lists/datatable/custom_data_table.h"
#include "lists/datatable/data_table_view.h"
#include "lists/datatable/sf_data_grid_table.h"
#include "lists/row_colors.h"

#include <google/protobuf/text_format.h>

#include <QCoreApplication>
#include <QImage>
#include <QScopeGuard>
#include <QHeaderView>
#include <QScrollBar>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace explorers {
namespace {

using namespace miravolt_api;
using State = BuildExtensionConfigurationDataTableState;

TEST(ExtensionConfigurationDataTableGui, ShowsBothGridsAndAddsARow)
{
    auto value = std::make_shared<GetExtensionConfigurations>();
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(R"(
      Extensions { HookName: "Asset defaults" HookType: Lookup_Function ObjectType: ObjectType_Asset }
      Extensions { HookName: "Close Out" HookType: Record_Task ObjectType: ObjectType_Action }
      Extensions { HookName: "SendToErp" HookType: Server_Extension HookUrl: "https://erp.example" })", value.get()));
    std::shared_ptr<const GetExtensionConfigurations> current = value;
    State::Binding binding{.current = [&] { return current; },
        .write = [&](State::MessagePtr written) { current = std::move(written); },
        .subscribe = {}};
    State::Sources sources;
    sources.viewFields = [](std::string) -> QCoro::Task<meta::Result<ViewContext>> {
        ViewContext answer;
        auto *field = answer.add_viewfields();
        field->mutable_objectattribute()->set_objecttype(ObjectType_Asset);
        field->mutable_objectattribute()->set_path("Code");
        field->mutable_objectattribute()->set_caption("Code");
        co_return meta::Success{answer};
    };
    sources.hookNames = []() -> QCoro::Task<meta::Result<ServerExtensionHookNameList>> {
        ServerExtensionHookNameList names;
        names.add_serverextensionhookname("SendToErp");
        co_return meta::Success{names};
    };
    auto *state = new State(binding, sources, {});
    BuildExtensionConfigurationDataTable grid(state);
    grid.resize(1500, 700);
    grid.show();
    testing_support::processPendingEvents();

    QStringList titles;
    for (auto *label : grid.findChildren<QLabel *>())
        if (label->text().endsWith(QStringLiteral("Side Extensions"))) {
            titles << label->text();
            EXPECT_EQ(label->font().pixelSize(), 15);
            EXPECT_TRUE(label->font().bold());
        }
    EXPECT_EQ(titles, (QStringList{"Client Side Extensions", "Server Side Extensions"}));

    const auto names = [&] {
        // The cells of an earlier build leave on the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList shown;
        for (auto *cell : grid.table(false)->findChildren<form::BuildTextFieldCell *>(QStringLiteral("Enter hook name")))
            shown << cell->textController().text();
        shown.sort();
        return shown;
    };
    EXPECT_EQ(names(), (QStringList{"Asset defaults", "Close Out"}));
    // The asset row's Field drop-down lists "Code"; the record task has none.
    int fieldDropDowns = 0;
    for (auto *combo : grid.table(false)->findChildren<form::ComboBoxBase *>())
        fieldDropDowns += combo->shownTexts().contains(QStringLiteral("Code")) ? 1 : 0;
    EXPECT_EQ(fieldDropDowns, 1);
    EXPECT_EQ(grid.table(false)->findChildren<form::SimpleHierarchyInput *>().size(), 2)
        << "asset types for the asset row, action categories for the action row";
    bool serverType = false;
    for (auto *label : grid.table(true)->findChildren<QLabel *>(QStringLiteral("hookType")))
        serverType = serverType || label->text() == QStringLiteral("Server extension");
    EXPECT_TRUE(serverType);
    testing_support::saveScreenshot(&grid, QStringLiteral("extension_configuration_grids"));

    QPushButton *add = nullptr;
    for (auto *button : grid.table(false)->findChildren<QPushButton *>(QStringLiteral("newExtensionButton")))
        add = button;
    ASSERT_TRUE(add);
    add->click();
    state->reread(); // what the form does after the record changed
    testing_support::processPendingEvents();
    EXPECT_EQ(current->extensions_size(), 4);
    EXPECT_EQ(names(), (QStringList{"", "Asset defaults", "Close Out"}));

    // Each Apply To input opens its hierarchy under its caption: the asset rows' asset types
    // (the new row's with its empty name), the action row's action categories.
    std::vector<std::pair<QString, ObjectType>> browsed;
    const form::HierarchyBrowser browser = form::setHierarchyBrowser(
        [&browsed](form::HierarchyBrowserRequest request) -> QCoro::Task<std::optional<form::HierarchySelection>> {
            browsed.emplace_back(request.caption.value_or(QString()), request.rootKey.objecttype());
            co_return std::nullopt;
        });
    const auto restore = qScopeGuard([&] { form::setHierarchyBrowser(browser); });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (auto *input : grid.table(false)->findChildren<form::SimpleHierarchyInput *>(QStringLiteral("applyTo"))) {
        ASSERT_TRUE(input->isVisible());
        QTest::mouseClick(input, Qt::LeftButton);
        testing_support::processPendingEvents();
    }
    std::sort(browsed.begin(), browsed.end());
    EXPECT_EQ(browsed, (std::vector<std::pair<QString, ObjectType>>{{"Action Category - Close Out", ObjectType_ActionCategory},
                                                                   {"Asset Type - ", ObjectType_AssetType},
                                                                   {"Asset Type - Asset defaults", ObjectType_AssetType}}));
}

// Where the header's caption of `column` is drawn: its first and last dark pixel columns,
// from the section's left edge (the grid lines at the edges left out).
std::pair<int, int> captionExtent(QHeaderView *header, int column)
{
    const QImage image = header->grab().toImage();
    const qreal scale = image.devicePixelRatio();
    const int left = header->sectionViewportPosition(column);
    const int width = header->sectionSize(column);
    int first = -1;
    int last = -1;
    for (int x = 3; x < width - 3; ++x)
        for (int y = 3; y < header->height() - 3; ++y)
            if (QColor(image.pixel(int((left + x) * scale), int(y * scale))).lightness() < 180) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

// Six asset entries of the client (more than the 250-high box holds) and one of the server.
std::shared_ptr<const GetExtensionConfigurations> manyClientEntries()
{
    auto value = std::make_shared<GetExtensionConfigurations>();
    for (int i = 0; i < 6; ++i) {
        ExtensionConfiguration *entry = value->add_extensions();
        entry->set_hookname("Hook " + std::to_string(i));
        entry->set_hooktype(Lookup_Function);
        entry->set_objecttype(ObjectType_Asset);
    }
    value->add_extensions()->set_hooktype(Server_Extension);
    return value;
}

State::Sources emptySources()
{
    State::Sources sources;
    sources.viewFields = [](std::string) -> QCoro::Task<meta::Result<ViewContext>> { co_return meta::Success{ViewContext{}}; };
    sources.hookNames = []() -> QCoro::Task<meta::Result<ServerExtensionHookNameList>> {
        co_return meta::Success{ServerExtensionHookNameList{}};
    };
    return sources;
}

// The client grid's columns by the widths of their table, the tinted even rows, an Apply To
// input per asset row, and "New Extension" in reach and pressed on screen in both kinds of grid.
TEST(ExtensionConfigurationDataTableGui, TheGridsKeepTheirWidthsRowColoursAndAFooterInReach)
{
    for (const bool resizable : {false, true}) {
        SCOPED_TRACE(resizable ? "resizable grid" : "plain table");
        std::shared_ptr<const GetExtensionConfigurations> current = manyClientEntries();
        State::Binding binding{.current = [&] { return current; },
            .write = [&](State::MessagePtr written) { current = std::move(written); },
            .subscribe = {}};
        auto *state = new State(binding, emptySources(), {.showResizableColumns = resizable});
        BuildExtensionConfigurationDataTable grid(state);
        grid.resize(2200, 900);
        grid.show();
        testing_support::processPendingEvents();

        QHeaderView *header = nullptr;
        QAbstractItemView *rows = nullptr;
        QWidget *box = grid.findChild<QWidget *>(QStringLiteral("clientExtensions"));
        if (resizable) {
            auto *table = qobject_cast<lists::datatable::SFDataGridTable *>(grid.table(false));
            ASSERT_TRUE(table);
            header = table->header();
            rows = table->grid();
            EXPECT_LE(box->height(), 250);
        } else {
            auto *table = qobject_cast<lists::datatable::CustomDataTable *>(grid.table(false));
            ASSERT_TRUE(table);
            header = table->table()->horizontalHeader();
            rows = table->table();
        }
        ASSERT_TRUE(header);
        // The captions on screen: at the start of their columns in the resizable grid, at the
        // end in the plain table ("Hook Name" in a column of 300).
        const auto [first, last] = captionExtent(header, 1);
        ASSERT_GE(first, 0) << "the caption is drawn";
        if (resizable)
            EXPECT_LT(first, 20) << "the caption starts at the column's start";
        else
            EXPECT_TRUE(first > 100 && last > header->sectionSize(1) - 30)
                << "the caption ends at the column's end, drawn from " << first << " to " << last;
        const std::vector<std::pair<int, int>> widths{{0, 50}, {1, 300}, {2, 300}, {3, 180}, {4, 150}, {5, 270}, {7, 200}};
        for (const auto &[column, width] : widths)
            EXPECT_EQ(header->sectionSize(column), width) << "column " << column;
        const QColor even = rows->model()->index(0, 1).data(Qt::BackgroundRole).value<QColor>();
        EXPECT_EQ(even, lists::makeRowColor(ObjectType_None, 0));
        EXPECT_NE(rows->model()->index(1, 1).data(Qt::BackgroundRole).value<QColor>(), even) << "odd rows keep the default";

        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(grid.table(false)->findChildren<form::SimpleHierarchyInput *>(QStringLiteral("applyTo")).size(), 6)
            << "an Apply To input per asset row";

        // "New Extension" can be seen and pressed: scrolled to the end, it lies inside the box.
        QPushButton *add = nullptr;
        for (auto *button : grid.table(false)->findChildren<QPushButton *>(QStringLiteral("newExtensionButton")))
            add = button;
        ASSERT_TRUE(add);
        if (auto *view = qobject_cast<QAbstractScrollArea *>(rows))
            view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        testing_support::processPendingEvents();
        const QRect inBox(add->mapTo(box, QPoint(0, 0)), add->size());
        EXPECT_TRUE(add->isVisible());
        EXPECT_TRUE(box->rect().contains(inBox.center())) << "footer at " << inBox.y() << " in a box " << box->height() << " high";
        testing_support::saveScreenshot(&grid, resizable ? QStringLiteral("extension_grids_resizable") : QStringLiteral("extension_grids_plain"));
        QTest::mouseClick(add, Qt::LeftButton);
        testing_support::processPendingEvents();
        EXPECT_EQ(current->extensions_size(), 8) << "the click on screen adds a client extension";
    }
}

} // namespace
} // namespace explorers
