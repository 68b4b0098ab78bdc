// The "Code Editor" in the running client against the fixture server: the drawer's "Codes"
// opens on the first System list; choosing "Condition List" and "Condition", typing a code's
// points (capped at MaxCode) and saving sends UpdateCodeList with the edited Items; the
// condition recalculation it starts shows "Re-Calculating Condition..." until it completes.
// Asset 3's condition set by hand takes the code input, whose browse button opens the
// code-field browser over the cached list "Condition"; the code picked is shown and saved.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "object_page_steps.h"

#include "custom_fields/asset_overall_condition_input.h"
#include "explorers/code_editor_page.h"
#include "explorers/code_field_browser.h"
#include "explorers/code_editor_state.h"
#include "explorers/object_list_editor_view.h"
#include "form/boolean_inputs.h"
#include "form/code_inputs.h"
#include "form/growing_text_edit.h"
#include "form/text_field_cell.h"
#include "lists/list_item_tile.h"
#include "lists/object_selector.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"
#include "shell/models/drawer_entries.h"
#include "support/run_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace code_editor_end_to_end_gui_tests {

using namespace end_to_end_testing;

class CodeEditorEndToEnd : public ClientEndToEnd {};

TEST_F(CodeEditorEndToEnd, TheCodesEditorOpensOnASystemListAndSavesAConditionsTypedPoints)
{
    startClient();
    signInToHome();
    shell::Routes::clearTabGuard();
    static_cast<void>(shell::openKnowledgeBaseEditor(shown(root(), QStringLiteral("findToolHeaderView")),
                                                     shell::KnowledgeBaseEditor::Codes));
    explorers::ObjectListEditorPage *editor = nullptr;
    explorers::CodeListPicker *picker = nullptr;
    explorers::CodeEditorDetails *details = nullptr;
    const auto shownList = [&]() -> std::int32_t {
        if (!details || !details->page() || !details->page()->state()->edited())
            return -1;
        return details->page()->state()->edited()->codelistid();
    };
    ASSERT_TRUE(waitUntil([&] {
        editor = shown<explorers::ObjectListEditorPage>(root(), QStringLiteral("ObjectListEditorPage"), 0);
        picker = editor ? editor->findChild<explorers::CodeListPicker *>() : nullptr;
        details = editor ? editor->findChild<explorers::CodeEditorDetails *>() : nullptr;
        return picker && shownList() == 5;
    })) << topTexts().toStdString();
    EXPECT_TRUE(desktopTabTitles().contains(QStringLiteral("Code Editor"))) << desktopTabTitles().join(", ").toStdString();
    // The list's task drawer offers deleting the whole list (grey for a System list); docked
    // or behind the menu button as the drawer lock says.
    if (!details->page()->drawerDocked())
        QTest::mouseClick(details->page()->drawerButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        QWidget *drawer = details && details->page() ? details->page()->taskDrawer() : nullptr;
        QWidget *tile = drawer ? drawer->findChild<QWidget *>(QStringLiteral("taskTile:delete_code_list")) : nullptr;
        return tile && tile->isVisible() && !tile->isEnabled();
    })) << "the drawer shows Delete";
    screenshot(QStringLiteral("code_editor"));

    // MaxCode is one of the system preferences the sign-in loads after the home page shows.
    ASSERT_TRUE(waitUntil([] { return meta::getSetting(&meta::SystemPreference::maxCode) == 5.0; }))
        << "the system preferences load";

    picker->chooseKind(miravolt_api::CodeListType_Condition);
    ASSERT_TRUE(waitUntil([&] { return picker->list()->count() > 0; }));
    picker->tapRow(0);
    ASSERT_TRUE(waitUntil([&] { return shownList() == 1; }));
    form::BuildTextFieldCell *points = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        points = details->page()->findChild<form::BuildTextFieldCell *>(QStringLiteral("points1"));
        return points && points->isVisible();
    }));
    ASSERT_TRUE(details->page()->state()->editable()) << "the demo user may edit codes";
    points->editor()->setFocus();
    points->editor()->selectAll();
    // Above the fixture's MaxCode of 5 the cell shows the maximum at once.
    QTest::keyClicks(points->editor(), QStringLiteral("7"));
    testing_support::processPendingEvents();
    EXPECT_DOUBLE_EQ(details->page()->state()->edited()->items(1).weight().value(), 5);
    ASSERT_TRUE(waitUntil([&] {
        points = details->page()->findChild<form::BuildTextFieldCell *>(QStringLiteral("points1"));
        return points && points->isVisible();
    }));
    EXPECT_EQ(points->editor()->toPlainText(), QStringLiteral("5.0"));
    points->editor()->setFocus();
    points->editor()->selectAll();
    QTest::keyClicks(points->editor(), QStringLiteral("2.5"));
    testing_support::processPendingEvents();
    ASSERT_DOUBLE_EQ(details->page()->state()->edited()->items(1).weight().value(), 2.5)
        << "the typed points are stored: " << details->page()->state()->edited()->DebugString() << " cell "
        << points->editor()->toPlainText().toStdString() << " ro " << points->editor()->isReadOnly();
    server->control("DELETE", QStringLiteral("journal"));
    QTest::mouseClick(details->page()->saveControl(), Qt::LeftButton);
    QJsonArray updates;
    ASSERT_TRUE(waitUntil([&] {
        updates = server->journal(QStringLiteral("KnowledgeBaseService/UpdateCodeList"));
        return !updates.isEmpty();
    }));
    const QJsonObject sent = updates[0].toObject()["request"].toObject();
    EXPECT_EQ(sent["CodeListID"].toInt(), 1);
    EXPECT_DOUBLE_EQ(sent["Updated"].toObject()["Items"].toArray()[1].toObject()["Weight"].toDouble(), 2.5)
        << QJsonDocument(sent).toJson().toStdString();
    // The saved Condition list's recalculation job: "Re-Calculating Condition..." shows 580
    // pixels from the page's top while the job processes, and goes once it has completed.
    const auto stripText = [&]() -> QLabel * {
        auto *page = details && details->page() ? details->page() : nullptr;
        auto *label = page ? page->findChild<QLabel *>(QStringLiteral("ConditionRecalculationText")) : nullptr;
        // Seen: shown and not cut away by the strip around it.
        return label && label->isVisible() && !label->visibleRegion().isEmpty() ? label : nullptr;
    };
    const auto hidden = [&] {
        auto *label = details->page()->findChild<QLabel *>(QStringLiteral("ConditionRecalculationText"));
        return !label || !label->isVisible();
    };
    ASSERT_TRUE(waitUntil([&] { return stripText() != nullptr; })) << "the strip shows while the job processes";
    {
        QLabel *label = stripText();
        EXPECT_EQ(label->text(), QStringLiteral("Re-Calculating Condition..."));
        auto *strip = details->page()->findChild<QWidget *>(QStringLiteral("conditionRecalculationStrip"));
        ASSERT_TRUE(strip);
        EXPECT_EQ(strip->mapTo(details->page(), QPoint()).y(), 580);
        screenshot(QStringLiteral("code_editor_recalculating"));
    }
    ASSERT_TRUE(waitUntil(hidden)) << "the strip goes when the job completes";
    screenshot(QStringLiteral("code_editor_saved"));
}

