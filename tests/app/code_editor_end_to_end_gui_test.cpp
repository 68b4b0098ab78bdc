// The "Code Editor" in the running client against the fixture server: the drawer's "Codes"
// opens on the first System list; choosing "Condition List" and "Condition", typing a code's
// points (capped at MaxCode) and saving sends UpdateCodeList with the edited Items; the
// condition recalculation it starts shows "Re-Calculating Condition..." until it completes.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"

#include "explorers/code_editor_page.h"
#include "explorers/code_editor_state.h"
#include "explorers/object_list_editor_view.h"
#include "form/growing_text_edit.h"
#include "form/text_field_cell.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"
#include "shell/models/drawer_entries.h"
#include "support/run_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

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

} // namespace
