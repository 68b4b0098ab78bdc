// The field guards in the running client against the fixture server: an asset page with an
// unsaved edit refuses to start editing the asset's type until the edit is saved; once saved, a
// valuation-item type is confirmed and the form follows the new type's attribute set.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "object_page_steps.h"

#include "form/hierarchy_inputs.h"
#include "lists/object_selector.h"
#include "meta/keys/object_key.h"
#include "pages/object_page.h"
#include "shell/models/routes.h"

#include <QScopeGuard>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace field_guards_end_to_end {

using namespace end_to_end_testing;

// The hierarchy input of the form row of the field `name`, scrolled into sight.
form::SimpleHierarchyInput *hierarchyInput(QWidget *page, const std::string &name)
{
    for (form::RecordField *field : page->findChildren<form::RecordField *>()) {
        if (!field->isVisible() || field->fieldState().field().name() != name)
            continue;
        for (QWidget *above = field->parentWidget(); above; above = above->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(above)) {
                area->ensureWidgetVisible(field);
                break;
            }
        return field->findChild<form::SimpleHierarchyInput *>();
    }
    return nullptr;
}

TEST_F(ClientEndToEnd, TheAssetTypeWaitsUntilTheOtherEditsAreSaved)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    shell::Routes::clearTabGuard();
    static_cast<void>(shell::Routes::showObject(
        shown(root(), QStringLiteral("findToolHeaderView")), QStringLiteral("Inlet Pump 1"),
        meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}))));
    auto *page = qobject_cast<pages::ObjectPage *>(shown(root(), QStringLiteral("objectPage")));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return app_testing::settled(*page) && app_testing::formRow(*page, "TypeID"); }));
    ASSERT_NO_FATAL_FAILURE(app_testing::editDescription(*page, " (checked)"));

    form::SimpleHierarchyInput *type = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (type = hierarchyInput(page, "TypeID")) != nullptr; })) << "the type's input";
    // A click on the field (of the active window: the field opens its picker as it takes the
    // focus) asks the field's guard first.
    root()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root()));
    QTest::mouseClick(type, Qt::LeftButton, {}, type->rect().center());
    ASSERT_TRUE(waitUntil([&] { return textShown(QStringLiteral("You must save your changes before changing the Asset Type")); }))
        << topTexts().toStdString();
    screenshot(QStringLiteral("asset_type_save_first"));
    EXPECT_FALSE(lists::openObjectSelectorDialog(root())) << "no picker opens";
    dismissDialogs();
    EXPECT_TRUE(waitUntil([&] { return !textShown(QStringLiteral("You must save your changes before changing the Asset Type")); }));
    EXPECT_FALSE(lists::openObjectSelectorDialog(root())) << "no picker opens once the message is closed";
    EXPECT_TRUE(page->hasUnsavedChanges()) << "the edit is kept";

    // Saved, the type opens; the demo's valve type is a valuation item, which is confirmed.
    save(page);
    ASSERT_TRUE(waitUntil([&] { return saveBadge(page) <= 0 && app_testing::settled(*page); }));
    const form::HierarchyBrowser previous =
        form::setHierarchyBrowser([](form::HierarchyBrowserRequest) -> QCoro::Task<std::optional<form::HierarchySelection>> {
            form::HierarchySelection valve;
            *valve.header.mutable_objectkey() = meta::objectKeyFor(miravolt_api::ObjectType_AssetType, {.id = 5});
            valve.header.set_objectname("Valve");
            valve.action = QStringLiteral("Select");
            co_return valve;
        });
    const auto restore = qScopeGuard([&] { form::setHierarchyBrowser(previous); });
    ASSERT_TRUE(waitUntil([&] { return (type = hierarchyInput(page, "TypeID")) != nullptr; }));
    QTest::mouseClick(type, Qt::LeftButton, {}, type->rect().center());
    // The demo asset has no valuation parent, so the question is the plain one (not the one
    // saying it will not be a valuation asset).
    const QString question = QStringLiteral("Changing the asset type will significantly impact on the information held for this asset!");
    ASSERT_TRUE(waitUntil([&] { return textShown(question); }))
        << topTexts().toStdString() << "\ntype fetches: " << server->journal(QStringLiteral("AssetTypeService/GetAssetType")).size();
    screenshot(QStringLiteral("asset_type_question"));
    QAbstractButton *yes = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (yes = dialogButton(QStringLiteral("Yes"))) || (yes = buttonWith(root(), QStringLiteral("Yes"))); }));
    click(yes);
    // The form is built again for the valve type's attribute set.
    QLabel *valveSize = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (valveSize = labelShown(QStringLiteral("Valve size (mm)"))) != nullptr; }))
        << "the new type's attribute set loaded: "
        << server->journal(QStringLiteral("KnowledgeBaseService/ListAttributeSets")).size() << " attribute set loads";
    for (QWidget *above = valveSize->parentWidget(); above; above = above->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(above)) {
            area->ensureWidgetVisible(valveSize);
            break;
        }
    EXPECT_FALSE(textShown(question));
    EXPECT_TRUE(page->hasUnsavedChanges()) << "the new type waits for the save";
    screenshot(QStringLiteral("asset_type_valve_form"));
}

} // namespace field_guards_end_to_end