// The form row of `path` shown on the page; null until the form shows it.
form::RecordField *shownRow(QWidget *page, const std::string &path)
{
    return app_testing::rowOf(page, path, true);
}

// Scrolls the form so that the row of `path` shows, for the picture.
void showRow(QWidget *page, const std::string &path)
{
    form::RecordField *row = shownRow(page, path);
    for (QWidget *up = row; up; up = up->parentWidget())
        if (auto *form = qobject_cast<form::RecordForm *>(up))
            form->ensureWidgetVisible(row);
    testing_support::processPendingEvents();
}

// The code input the condition row shows once the condition is set by hand; null before.
form::SimpleCodeIdInput *conditionCodeInput(QWidget *page)
{
    form::RecordField *row = shownRow(page, "Condition");
    auto *custom = row ? row->findChild<custom_fields::AssetOverallConditionInput *>() : nullptr;
    auto *input = custom ? qobject_cast<form::CodeIdInput *>(custom->shownInput()) : nullptr;
    return input && input->isVisible() ? input->input() : nullptr;
}

// The texts the code input's browser field shows.
QString browserFieldText(form::SimpleCodeIdInput *input)
{
    QStringList texts;
    if (input && input->browserField())
        for (QLabel *label : input->browserField()->findChildren<QLabel *>())
            if (label->isVisible() && !label->text().isEmpty())
                texts << label->text();
    return texts.join(QLatin1Char(' '));
}

