// The save control over a fake record controller: busy while an operation runs (smaller,
// the operation's name as tooltip, pressing does nothing), broken after a failed save, the
// change-count badge, and pressing: the edited input loses its focus before the save starts.
#include "form/save_record_button.h"

#include "meta/records/revision.h"
#include "meta/results/err.h"
#include "meta/values/record_value.h"
#include "meta/values/string_value.h"
#include "support/fake_record_controller.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/buttons/miravolt_tick.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using testing_support::FakeRecordController;
using testing_support::TestRecordState;

// Puts `changes` pending updates on the record under distinct names, Field0, Field1 and so on, so
// a count of 2 really gives two entries. The passed fields carry the running operation or the
// failed result.
std::shared_ptr<TestRecordState> stateWith(meta::RecordStateFields fields, std::size_t changes)
{
    auto state = std::make_shared<TestRecordState>(std::move(fields));
    miravolt_api::ObjectKey key;
    key.set_objecttype(miravolt_api::ObjectType_Asset);
    key.set_int32value(3);
    // The badge counts the record's pending changes.
    meta::RecordFieldMap values;
    meta::ChangeMap pending;
    for (std::size_t i = 0; i < changes; ++i)
        pending.set("Field" + std::to_string(i), meta::makeUpdate(std::make_shared<meta::StringValue>(std::string("x"))));
    state->record = meta::Record(meta::RecordKey(meta::RecordType::Object, key),
                                 std::make_shared<const meta::RecordValue>(values, ""), meta::Revision(), pending);
    return state;
}

TEST(SaveRecordButtonTest, BusyBrokenBadgeAndPressing)
{
    auto controller = std::make_shared<FakeRecordController>();
    // The busy state is in place before the button exists, so the first checks cover what it takes
    // from the controller without any later notice.
    controller->state = stateWith({.op = meta::OpState{meta::StashItemOperationStatus::Submitting, "submitting changes"}}, 2);
    int saves = 0;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *editor = new QLineEdit(&window);
    layout->addWidget(editor);
    auto *button = new form::SaveRecordButton(controller, [&saves](auto) { ++saves; }, false, true, &window);
    layout->addWidget(button);
    window.show();
    testing_support::processPendingEvents();

    EXPECT_EQ(button->tick()->status(), widgets::MiravoltTickStatus::Busy);
    EXPECT_EQ(button->toolTip(), "submitting changes");
    EXPECT_EQ(button->tick()->width(), 18);
    EXPECT_EQ(button->badge(), std::optional<std::size_t>(2));
    button->press();
    EXPECT_EQ(saves, 0);

    auto failed = stateWith({.result = meta::StateResult(meta::Err(meta::ErrStatusCode::unhandled, "rejected"))}, 1);
    // Goes through setState because the button already exists and has to react. No events are
    // processed before the checks, so the tick, tooltip and width must change within this call.
    controller->setState(failed);
    EXPECT_EQ(button->tick()->status(), widgets::MiravoltTickStatus::Broken);
    EXPECT_EQ(button->toolTip(), "Save Changes");
    EXPECT_EQ(button->tick()->width(), 26);
    testing_support::saveScreenshot(&window, QStringLiteral("save_record_button"));

    editor->setFocus();
    testing_support::processPendingEvents();
    // Starts as true, so the last check fails both when the input keeps its focus and when the
    // save callback is not reached at all.
    bool focusedWhenSaving = true;
    // Shares the controller, whose state is now the failed one, so this press also shows that a
    // failed save can be tried again.
    auto *second = new form::SaveRecordButton(
        controller, [&](auto) { focusedWhenSaving = editor->hasFocus(); ++saves; }, false, true, &window);
    layout->addWidget(second);
    // Focused again just before the press, so that losing the focus can be put down to press() and
    // not to adding the second button.
    editor->setFocus();
    second->press();
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(focusedWhenSaving);

    // A control made disabled never saves.
    form::SaveRecordButton disabled(controller, [&saves](auto) { ++saves; }, false, false);
    // The count stays at 1, left there by the second button's save.
    disabled.press();
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(disabled.isEnabled());
}

} // namespace
