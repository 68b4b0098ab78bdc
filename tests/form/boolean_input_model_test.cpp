/*
 * Drives a tick box model over form fields, with a fake clock in place of real time. An accepted
 * tick is either dispatched to the feed or, if a change callback was given, handed to that
 * callback alone. After a tick the box is disabled for 500 ms, and clicks made in that time are
 * dropped. Read-only fields, a refused pre-edit check and fields of another type must leave the
 * feed empty or the box disabled.
 */
#include "form/boolean_input_model.h"
#include "form/pre_edit_check.h"

#include "form_fixture.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

using namespace form;
using testing_support::AssetFieldOptions;

namespace {

class BooleanInputModelTest : public testing_support::FormFixture {
protected:
    testing_support::FakeClock clock;
};

} // namespace

TEST_F(BooleanInputModelTest, TickingWritesTrueAndTheBoxRestsFor500Milliseconds)
{
    const auto check = fieldState("UserCheck1");
    BooleanInputModel model(*check);
    EXPECT_FALSE(model.checked());
    ASSERT_TRUE(model.enabled());

    model.setChecked(true);
    ASSERT_EQ(feed.dispatched.size(), 1u);
    EXPECT_EQ(check->getCurrentValue()->toString(), "BooleanValue(true)");
    EXPECT_TRUE(model.checked());
    EXPECT_FALSE(model.enabled());

    // Probes both sides of the limit: at 499 ms the click is ignored, and one more millisecond
    // enables the box again.
    clock.advance(meta::Duration(499));
    model.setChecked(false);
    EXPECT_EQ(feed.dispatched.size(), 1u) << "a second click within 500 ms writes nothing";
    clock.advance(meta::Duration(1));
    EXPECT_TRUE(model.enabled());
    model.setChecked(false);
    EXPECT_EQ(feed.dispatched.size(), 2u);
}

TEST_F(BooleanInputModelTest, ReadOnlyFieldsAndARefusedPreEditCheckKeepTheBoxDisabled)
{
    const auto readOnly = fieldState("UserCheck1", AssetFieldOptions{.readOnly = true});
    EXPECT_FALSE(BooleanInputModel(*readOnly).enabled());

    // The check is set through a free function and outlives this test, so the previous one is kept
    // and put back at the end.
    const PreEditCheck previous = setPreEditCheck([](QObject *, meta::FieldState &) -> QCoro::Task<bool> { co_return false; });
    const auto refused = fieldState("UserCheck2");
    BooleanInputModel model(*refused);
    model.setChecked(true);
    EXPECT_FALSE(model.enabled());
    EXPECT_TRUE(feed.dispatched.empty());
    setPreEditCheck(previous);
}

TEST_F(BooleanInputModelTest, AFieldOfAnotherTypeShowsTheErrorAndWritesNothing)
{
    const auto notes = fieldState("AssetNotes");
    BooleanInputModel model(*notes);
    ASSERT_TRUE(model.errorText());
    EXPECT_EQ(*model.errorText(), QStringLiteral("TextInput cannot be used for ") + QString::fromStdString(notes->toString()));
    model.setChecked(true);
    EXPECT_TRUE(feed.dispatched.empty());
}

TEST_F(BooleanInputModelTest, AChangeCallbackTakesTheValueAndADisposedModelIgnoresItsTimer)
{
    const auto check = fieldState("UserCheck1");
    std::vector<std::string> received;
    auto model = std::make_unique<BooleanInputModel>(*check, [&](meta::ValuePtr v) { received.push_back(v->toString()); });
    model->setChecked(true);
    EXPECT_EQ(received, std::vector<std::string>{"BooleanValue(true)"});
    EXPECT_TRUE(feed.dispatched.empty());
    // The tick started the 500 ms rest, so the model is destroyed while that timer is pending;
    // advancing 600 ms passes the moment it would have fired.
    model.reset();
    clock.advance(meta::Duration(600));
    EXPECT_EQ(clock.pendingTimers(), 0u);
}
