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

#include <google/protobuf/text_format.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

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
}

} // namespace
} // namespace explorers
