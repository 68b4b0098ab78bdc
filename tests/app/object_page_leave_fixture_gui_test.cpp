// Leaving an object page in the client's wiring: the close button of its desktop tab and the
// window's close ask the page's own question (the record form inside it does not ask again),
// and a new object asks even without a change.
#include "form/record_form.h"
#include "form/save_record_button.h"
#include "meta/keys/object_key.h"
#include "meta/records/change.h"
#include "meta/records/record_state.h"
#include "meta/values/string_value.h"
#include "pages/leave_rules.h"
#include "pages/object_page.h"
#include "pages/object_page_dependencies.h"
#include "object_page_steps.h"
#include "route_window.h"
#include "shell/models/page_navigation_controller.h"
#include "shell/models/routes.h"
#include "support/run_task.h"

#include "../lists/wait_until.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

using app_testing::setDescription;
using app_testing::settled;
using lists_testing::waitUntil;
using testing_support::runTask;

// The page's questions, answered from a script; the record form's own guard, if it asked,
// would show a dialog of its own instead and the script would not hear of it.
struct ScriptedLeaveQuestions {
    ScriptedLeaveQuestions() : scoped(answering())
    {
    }

    pages::ObjectPageDependencies answering()
    {
        pages::ObjectPageDependencies d = pages::ObjectPageDependencies::current();
        d.ask = [this](QWidget *, const pages::LeaveQuestion &question) -> QCoro::Task<std::optional<pages::LeaveAnswer>> {
            QStringList buttons;
            for (const auto &[caption, choice] : question.buttons)
                buttons << QString::fromStdString(caption);
            asked << QString::fromStdString(question.message) + ": " + buttons.join(QLatin1Char(','));
            co_return answer;
        };
        return d;
    }

    QStringList asked;
    std::optional<pages::LeaveAnswer> answer;
    pages::ScopedObjectPageDependencies scoped;
};

// The edit has reached the page's frame: its save control counts it.
bool edited(pages::ObjectPage &page)
{
    const form::SaveRecordButton *control = page.saveControl();
    return control && control->badge() == 1u && !control->rules().op;
}

const QString threeButtons = QStringLiteral("You have unsaved changes: Discard,Stash,Save");

TEST(ObjectPageLeaveTest, TheTabsCloseButtonAndTheWindowAskThePagesOwnQuestion)
{
    app_testing::WiredClient client;
    ScriptedLeaveQuestions questions;
    app_testing::RouteWindow window(QSize(1200, 800));
    const meta::RecordKey asset3(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}));
    const auto openAsset3 = [&] {
        // What the last page stored reaches the record store first.
        testing_support::processPendingEvents();
        shell::Routes::clearTabGuard();
        QPointer<pages::ObjectPage> page = window.showObject(asset3);
        EXPECT_TRUE(page && waitUntil([&] { return settled(*page); }));
        return page;
    };

    // The tab's close button: the page asks; a tap outside keeps the page with its edit.
    QPointer<pages::ObjectPage> page = openAsset3();
    ASSERT_TRUE(page);
    setDescription(*page, "Inlet Pump 1 (left)");
    ASSERT_TRUE(waitUntil([&] { return edited(*page); }));
    window.tabs().handleCloseTab(window.tabs().openTabs().back().key);
    ASSERT_TRUE(waitUntil([&] { return questions.asked.size() == 1; }));
    EXPECT_EQ(questions.asked.front(), threeButtons);
    EXPECT_EQ(window.tabs().openTabs().size(), 2u);
    EXPECT_TRUE(page->hasUnsavedChanges());

    // "Discard" closes the tab, and nothing asks a second time.
    questions.answer = pages::LeaveAnswer::Discard;
    window.tabs().handleCloseTab(window.tabs().openTabs().back().key);
    ASSERT_TRUE(waitUntil([&] { return window.tabs().openTabs().size() == 1u; }));
    EXPECT_EQ(questions.asked.size(), 2);
    // A closed tab's page goes a moment later.
    EXPECT_TRUE(waitUntil([&] { return page.isNull(); }));

    // The window closing: the page asks the same question, and an answer lets the window go.
    page = openAsset3();
    ASSERT_TRUE(page);
    setDescription(*page, "Inlet Pump 1 (left again)");
    ASSERT_TRUE(waitUntil([&] { return edited(*page); }));
    EXPECT_TRUE(runTask(window.tabs().letRecordViewsGo()));
    EXPECT_EQ(questions.asked.size(), 3);
    EXPECT_EQ(questions.asked.back(), threeButtons);
    EXPECT_EQ(window.tabs().openTabs().size(), 1u);

    // Unchanged, the page goes without a question.
    page = openAsset3();
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->hasUnsavedChanges()) << "discarded: " << app_testing::description(*page);
    window.tabs().handleCloseTab(window.tabs().openTabs().back().key);
    ASSERT_TRUE(waitUntil([&] { return window.tabs().openTabs().size() == 1u; }));
    EXPECT_EQ(questions.asked.size(), 3) << questions.asked.join(" | ").toStdString();
}

TEST(ObjectPageLeaveTest, ANewObjectAsksEvenWithoutAChange)
{
    app_testing::WiredClient client;
    ScriptedLeaveQuestions questions;
    app_testing::RouteWindow window(QSize(1200, 800));
    const meta::RecordKey fresh(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset));
    QPointer<pages::ObjectPage> page = window.showObject(fresh);
    ASSERT_TRUE(page);
    // (The new object's form needs its source, which the commands that create objects give;
    // the page's rules need only its key.)
    ASSERT_TRUE(waitUntil([&] { return settled(*page); }));
    ASSERT_FALSE(page->hasUnsavedChanges());

    // By the tab's button and by the window: asked each time, and kept on a tap outside.
    window.tabs().handleCloseTab(window.tabs().openTabs().back().key);
    ASSERT_TRUE(waitUntil([&] { return questions.asked.size() == 1; }));
    EXPECT_EQ(questions.asked.front(), threeButtons);
    EXPECT_FALSE(runTask(window.tabs().letRecordViewsGo()));
    EXPECT_EQ(questions.asked.size(), 2);
    EXPECT_EQ(window.tabs().openTabs().size(), 2u);

    questions.answer = pages::LeaveAnswer::Discard;
    window.tabs().handleCloseTab(window.tabs().openTabs().back().key);
    ASSERT_TRUE(waitUntil([&] { return window.tabs().openTabs().size() == 1u; }));
    EXPECT_EQ(questions.asked.size(), 3);
}

} // namespace