TEST_F(CodeEditorEndToEnd, AssetThreesConditionSetByHandBrowsesTheConditionListAndSavesThePickedCode)
{
    startClient();
    signInToHome();
    findAsset(QStringLiteral("3"));
    QWidget *page = openRow(QStringLiteral("Inlet Pump 1"));
    ASSERT_TRUE(page);
    // Derived from the attribute set until "Man calc cnd" is ticked: then the code input.
    ASSERT_TRUE(waitUntil([&] { return shownRow(page, "ManCalcCnd") && shownRow(page, "Condition"); }));
    EXPECT_FALSE(conditionCodeInput(page));
    EXPECT_TRUE(shownRow(page, "Condition")->fieldState().readOnly());
    const auto manualBox = [&]() -> QCheckBox * {
        form::RecordField *manual = shownRow(page, "ManCalcCnd");
        auto *box = manual ? manual->findChild<form::BooleanInput *>() : nullptr;
        return box && box->checkBox() && box->checkBox()->isVisible() ? box->checkBox() : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return manualBox() != nullptr; }));
    ASSERT_FALSE(manualBox()->isChecked());
    QTest::mouseClick(manualBox(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return manualBox() && manualBox()->isChecked(); })) << "the manual condition is ticked";

    // The list "Condition" has five codes: a browser field with its arrow, showing "Good" (2).
    ASSERT_TRUE(waitUntil([&] {
        form::SimpleCodeIdInput *input = conditionCodeInput(page);
        return input && input->listLoaded() && input->browserField() && browserFieldText(input) == QStringLiteral("Good");
    })) << browserFieldText(conditionCodeInput(page)).toStdString();
    {
        form::SimpleCodeIdInput *input = conditionCodeInput(page);
        EXPECT_FALSE(shownRow(page, "Condition")->fieldState().readOnly());
        EXPECT_FALSE(input->showsRadioButtons());
        EXPECT_EQ(input->list()->items_size(), 5);
    }
    const auto browseButton = [&]() -> QWidget * {
        form::SimpleCodeIdInput *input = conditionCodeInput(page);
        QWidget *arrow = input ? input->findChild<QWidget *>(QStringLiteral("codeBrowserArrow")) : nullptr;
        return arrow && arrow->isVisible() ? arrow : nullptr;
    };
    ASSERT_TRUE(browseButton()) << "the browse button shows";
    showRow(page, "Condition");
    screenshot(QStringLiteral("asset_condition_code_input"));

    // Its browse button opens the browser over the list the input has cached, the current code
    // marked.
    ASSERT_TRUE(waitUntil([&] { return browseButton() != nullptr; }));
    QTest::mouseClick(browseButton(), Qt::LeftButton);
    lists::ObjectSelectorDialog *dialog = nullptr;
    explorers::CodeListBody *body = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dialog = lists::openObjectSelectorDialog(root());
        body = dialog ? dialog->findChild<explorers::CodeListBody *>() : nullptr;
        return body && body->tiles().size() == 5;
    })) << "the browser lists the five conditions";
    auto *title = dialog->findChild<QLabel *>(QStringLiteral("selectorTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Condition"));
    QStringList listed;
    for (lists::ListItemTile *tile : body->tiles())
        listed << tile->content().title + (tile->content().selected ? QStringLiteral("*") : QString());
    EXPECT_EQ(listed, (QStringList{"Very good", "Good*", "Fair", "Poor", "Very poor"}));
    testing_support::saveScreenshot(dialog, QStringLiteral("end_to_end_asset_condition_browser"));

    // "Fair" (3) picked: the field shows it and the record holds the number.
    server->control("DELETE", QStringLiteral("journal"));
    bool tapped = false;
    ASSERT_TRUE(waitUntil([&] {
        dialog = lists::openObjectSelectorDialog(root());
        body = dialog ? dialog->findChild<explorers::CodeListBody *>() : nullptr;
        auto *fair = body ? body->findChild<lists::ListItemTile *>(QStringLiteral("code3")) : nullptr;
        if (fair && fair->isVisible()) {
            QTest::mouseClick(fair, Qt::LeftButton);
            tapped = true;
        }
        return tapped;
    }));
    // A tap marks the row; "Select" takes it.
    ASSERT_TRUE(waitUntil([&] {
        dialog = lists::openObjectSelectorDialog(root());
        if (!dialog)
            return true;
        auto *select = dialog->content() ? dialog->content()->button(QStringLiteral("Select")) : nullptr;
        if (select && select->isVisible() && select->isEnabled())
            QTest::mouseClick(select, Qt::LeftButton);
        return false;
    }));
    ASSERT_TRUE(waitUntil([&] { return !lists::openObjectSelectorDialog(root()); })) << "the browser closes";
    ASSERT_TRUE(waitUntil([&] { return browserFieldText(conditionCodeInput(page)) == QStringLiteral("Fair"); }))
        << browserFieldText(conditionCodeInput(page)).toStdString();
    auto *objectPage = qobject_cast<pages::ObjectPage *>(page);
    ASSERT_TRUE(objectPage);
    EXPECT_EQ(std::get<std::int64_t>(objectPage->controller().currentState()->objectRecord()["Condition"]), 3);
    showRow(page, "Condition");
    screenshot(QStringLiteral("asset_condition_picked"));

    // Saved: the update carries the picked code as the condition's number.
    ASSERT_TRUE(waitUntil([&] { return saveBadge(page) == 2; })) << "the condition and its flag: " << saveBadge(page);
    save(page);
    QJsonArray updates;
    ASSERT_TRUE(waitUntil([&] {
        updates = server->journal(QStringLiteral("AssetService/UpdateAsset"));
        return !updates.isEmpty();
    }));
    const QJsonObject sent = updates[0].toObject()["request"].toObject();
    const QJsonObject updated = sent["Updated"].toObject();
    EXPECT_EQ(updated["Condition"].toVariant().toInt(), 3) << QJsonDocument(sent).toJson().toStdString();
    EXPECT_TRUE(updated["ManCalcCnd"].toBool()) << QJsonDocument(sent).toJson().toStdString();
    ASSERT_TRUE(waitUntil([&] { return saveBadge(page) <= 0; })) << "the save completes";
    EXPECT_TRUE(waitUntil([&] { return browserFieldText(conditionCodeInput(page)) == QStringLiteral("Fair"); }))
        << "the saved asset shows its condition: " << browserFieldText(conditionCodeInput(page)).toStdString();
}

} // namespace code_editor_end_to_end_gui_tests
