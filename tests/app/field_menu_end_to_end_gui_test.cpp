// The field menu in the running client against the fixture server: on an asset's page the menu
// of a date row offers "Now", then "Clear" and "Undo" once it has filled the row, and the
// server's look-up on a text row writes the value its hook answers.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "object_page_steps.h"

#include "actions/calculator_dialog.h"
#include "actions/calculator_engine.h"
#include "api/extension_service_client.h"
#include "api/signin/current_api_client.h"
#include "form/date_inputs.h"
#include "form/date_time_picker.h"
#include "lists/look_up_dialog.h"
#include "meta/keys/object_key.h"
#include "meta/records/change.h"
#include "meta/records/field_state.h"
#include "meta/values/value.h"
#include "record/extension_configurations.h"
#include "shell/models/routes.h"
#include "support/screenshot.h"
#include "widgets/buttons/text_button.h"

#include "miravolt_software/api_v4/extension.pb.h"

#include <google/protobuf/empty.pb.h>

#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>

namespace field_menu_end_to_end {

using namespace end_to_end_testing;

// Works an asset's page the way a user does, through the menu on a form row, and checks the row's
// field state, the text it shows and the page's unsaved flag. The helpers form a chain: the page
// is opened, a row is found and scrolled into view, its menu is popped up, and an entry is
// clicked. The finding steps answer null when something does not appear in time, so a test asserts
// each pointer before it uses the next helper. The client must be started and signed in first.
class FieldMenuEndToEnd : public ClientEndToEnd {
protected:
    // The extension configurations live outside the fixture, so what the look-up test stores there
    // would reach whichever test runs next in the same process. Being in the teardown, the reset
    // also happens when an assertion ends the test early.
    void TearDown() override { record::extensionConfigurations().setResult({}); }

