// An action's diary notes and repeat schedules in the running client against the fixture
// server: action 1's tab "Diary Notes" lists its notes, "New Diary" adds one through its form
// and the list shows it; the repeatable action 5's tab "Action Dates" takes a new schedule,
// which the page's save sends with the action.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "object_page_steps.h"

#include "actions/diary_note_list.h"
#include "actions/new_diary_form.h"
#include "actions/repeat_schedules_model.h"
#include "actions/repeatable_actions_data_table.h"
#include "meta/keys/object_key.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace action_tabs_end_to_end {

using namespace end_to_end_testing;

using app_testing::showTab;

// The tab's view: the tab itself or inside it.
template <typename V>
V *viewIn(QWidget *tab)
{
    // findChild() looks only at descendants, so the tab itself has to be tried first. The result
    // is null when neither matches, and the callers poll until it is not; `tab` must not be null.
    if (auto *view = qobject_cast<V *>(tab))
        return view;
    return tab->findChild<V *>();
}

// Navigates to the action and waits for its page to be visible and settled. It returns null when
// the wait runs out, so each caller has to assert the result before using it.
pages::ObjectPage *openAction(QWidget *root, int id, const QString &title)
{
    shell::Routes::clearTabGuard();
    // The route's result is dropped on purpose: the page is searched for in the window instead,
    // which also shows that it really came on screen.
    static_cast<void>(shell::Routes::showObject(
        shown(root, QStringLiteral("findToolHeaderView")), title,
        meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = id}))));
    pages::ObjectPage *page = nullptr;
    waitUntil([&] {
        // Other object pages may still exist hidden in the window, so only a visible one that has
        // settled is taken.
        for (auto *at : root->findChildren<pages::ObjectPage *>())
            if (at->isVisible() && app_testing::settled(*at))
                page = at;
        return page != nullptr;
    });
    return page;
}

TEST_F(ClientEndToEnd, AnActionsDiaryNotesListAndTakeANewNote)
{
    startClient();
    // A fatal failure inside a helper returns only from that helper; the macro ends the test here
    // as well.
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    pages::ObjectPage *page = openAction(root(), 1, QStringLiteral("Quarterly pump service"));
    ASSERT_TRUE(page);
    QWidget *tab = showTab(*page, "Diary Notes");
    ASSERT_TRUE(tab);
    actions::DiaryNoteList *list = nullptr;
    // The list is looked up anew in each round, as the tab may create it late, and its card for
    // note 4 marks the notes as loaded.
    ASSERT_TRUE(waitUntil([&] {
        list = viewIn<actions::DiaryNoteList>(tab);
        return list && list->card(QStringLiteral("Diary(4)"));
    })) << topTexts().toStdString();
    EXPECT_TRUE(list->card(QStringLiteral("Diary(1)")));
    screenshot(QStringLiteral("diary_notes_tab"));

    // The task is the row "new_diary" of the drawer's group "New", opened first.
    QWidget *drawer = shown(page, QStringLiteral("recordTaskDrawer"));
    ASSERT_TRUE(drawer);
    QWidget *group = shown(drawer, QStringLiteral("taskGroup_New"));
    ASSERT_TRUE(group);
    // The first look passes 0 and may give null, which means that the group is still closed. The
    // header is clicked only then, so that a group already open is left as it is.
    QAbstractButton *task = shown<QAbstractButton>(group, QStringLiteral("taskRow:new_diary"), 0);
    if (!task) {
        click(shown(group, QStringLiteral("groupHeader")));
        task = shown<QAbstractButton>(group, QStringLiteral("taskRow:new_diary"));
    }
    ASSERT_TRUE(task) << "the drawer offers New Diary";
    click(task);
    actions::NewDiaryForm *form = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Searched from the root and not from the page, so the form is found wherever in the
        // window it opens. The visibility check passes over hidden forms.
        for (auto *at : root()->findChildren<actions::NewDiaryForm *>())
            if (at->isVisible())
                form = at;
        return form != nullptr;
    }));
    // Emptied before saving, so that added[0] below is the note of this test.
    server->control("DELETE", QStringLiteral("journal"));
    QTest::keyClicks(form->contentInput(), QStringLiteral("Impeller inspected"));
    screenshot(QStringLiteral("new_diary_form"));
    click(form->saveButton());
    QJsonArray added;
    ASSERT_TRUE(waitUntil([&] { return !(added = server->journal(QStringLiteral("ActionDiaryService/AddDiary"))).isEmpty(); }));
    const QJsonObject diary = added[0].toObject()["request"].toObject()["Diary"].toObject();
    // The test types only the content. The action's id has to come from the page the form was
    // opened on, and the user and creation time from the form.
    EXPECT_EQ(diary["ActionID"].toInt(), 1);
    EXPECT_EQ(diary["Content"].toString(), "Impeller inspected");
    EXPECT_FALSE(diary["User"].toString().isEmpty());
    EXPECT_TRUE(diary.contains("CreateTime"));
    // `list` is still the object found at the start, so the new note has to appear in the open tab
    // without reloading the page.
    ASSERT_TRUE(waitUntil([&] {
        for (auto *card : list->findChildren<actions::DiaryListItem *>())
            if (card->description()->text() == QStringLiteral("Impeller inspected"))
                return true;
        return false;
    })) << "the list shows the new note";
    // A form that was deleted and one that was only hidden both count as closed.
    EXPECT_TRUE(waitUntil([&] {
        for (auto *at : root()->findChildren<actions::NewDiaryForm *>())
            if (at->isVisible())
                return false;
        return true;
    })) << "the form closed";
    screenshot(QStringLiteral("diary_notes_after_add"));
}

