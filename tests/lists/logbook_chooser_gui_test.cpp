// The logbook chooser: its rules (the first selected key ends it, "Cancel" ends it with none,
// "Ok" alone does not), and the dialog over the fixture server's logbooks, where a click on a
// row is the choice.
#include "lists/logbook_chooser.h"

#include "lists/object_list.h"
#include "lists/object_list_view.h"
#include "lists/object_list_wide_layout.h"
#include "lists/record_grid_view.h"
#include "meta/keys/object_key.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/observable_values.h"

#include "wait_until.h"

#include <QAbstractButton>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using lists::LogBookChooserState;
using lists::SelectionEvent;
using lists_testing::waitUntil;
using miravolt_api::ObjectKey;

// The chooser is checked at two levels. The state object alone is fed selection events and dialog
// results, and must end at most once and keep its first choice. The dialog is then opened as a
// running task over a real window: the test polls until the dialog and its rows are there, clicks
// like a user, and reads the choice from the task once it is done. Log books are told apart by
// their integer ids.
ObjectKey logBook(int id)
{
    return meta::objectKeyFor(miravolt_api::ObjectType_LogBook, {.id = id});
}

TEST(LogBookChooserStateTest, TheFirstSelectedKeyOrCancelEndsIt)
{
    struct Case {
        std::string what;
        // The steps are generic lambdas; storing them in this function type fixes their parameter
        // as the chooser state.
        std::function<void(LogBookChooserState &)> steps;
        bool ended;
        std::optional<int> choice;
    };
    using Event = SelectionEvent<ObjectKey>;
    // An empty selection is treated like a cleared one, and a true result alone does not end the
    // choice. With keys 2 and 1 selected together, 2 is taken because it stands first, not because
    // of its value. In the last case key 1 survives both another selection and a cancel.
    const std::vector<Case> cases{
        {"a cleared selection", [](auto &s) { s.onSelection(Event::selectionCleared()); }, false, std::nullopt},
        {"an empty selection", [](auto &s) { s.onSelection(Event::itemsSelected({})); }, false, std::nullopt},
        {"Ok alone", [](auto &s) { s.onResult(true); }, false, std::nullopt},
        {"Cancel", [](auto &s) { s.onResult(std::nullopt); }, true, std::nullopt},
        {"two keys: the first", [](auto &s) { s.onSelection(Event::itemsSelected({logBook(2), logBook(1)})); }, true, 2},
        {"a later event changes nothing",
         [](auto &s) {
             s.onSelection(Event::itemsSelected({logBook(1)}));
             s.onSelection(Event::itemsSelected({logBook(2)}));
             s.onResult(std::nullopt);
         },
         true, 1},
    };
    for (const Case &c : cases) {
        LogBookChooserState state;
        // The spy is attached before the steps run, so an early signal is not missed. Exactly one
        // is expected even where three events follow each other.
        QSignalSpy finished(&state, &LogBookChooserState::finished);
        c.steps(state);
        EXPECT_EQ(state.ended(), c.ended) << c.what;
        EXPECT_EQ(finished.count(), c.ended ? 1 : 0) << c.what;
        EXPECT_EQ(state.choice() ? std::optional<int>(state.choice()->int32value()) : std::nullopt, c.choice) << c.what;
    }
}

class LogBookChooserTest : public ::testing::Test {
protected:
    LogBookChooserTest()
    {
        window.resize(1000, 800);
        window.show();
    }

    // The dialog is looked up by object name below the top-level widgets. The visibility check
    // matters because a closed dialog can still exist until its deferred deletion runs.
    static QWidget *dialog()
    {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *found = top->findChild<QWidget *>(QStringLiteral("LogBookChooserDialog")); found && found->isVisible())
                return found;
        return nullptr;
    }

    static QAbstractButton *button(QWidget *root, const QString &text)
    {
        for (QAbstractButton *b : root->findChildren<QAbstractButton *>())
            if (b->isVisible() && b->text() == text)
                return b;
        return nullptr;
    }

    // The wide layout state is set up first, since the test reads its rows from the grid of the
    // wide layout. Members are destroyed in reverse order, so the window goes before the session
    // and the layout state.
    widgets::ScopedLayoutState workstation{false, true, widgets::DeviceWidth::Wide};
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    testing_support::FixtureSession session{server};
    QWidget window;
};

TEST_F(LogBookChooserTest, AClickOnALogBookChoosesItAndCancelChoosesNothing)
{
    // The task is started and not awaited; waiting here would block, as the dialog ends only
    // through the clicks below.
    auto chosen = testing_support::startTask(
        lists::showLogBookChooser(&window, query::ContextQuery::forContext("LogBook"), QStringLiteral("Select LogBook")));
    QWidget *shown = nullptr;
    // The condition also stores the dialog in shown, which later lines dereference, hence the
    // ASSERT.
    ASSERT_TRUE(waitUntil([&] { return (shown = dialog()) != nullptr; }));
    ASSERT_TRUE(button(shown, QStringLiteral("Cancel")));
    ASSERT_TRUE(button(shown, QStringLiteral("Ok")));
    lists::RecordGridView *grid = nullptr;
    int row = -1;
    // View, list, layout, grid and rows may appear one after another, so each poll starts again
    // from the dialog and gives up early while a part is absent. It succeeds once the wanted text
    // is found and both rows are loaded.
    ASSERT_TRUE(waitUntil([&] {
        auto *view = shown->findChild<lists::ObjectListView *>();
        auto *wide = view && view->objectList() ? qobject_cast<lists::ObjectListWideLayout *>(view->objectList()->wideLayout())
                                                : nullptr;
        grid = wide ? wide->grid() : nullptr;
        if (!grid)
            return false;
        QStringList texts;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                if (grid->model()->index(r, c).data().toString() == QStringLiteral("Blower run time"))
                    row = r;
        return row >= 0 && grid->model()->rowCount() == 2;
    })) << "the chooser lists both logbooks";
    testing_support::saveScreenshot(shown->window(), QStringLiteral("logbook_chooser"));

    // "Ok" alone leaves it open.
    QTest::mouseClick(button(shown, QStringLiteral("Ok")), Qt::LeftButton);
    // Events the click may have posted are delivered first; otherwise a late close would go
    // unnoticed.
    QCoreApplication::processEvents();
    EXPECT_FALSE(chosen.isDone());

    // visualRect gives viewport coordinates, which is why the click is sent to the viewport and
    // not to the grid.
    const QRect cell = grid->visualRect(grid->model()->index(row, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(waitUntil([&] { return chosen.isDone(); }));
    ASSERT_TRUE(chosen.value().has_value());
    EXPECT_EQ(chosen.value()->objecttype(), miravolt_api::ObjectType_LogBook);
    // The row was found by its text, so id 2 shows that the key belongs to the clicked row.
    EXPECT_EQ(chosen.value()->int32value(), 2);
    EXPECT_TRUE(waitUntil([] { return dialog() == nullptr; })) << "the choice closes it";

    // The first dialog has been seen to vanish, so the lookup below can only find the new one.
    auto cancelled = testing_support::startTask(
        lists::showLogBookChooser(&window, query::ContextQuery::forContext("LogBook"), QStringLiteral("Select LogBook")));
    ASSERT_TRUE(waitUntil([&] { return (shown = dialog()) != nullptr; }));
    QTest::mouseClick(button(shown, QStringLiteral("Cancel")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return cancelled.isDone(); }));
    // The task is done but holds no key: cancelling is a normal end with an empty value.
    EXPECT_FALSE(cancelled.value().has_value());
    // Widgets marked with deleteLater are deleted now, while the window and the session still
    // exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