    pages::ObjectPage *openInletPump()
    {
        shell::Routes::clearTabGuard();
        // The result is dropped on purpose: whether the navigation worked is judged below by the
        // page appearing.
        static_cast<void>(shell::Routes::showObject(
            shown(root(), QStringLiteral("findToolHeaderView")), QStringLiteral("Inlet Pump 1"),
            meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}))));
        auto *page = qobject_cast<pages::ObjectPage *>(shown(root(), QStringLiteral("objectPage")));
        // The page can be on screen before its record has filled the form, so the "DateAcquired"
        // row stands for a form that is there. A null page skips the wait and is answered as it
        // is.
        if (page && !waitUntil([&] { return app_testing::settled(*page) && app_testing::formRow(*page, "DateAcquired"); }))
            return nullptr;
        return page;
    }

    // Scrolls the form until `widget` shows near the top of its view.
    static bool scrollTo(form::RecordForm *form, QWidget *widget)
    {
        // Scrolls again on every poll, because rows still being laid out can move the widget after
        // the first try. A widget taller than the viewport can never fit, so the wait then runs
        // out and the answer is false.
        return waitUntil([&] {
            // The position is taken in the form's content, so it does not depend on the current
            // scrolling: a row at 900 scrolls to 800 and shows 100 below the top. The scroll bar
            // clamps values outside its range, so a row near the top simply stays where it is.
            form->verticalScrollBar()->setValue(widget->mapTo(form->widget(), QPoint()).y() - 100);
            const int top = widget->mapTo(form->viewport(), QPoint()).y();
            return top >= 0 && top + widget->height() <= form->viewport()->height();
        });
    }

    // The shown form row of the field `name` in the group titled `group`, scrolled into sight
    // once the form has made all its rows; a closed group is opened first with a click on its
    // title, as a user does.
    form::RecordField *visibleRow(QWidget *page, const QString &group, const std::string &name)
    {
        form::RecordForm *form = nullptr;
        // The form is looked up anew on each poll, and rows are searched only once it is complete;
        // a group still to be made would otherwise pass for a missing one.
        if (!waitUntil([&] {
                form = shown<form::RecordForm>(page, QStringLiteral("RecordForm"), 0);
                return form && form->complete();
            }))
            return nullptr;
        form::RecordGroup *header = nullptr;
        // The loop does not stop at the first match, so if several visible groups carry the title
        // the last one is used.
        for (form::RecordGroup *each : page->findChildren<form::RecordGroup *>())
            if (each->isVisible() && labelWith(each, group))
                header = each;
        if (!header)
            return nullptr;
        // An open group is left alone. A closed one has to be scrolled into view before the click,
        // which goes to its place on the screen.
        if (!header->expanded()) {
            if (!scrollTo(form, header))
                return nullptr;
            click(header);
        }
        // Opening a group makes its rows again: the row is looked up each time.
        form::RecordField *row = nullptr;
        // The wait's own answer is not needed: a row that never came leaves `row` null, which is
        // tested below. Clearing it at the start of each poll keeps a pointer to a row that has
        // since been replaced from being returned.
        waitUntil([&] {
            row = nullptr;
            // Being visible is not enough: a row one pixel high or less has not been laid out yet,
            // and one without an action bar has no place for the "Menu" button that openMenu()
            // looks for.
            for (form::RecordField *field : page->findChildren<form::RecordField *>())
                if (field->isVisible() && field->height() > 1 && field->fieldState().field().name() == name && field->actionBar())
                    row = field;
            return row != nullptr && form->complete();
        });
        if (!row || !scrollTo(form, row))
            return nullptr;
        return row;
    }

    static form::RecordForm *findForm(QWidget *row)
    {
        for (QWidget *above = row->parentWidget(); above; above = above->parentWidget())
            if (auto *form = qobject_cast<form::RecordForm *>(above))
                return form;
        return nullptr;
    }

    // The menu a click on the row's "Menu" button pops up.
    QMenu *openMenu(form::RecordField *row)
    {
        // A null row is accepted and gives a null menu, so the result of visibleRow() can be
        // passed straight in.
        QAbstractButton *button = row ? buttonWithToolTip(row->actionBar(), QStringLiteral("Menu")) : nullptr;
        if (!button)
            return nullptr;
        click(button);
        QMenu *menu = nullptr;
        // A popup menu is a top-level window of its own, not a child of the row, so it is searched
        // for among the visible windows. On a timeout `menu` stays null and is answered so.
        waitUntil([&] {
            for (QWidget *top : visibleWindows())
                if (auto *popup = qobject_cast<QMenu *>(top); popup && popup->isVisible())
                    menu = popup;
            return menu != nullptr;
        });
        return menu;
    }

    // A null menu gives an empty list, so a test can check or print the entries of a menu that
    // never opened without a crash.
    static QStringList entries(QMenu *menu)
    {
        QStringList texts;
        if (menu)
            for (QAction *action : menu->actions())
                texts << action->text();
        return texts;
    }

    // Clicks the entry `text` of the open menu; the menu closes.
    void choose(QMenu *menu, const QString &text)
    {
        // A failed ASSERT only leaves this helper, not the test. Callers therefore wrap the call
        // in ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(menu);
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions())
            if (action->text() == text)
                chosen = action;
        ASSERT_TRUE(chosen) << entries(menu).join(", ").toStdString();
        // The menu may be deleted as it closes, which would leave the raw pointer dangling. The
        // guarded pointer turns null instead, and both gone and hidden count as closed.
        QPointer<QMenu> open(menu);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        ASSERT_TRUE(waitUntil([&] { return !open || !open->isVisible(); })) << "the menu closes";
    }

    // The window with the open menu over it: on a display, the screen as it shows them; on the
    // offscreen platform, the window with the menu painted over it where it popped up.
    void screenshotWithMenu(QMenu *menu, const QString &step)
    {
        ASSERT_TRUE(menu);
        QPixmap shot;
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            // Without this wait the screen could be captured before the menu has been drawn on it.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
            const QRect area = window->frameGeometry();
            shot = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        } else {
            // Grabbing the window paints its own widgets only; the menu is a separate window and
            // has to be added by hand.
            shot = window->grab();
            QPainter painter(&shot);
            // Both positions are global, so their difference is the menu's place inside the
            // picture: a menu at (500, 300) over a window at (100, 50) is painted at (400, 250).
            painter.drawPixmap(menu->geometry().topLeft() - window->geometry().topLeft(), menu->grab());
        }
        testing_support::savePicture(shot.toImage(), QStringLiteral("end_to_end_") + step);
    }

    // Asks the field's state rather than the text on screen, so it answers for the value that
    // would be saved.
    static bool isUnset(form::RecordField *row) { return row->fieldState().currentValue()->isUnset(); }
};