TEST_F(ClientEndToEnd, ARepeatableActionsNewScheduleIsSavedWithTheAction)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    pages::ObjectPage *page = openAction(root(), 5, QStringLiteral("Test switchboard"));
    ASSERT_TRUE(page);
    QWidget *tab = showTab(*page, "Action Dates");
    ASSERT_TRUE(tab) << "the tab of a repeatable action, among " << [&] {
        // Runs only when the assertion fails, and then names the tabs the page does have.
        std::string titles;
        for (const auto &shownTab : page->tabs())
            titles += shownTab.title + "; ";
        return titles + page->windowTitle().toStdString();
    }();
    actions::RepeatableActionsDataTable *grid = nullptr;
    // The action starts with two schedules; the counts of three further down rest on this.
    ASSERT_TRUE(waitUntil([&] {
        grid = viewIn<actions::RepeatableActionsDataTable>(tab);
        return grid && grid->model().rowCount() == 2 && grid->findChild<QToolButton *>(QStringLiteral("NewSchedule"));
    })) << topTexts().toStdString();
    EXPECT_TRUE(grid->copyUserFieldsBox()->isChecked());
    EXPECT_FALSE(grid->copyDocumentLinksBox()->isChecked());
    screenshot(QStringLiteral("action_dates_tab"));

    server->control("DELETE", QStringLiteral("journal"));
    click(grid->findChild<QToolButton *>(QStringLiteral("NewSchedule")));
    // The widget names end in the row's index from 0, so with two rows present the new schedule's
    // type is "ScheduleType_2". The page must also report unsaved changes, since the schedule is
    // sent only with the action's own save.
    ASSERT_TRUE(waitUntil([&] {
        auto *added = grid->findChild<QWidget *>(QStringLiteral("ScheduleType_2"));
        return grid->model().rowCount() == 3 && page->hasUnsavedChanges() && added && added->isVisible();
    }));
    screenshot(QStringLiteral("action_dates_new_schedule"));
    save(page);
    QJsonArray updates;
    ASSERT_TRUE(waitUntil([&] { return !(updates = server->journal(QStringLiteral("ActionService/UpdateAction"))).isEmpty(); }));
    const QJsonObject sent = updates[0].toObject()["request"].toObject();
    // The update carries the full list of schedules, not just the new one: the two old items at 0
    // and 1, and the added one at 2.
    const QJsonArray items = sent["Updated"].toObject()["Schedules"].toObject()["Items"].toArray();
    ASSERT_EQ(items.size(), 3) << QJsonDocument(sent).toJson().toStdString();
    // Nothing was entered for the new schedule, so these are the values it starts with.
    EXPECT_EQ(items[2].toObject()["Duration"].toInt(), 1);
    EXPECT_EQ(items[2].toObject()["Cycles"].toInt(), 1);
}

} // namespace action_tabs_end_to_end