TEST_F(FieldMenuEndToEnd, NowFillsADateRowAndUndoRestoresIt)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    pages::ObjectPage *page = openInletPump();
    ASSERT_TRUE(page);
    form::RecordField *acquired = visibleRow(page, QStringLiteral("Life Details"), "DateAcquired");
    ASSERT_TRUE(acquired) << "the date acquired row shows its menu button";
    // The end of the test takes "unset" as proof that Undo worked, which means something only if
    // the row starts out unset.
    ASSERT_TRUE(isUnset(acquired)) << "the demo asset has no date acquired";

    QMenu *menu = openMenu(acquired);
    ASSERT_TRUE(menu) << "the button opens the field's menu";
    EXPECT_TRUE(entries(menu).contains(QStringLiteral("Now"))) << entries(menu).join(", ").toStdString();
    EXPECT_FALSE(entries(menu).contains(QStringLiteral("Clear"))) << "nothing to clear yet";
    EXPECT_FALSE(entries(menu).contains(QStringLiteral("Undo"))) << "nothing to undo yet";
    // The menu opens below its button, reaching left over the form (not right over the task
    // drawer), in a frame of its own: its edge is darker than its white background.
    QWidget *button = buttonWithToolTip(acquired->actionBar(), QStringLiteral("Menu"));
    // Mapped to global coordinates, since the geometry of a top-level menu is global too.
    const QRect below(button->mapToGlobal(QPoint(0, 0)), button->size());
    const QRect screen = button->screen()->availableGeometry();
    EXPECT_GE(menu->geometry().top(), below.bottom()) << "the menu opens below its button";
    // The limit is the button's right edge or the screen's, whichever is further left, plus one
    // pixel of tolerance: a button ending at 1290 on a screen ending at 1279 allows the menu to
    // reach 1280.
    EXPECT_LE(menu->geometry().right(), std::min(below.right(), screen.right()) + 1) << "the menu does not reach past its button";
    const QImage painted = menu->grab().toImage();
    // Compares the middle of the top edge with a point four pixels in from the right, halfway
    // down. With a background of 255 the edge must be darker than 235, so a faint difference in
    // shade does not pass as a frame.
    EXPECT_LT(qGray(painted.pixel(painted.width() / 2, 0)), qGray(painted.pixel(painted.width() - 4, painted.height() / 2)) - 20)
        << "the menu has a frame";
    ASSERT_NO_FATAL_FAILURE(screenshotWithMenu(menu, QStringLiteral("field_menu_date")));

    ASSERT_NO_FATAL_FAILURE(choose(menu, QStringLiteral("Now")));
    ASSERT_TRUE(waitUntil([&] { return !isUnset(acquired); })) << "Now fills the row";
    EXPECT_EQ(acquired->fieldState().change()->type(), meta::ChangeType::value);
    EXPECT_TRUE(waitUntil([&] { return page->hasUnsavedChanges(); }));
    auto *input = qobject_cast<form::DateInput *>(acquired->input());
    // Asserted here because the failure message further down reads the picker's text without a
    // check of its own.
    ASSERT_TRUE(input && input->picker());
    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    EXPECT_TRUE(waitUntil([&] { return input->picker() && input->picker()->text() == today; }))
        << "the row shows today, not " << input->picker()->text().toStdString() << " " << acquired->fieldState().toString();

    // The first menu has closed and may be gone, so the pointer is replaced by a newly opened one,
    // whose entries reflect the filled row.
    menu = openMenu(acquired);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(entries(menu).contains(QStringLiteral("Clear"))) << entries(menu).join(", ").toStdString();
    EXPECT_TRUE(entries(menu).contains(QStringLiteral("Undo"))) << entries(menu).join(", ").toStdString();
    ASSERT_NO_FATAL_FAILURE(screenshotWithMenu(menu, QStringLiteral("field_menu_date_filled")));
    ASSERT_NO_FATAL_FAILURE(choose(menu, QStringLiteral("Undo")));
    EXPECT_TRUE(waitUntil([&] { return isUnset(acquired); })) << "Undo restores the stored (empty) date";
    // An unset value alone would not prove the undo: a row changed to empty also reads as unset
    // but still has something to save. The change itself must be gone.
    EXPECT_EQ(acquired->fieldState().change()->type(), meta::ChangeType::none);
    EXPECT_TRUE(waitUntil([&] { return !page->hasUnsavedChanges(); })) << "nothing left to save";
}

TEST_F(FieldMenuEndToEnd, TheServersLookUpWritesTheValueItsHookAnswers)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    // The configured server extensions, as the extension store loads them with the session.
    const google::protobuf::Empty empty;
    // The request is captured by reference, so it has to outlive the task; runTask() hands back
    // the finished result while `empty` is still in scope.
    const auto configurations = testing_support::runTask(api::currentApiClient().call(
        [&empty](const api::Api &api) { return api.extensionService().getExtensionConfigurations(empty); }));
    ASSERT_TRUE(configurations.isSuccess()) << configurations.error()->toString();
    // Stored before the page is opened, so that the row's menu can offer the configured "Find
    // Owner". TearDown() takes it back.
    record::extensionConfigurations().setResult(*configurations.value());

    pages::ObjectPage *page = openInletPump();
    ASSERT_TRUE(page);
    form::RecordField *business = visibleRow(page, QStringLiteral("Identity"), "BusinessID");
    ASSERT_TRUE(business);
    QMenu *menu = openMenu(business);
    ASSERT_TRUE(entries(menu).contains(QStringLiteral("Find Owner"))) << entries(menu).join(", ").toStdString();
    ASSERT_NO_FATAL_FAILURE(choose(menu, QStringLiteral("Find Owner")));

    lists::LookUpDialog *dialog = nullptr;
    // The dialog can be visible before the hook has answered, so the wait also asks for its
    // tables, which the steps below use.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *top : visibleWindows())
            if (auto *shownDialog = qobject_cast<lists::LookUpDialog *>(top); shownDialog && shownDialog->isVisible())
                dialog = shownDialog;
        return dialog && dialog->tables();
    })) << "the look-up dialog shows the hook's answer" << topTexts().toStdString();
    EXPECT_EQ(dialog->title()->text(), QStringLiteral("Looks up the asset's owner code"));
    // The hook marks "P-200" as the default: it is chosen, and "Ok" takes it.
    ASSERT_TRUE(waitUntil([&] { return dialog->tables()->okButton() && !dialog->tables()->okButton()->isDisabled(); }))
        << "the default row is chosen";
    QPointer<lists::LookUpDialog> open(dialog);
    QTest::mouseClick(dialog->tables()->okButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !open || !open->isVisible(); })) << "Ok closes the dialog";
    // The value is checked in the field's state and then, separately, in the text the row shows,
    // since one could be right without the other.
    EXPECT_TRUE(waitUntil([&] { return business->fieldState().currentValue()->formattedValue() == "P-200"; }))
        << business->fieldState().toString();
    EXPECT_EQ(business->fieldState().change()->type(), meta::ChangeType::value);
    EXPECT_TRUE(waitUntil([&] { return fieldText(page, "BusinessID") == QStringLiteral("P-200"); })) << "the row shows the value";
    // The journal is not cleared during this test, so the count covers all of it: neither opening
    // the menu nor pressing "Ok" may send a second request.
    EXPECT_EQ(server->journal(QStringLiteral("POST /hooks/lookup/one-group")).size(), 1) << "the hook is asked once";
}

TEST_F(FieldMenuEndToEnd, TheCalculatorOfANumberRowWritesTheValueItWorkedOut)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    pages::ObjectPage *page = openInletPump();
    ASSERT_TRUE(page);
    form::RecordField *dimension = visibleRow(page, QStringLiteral("Dimensions"), "Dimension1");
    ASSERT_TRUE(dimension) << "the first dimension's row shows its menu button";

    QMenu *menu = openMenu(dimension);
    ASSERT_TRUE(menu);
    ASSERT_NO_FATAL_FAILURE(choose(menu, QStringLiteral("Calculator")));
    actions::CalculatorDialog *calculator = nullptr;
    // Unlike the look-up dialog, the calculator is found below the client's root widget and not
    // among the top-level windows.
    ASSERT_TRUE(waitUntil([&] {
        for (auto *dialog : root()->findChildren<actions::CalculatorDialog *>())
            if (dialog->isVisible())
                calculator = dialog;
        return calculator != nullptr;
    })) << topTexts().toStdString();
    using Key = actions::CalculatorEngine::Key;
    // The keys are worked through in the order pressed: 12 + 3 gives 15, and × 2 gives 30. A
    // calculator that multiplied first would end at 18, so the sequence tells the two apart.
    for (const Key key : {Key::digit1, Key::digit2, Key::add, Key::digit3, Key::multiply, Key::digit2})
        click(calculator->calculator()->key(int(key)));
    QAbstractButton *ok = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ok = buttonWith(calculator, QStringLiteral("Ok"))) && ok->isEnabled(); }));
    screenshot(QStringLiteral("field_menu_calculator"));
    click(ok);
    // (12 + 3) × 2, the value the calculator reported, whatever its lines showed.
    EXPECT_TRUE(waitUntil([&] {
        // The payload must hold a double, so a text "30" would fail. Exact comparison is fine here
        // because 30 has an exact binary representation.
        const meta::LooseValue value = dimension->fieldState().currentValue()->loosePayload();
        return std::holds_alternative<double>(value) && std::get<double>(value) == 30.0;
    })) << dimension->fieldState().toString();
    EXPECT_TRUE(waitUntil([&] { return page->hasUnsavedChanges(); }));
}

} // namespace field_menu_end_to_end
