/*
 * Follows a date from a picker's answer to the stored timestamp and back to the text on screen. A
 * scripted picker service, provided on the window, answers clicks at once and records its
 * requests, so the inputs run without a dialog; the last test drives the real dialogs instead. Two
 * readings of a timestamp meet here: a plain date is stored as UTC midnight of the picked day,
 * while a date with a time is built in the local zone. After a change to a record the tests run
 * pending events before looking again, since an input may have replaced its picker by then.
 */
#include "form/date_inputs.h"
#include "form/date_time_picker.h"
#include "form/local_date_time.h"
#include "form/today_calculation.h"
#include "form/simple_text_editing_input.h"
#include "widgets/dialogs/common_dialog.h"
#include "widgets/theme/miravolt_theme.h"

#include "form_fixture.h"
#include "input_window.h"
#include "../lists/wait_until.h"
#include "meta/runtime/provider.h"
#include "meta/values/date_value.h"
#include "miravolt_software/api_v4/value.pb.h"
#include "support/fake_clock.h"
#include "support/screenshot.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace form;
using testing_support::AssetFieldOptions;

namespace {

// Answers the pickers from a script and keeps what they were asked.
class ScriptedPickers final : public DateTimePickerService {
public:
    // Stays in place until a test changes it, so several clicks get the same answer. Unset stands
    // for a cancelled picker.
    std::optional<QDate> nextDate;
    std::optional<QTime> nextTime;
    std::vector<DateRequest> dateRequests;
    std::vector<QTime> timeRequests;

    QCoro::Task<std::optional<QDate>> pickDate(QWidget *, DateRequest request) override
    {
        dateRequests.push_back(request);
        // Nothing is awaited, so a QCoro task has its answer by the time the call returns, and a
        // click can be checked without waiting for a dialog.
        co_return nextDate;
    }
    QCoro::Task<std::optional<QTime>> pickTime(QWidget *, QTime initial) override
    {
        timeRequests.push_back(initial);
        co_return nextTime;
    }
};

class DateInputsTest : public testing_support::FormFixture, public testing_support::InputWindow {
protected:
    DateInputsTest()
    {
        // Widgets shown in the window find this service in place of the dialogs. It is provided in
        // the constructor, ahead of any input a test shows.
        meta::provide<DateTimePickerService>(&window, &pickers);
    }

    static LocalDateTime local(int year, int month, int day, int hour, int minute)
    {
        return LocalDateTime::fromDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime));
    }
    // Wraps a copy of the timestamp for use in a record. The value must hold one, since the
    // timestamp is dereferenced without a check.
    meta::ValuePtr dateValue(const LocalDateTime &value)
    {
        return std::make_shared<const meta::DateValue>(std::make_shared<const google::protobuf::Timestamp>(*value.timestamp()));
    }

    testing_support::FakeClock clock{QDateTime(QDate(2024, 6, 15), QTime(12, 0), QTimeZone::utc())};
    ScriptedPickers pickers;
};

} // namespace

TEST(LocalDateTimeTest, ValueTimeOfDayAndMidnight)
{
    google::protobuf::Timestamp nanosOnly;
    // Zero seconds with 5 nanos still counts as a value, so the seconds alone do not decide
    // whether there is one.
    nanosOnly.set_nanos(5);
    EXPECT_TRUE(LocalDateTime(nanosOnly).hasValue());
    EXPECT_FALSE(LocalDateTime().hasValue());
    EXPECT_FALSE(LocalDateTime().withTime(9, 30));

    const LocalDateTime afternoon = LocalDateTime::fromDateTime(QDateTime(QDate(2024, 3, 10), QTime(14, 7), Qt::LocalTime));
    const auto morning = afternoon.withTime(9, 30);
    ASSERT_TRUE(morning);
    // 14:07 on 10 March becomes 09:30 on the same day; date() likewise keeps the day and takes the
    // time back to local midnight.
    EXPECT_EQ(*morning->dateTime(), QDateTime(QDate(2024, 3, 10), QTime(9, 30), Qt::LocalTime));
    EXPECT_EQ(*afternoon.date()->dateTime(), QDateTime(QDate(2024, 3, 10), QTime(0, 0), Qt::LocalTime));

    miravolt_api::TimestampValue unset;
    EXPECT_FALSE(LocalDateTime::fromTimestampValue(unset).hasValue());
    EXPECT_FALSE(LocalDateTime().timestampValue().has_value());
    EXPECT_EQ(afternoon.timestampValue().value().seconds(), afternoon.timestamp()->seconds());
}

TEST(DateInputRulesTest, APickedDayReadsAsThatDayInEveryZone)
{
    // At offset zero local and UTC midnight are the same moment, and the checks below could not
    // tell a wrong reading from a right one.
    ASSERT_NE(QDateTime(QDate(2024, 3, 10), QTime(12, 0), Qt::LocalTime).offsetFromUtc(), 0)
        << "runs in the zone its run sets (TZ)";
    const LocalDateTime picked = LocalDateTime::utcMidnight(QDate(2024, 3, 10));
    // 10 March 2024 is day 19792 since 1 January 1970, and 19792 times 86400 is this number.
    EXPECT_EQ(picked.timestamp()->seconds(), 1710028800);
    EXPECT_EQ(picked.timestamp()->nanos(), 0);
    // Read in local time, the same moment in a zone five hours behind UTC is 19:00 on 9 March,
    // which would show the day before.
    EXPECT_EQ(DateInputRules::dateText(picked, true), QStringLiteral("10/03/2024"));
    EXPECT_EQ(DateInputRules::pickerInitialDate(picked, true), QDate(2024, 3, 10));
    EXPECT_EQ(meta::DateValue(std::make_shared<const google::protobuf::Timestamp>(*picked.timestamp())).formattedValue(),
              "Sun, Mar 10 2024")
        << "lists read stored dates the same way";
    EXPECT_EQ(DateInputRules::dateText(LocalDateTime(), true), QStringLiteral("Select date"));
    EXPECT_EQ(DateInputRules::pad(5), QStringLiteral("05"));
    EXPECT_EQ(DateInputRules::pad(12), QStringLiteral("12"));
    EXPECT_EQ(DateInputRules::timeText(QTime(9, 5)), QStringLiteral("09:05"));
    // 00:00 reads as no time chosen, which is why a value stored at local midnight shows this
    // prompt in the date time input.
    EXPECT_EQ(DateInputRules::timeText(QTime(0, 0)), QStringLiteral("Select time"));
}

TEST_F(DateInputsTest, PickingADayWritesItsUtcMidnight)
{
    const auto date = fieldState("UserDate1");
    auto *input = new DateInput(*date);
    show(input);
    DateTimePicker *picker = input->picker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->text(), QStringLiteral("Select date"));

    pickers.nextDate = QDate(2024, 3, 10);
    QTest::mouseClick(picker, Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(pickers.dateRequests.size(), 1u);
    const auto &request = pickers.dateRequests[0];
    // No date is stored yet, so the picker opens on today, taken from the fake clock in local
    // time.
    EXPECT_EQ(request.initial, clock.now().toLocalTime().date());
    EXPECT_EQ(request.minimum, QDate(1500, 1, 1));
    EXPECT_EQ(request.maximum, QDate(2500, 1, 1));
    EXPECT_EQ(request.locale, QLocale(QLocale::English, QLocale::UnitedKingdom));
    ASSERT_EQ(feed.dispatched.size(), 1u);
    const meta::LooseValue payload = date->getCurrentValue()->loosePayload();
    // std::get throws when the payload is not a wire message, and the cast gives null when the
    // message is not a Timestamp.
    const auto *stamp = dynamic_cast<const google::protobuf::Timestamp *>(std::get<meta::WireMessage>(payload).get());
    ASSERT_NE(stamp, nullptr);
    EXPECT_EQ(stamp->seconds(), 1710028800);
    EXPECT_EQ(stamp->nanos(), 0);
    QCoreApplication::processEvents();
    // The picker is fetched again: a change to the field's own value replaces it, so the earlier
    // pointer may no longer be valid.
    EXPECT_EQ(input->picker()->text(), QStringLiteral("10/03/2024"));

    pickers.nextDate.reset();
    QTest::mouseClick(input->picker(), Qt::LeftButton);
    EXPECT_EQ(pickers.dateRequests.back().initial, QDate(2024, 3, 10)) << "the picker reopens on the stored day";
    EXPECT_EQ(feed.dispatched.size(), 1u) << "a cancelled picker writes nothing";
    testing_support::saveScreenshot(&window, QStringLiteral("date_input"));
}

TEST_F(DateInputsTest, ADateKeepsItsPickerAcrossAnotherFieldsChangeAndMakesItAnewForItsOwn)
{
    setRecord({{"UserDate1", dateValue(LocalDateTime::utcMidnight(QDate(2024, 3, 10)))},
               {"UserDate2", dateValue(local(2024, 3, 10, 14, 7))}});
    const auto date = fieldState("UserDate1");
    const auto dateTime = fieldState("UserDate2");
    const auto description = fieldState("AssetDescription");
    auto *dateInput = new DateInput(*date);
    auto *dateTimeInput = new DateTimeInput(*dateTime);
    auto *inputs = new QWidget;
    auto *column = new QVBoxLayout(inputs);
    column->addWidget(dateInput);
    column->addWidget(dateTimeInput);
    show(inputs);
    // A QPointer turns null when its widget is destroyed, so it tells a kept picker from a new
    // one, even one at the same address.
    const QPointer<DateTimePicker> picker = dateInput->picker();
    const QPointer<SimpleDateTimeInput> both = dateTimeInput->input()->dateTimeInput();
    ASSERT_TRUE(picker && both);

    // Another field's edit tells every field's listeners: what the dates show is unchanged.
    changeElsewhere("AssetDescription", valueOf(*description, std::string("Pump 9")));
    QCoreApplication::processEvents();
    // Widgets given to deleteLater() go with this call; processEvents() alone may leave them, as
    // no event loop is running here. A replaced picker could otherwise still exist when the
    // pointers are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(dateInput->picker(), picker.data());
    EXPECT_TRUE(picker && picker->isVisible());
    EXPECT_EQ(dateTimeInput->input()->dateTimeInput(), both.data());
    EXPECT_TRUE(both && both->isVisible());

    // Its own new value: a new picker shows it, and the old one goes.
    changeElsewhere("UserDate1", dateValue(LocalDateTime::utcMidnight(QDate(2024, 3, 20))));
    changeElsewhere("UserDate2", dateValue(local(2024, 3, 20, 9, 30)));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(picker);
    ASSERT_NE(dateInput->picker(), nullptr);
    EXPECT_EQ(dateInput->picker()->text(), QStringLiteral("20/03/2024"));
    EXPECT_FALSE(both);
    ASSERT_NE(dateTimeInput->input()->dateTimeInput(), nullptr);
    EXPECT_EQ(dateTimeInput->input()->dateTimeInput()->timeInput()->picker()->text(), QStringLiteral("09:30"));

    // Read only from now on: the next notice makes the picker anew, read only.
    const QPointer<DateTimePicker> editable = dateInput->picker();
    date->setForcedReadOnly(true);
    changeElsewhere("AssetDescription", valueOf(*description, std::string("Pump 10")));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(editable);
    ASSERT_NE(dateInput->picker(), nullptr);
    EXPECT_TRUE(dateInput->picker()->readOnly());
}

TEST_F(DateInputsTest, ReadOnlyDatesNeitherOpenThePickerNorHover)
{
    const auto date = fieldState("UserDate1", AssetFieldOptions{.readOnly = true});
    setRecord({{"UserDate1", dateValue(LocalDateTime::utcMidnight(QDate(2024, 3, 10)))}});
    auto *input = new DateInput(*date);
    show(input);
    DateTimePicker *picker = input->picker();
    QTest::mouseClick(picker, Qt::LeftButton);
    // The enter event is sent straight to the picker, as hovering would otherwise depend on where
    // the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(picker, &enter);
    EXPECT_TRUE(pickers.dateRequests.empty());
    EXPECT_FALSE(picker->hovered());
    EXPECT_EQ(picker->textColour(), widgets::MiravoltTheme::of(picker).blurredTextColor());
}

TEST_F(DateInputsTest, DateTimeKeepsTheTimeForANewDayAndTheDayForANewTime)
{
    const auto unset = fieldState("UserDate2");
    auto *empty = new SimpleDateTimeInput(LocalDateTime(), {}, false);
    show(empty);
    EXPECT_EQ(empty->dateInput()->picker()->text(), QStringLiteral("Select date"));
    EXPECT_EQ(empty->timeInput()->picker()->text(), QStringLiteral("Select time"));
    // Without a day the time cannot be chosen, in line with withTime() having no result for an
    // empty date.
    EXPECT_TRUE(empty->timeInput()->picker()->readOnly());

    std::vector<LocalDateTime> reported;
    auto *input = new SimpleDateTimeInput(local(2024, 3, 10, 14, 7), [&](const LocalDateTime &v) { reported.push_back(v); },
                                          false);
    show(input);
    EXPECT_EQ(input->timeInput()->picker()->text(), QStringLiteral("14:07"));
    pickers.nextDate = QDate(2024, 3, 20);
    QTest::mouseClick(input->dateInput()->picker(), Qt::LeftButton);
    pickers.nextTime = QTime(9, 30);
    QTest::mouseClick(input->timeInput()->picker(), Qt::LeftButton);
    ASSERT_EQ(reported.size(), 2u);
    // The input is not given back what it reports, so both reports start from 10 March 14:07: the
    // first changes the day to the 20th, the second keeps the 10th and changes the time.
    EXPECT_EQ(*reported[0].dateTime(), QDateTime(QDate(2024, 3, 20), QTime(14, 7), Qt::LocalTime));
    EXPECT_EQ(*reported[1].dateTime(), QDateTime(QDate(2024, 3, 10), QTime(9, 30), Qt::LocalTime));
    EXPECT_EQ(pickers.timeRequests, std::vector<QTime>{QTime(14, 7)});

    auto *midnight = new SimpleDateTimeInput(local(2024, 3, 10, 0, 0), {}, false);
    show(midnight);
    EXPECT_EQ(midnight->dateInput()->picker()->text(), QStringLiteral("10/03/2024"));
    EXPECT_EQ(midnight->timeInput()->picker()->text(), QStringLiteral("Select time"));
    testing_support::saveScreenshot(&window, QStringLiteral("date_time_input"));
}

TEST_F(DateInputsTest, FindConditionsShowTheirDateChoices)
{
    // A relative condition gets an editable text in place of the picker, and a named one gets a
    // label that still opens the picker.
    miravolt_api::AnyValue relative;
    relative.mutable_datechoice()->set_id("1");
    relative.mutable_datechoice()->set_name("today");
    int filterEdits = 0;
    // The condition is edited in place: the input writes the typed text into the AnyValue it
    // points to, and the callback for a picked date is left empty.
    auto *today = new SimpleDateInput(LocalDateTime(), {},
                                      SimpleDateInput::Options{.conditionValue = &relative,
                                                               .onFilterEdited = [&] { ++filterEdits; }});
    miravolt_api::AnyValue named;
    named.mutable_datechoice()->set_id("7");
    named.mutable_datechoice()->set_name("Start of month");
    auto *choice = new SimpleDateInput(LocalDateTime(), {}, SimpleDateInput::Options{.conditionValue = &named});
    show(today);
    show(choice);
    EXPECT_EQ(today->picker(), nullptr);
    auto *relativeInput = today->findChild<TodayCalculationInput *>();
    ASSERT_NE(relativeInput, nullptr);
    auto *label = choice->findChild<QLabel *>(QStringLiteral("dateChoice"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Start of month"));
    testing_support::saveScreenshot(&window, QStringLiteral("date_choices"));

    QWidget *editor = relativeInput->editor()->editor();
    focus(editor);
    // Selected text is replaced by the first key, so the old expression does not stay in front of
    // the new one.
    qobject_cast<QLineEdit *>(editor)->selectAll();
    QTest::keyClicks(editor, QStringLiteral(" Today + 7 "));
    EXPECT_GT(filterEdits, 0);
    focus(elsewhere);
    EXPECT_EQ(relative.datechoice().id(), "1");
    // Outer spaces are dropped, while case and inner spacing stay as typed.
    EXPECT_EQ(relative.datechoice().name(), "Today + 7");

    QTest::mouseClick(label, Qt::LeftButton);
    // One request in total: typing the relative date opened no picker, the click on the label did.
    EXPECT_EQ(pickers.dateRequests.size(), 1u);
}

TEST_F(DateInputsTest, AnInvalidRelativeDateShowsTheErrorAndStaysAsTyped)
{
    std::vector<QString> reports;
    auto *input = new TodayCalculationInput(QString(), [&](const QString &text) { reports.push_back(text); });
    show(input);
    QWidget *editor = input->editor()->editor();
    focus(editor);
    focus(elsewhere);
    EXPECT_FALSE(widgets::commonDialogOpen()) << "an empty text is ignored";
    focus(editor);
    QTest::keyClicks(editor, QStringLiteral("tomorrow"));
    focus(elsewhere);
    // The common dialog of the shared widgets, on the window's navigator.
    ASSERT_TRUE(widgets::commonDialogOpen());
    auto *shown = window.findChild<widgets::DialogView *>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->title(), QStringLiteral("Error"));
    EXPECT_EQ(shown->body(), QStringLiteral("Invalid date format.\nPlease try again."));
    // The rejected text stays in the editor, where it can be corrected, and the callback has not
    // been called with it.
    EXPECT_EQ(input->controller().text(), QStringLiteral("tomorrow"));
    EXPECT_TRUE(reports.empty());
    QAbstractButton *ok = nullptr;
    for (QAbstractButton *button : window.findChildren<QAbstractButton *>()) {
        if (button->text() == QStringLiteral("OK"))
            ok = button;
    }
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(widgets::commonDialogOpen());
}

namespace {

// Answers the picker dialog shown above `parent` by clicking its button `role` once it shows.
void answerPickerDialog(QWidget *parent, QDialogButtonBox::StandardButton button)
{
    QDialog *dialog = nullptr;
    // The dialog opens in its own time, so it is polled for. Only a visible one counts: a dialog
    // closed by an earlier pick may still be a child of the parent.
    ASSERT_TRUE(lists_testing::waitUntil([&] {
        for (QDialog *shown : parent->findChildren<QDialog *>())
            if (shown->isVisible())
                dialog = shown;
        return dialog != nullptr;
    }));
    auto *box = dialog->findChild<QDialogButtonBox *>();
    // A failed ASSERT leaves just this helper; the caller goes on and then fails in its own wait.
    ASSERT_TRUE(box);
    QTest::mouseClick(box->button(button), Qt::LeftButton);
}

} // namespace

TEST(DialogPickersTest, TheConfirmedDayAndTimeAreAnsweredAndACancelAnswersNone)
{
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    DateTimePickerService &pickers = dialogDateTimePickers();
    const auto pick = [&](QDialogButtonBox::StandardButton button) {
        // The outer optional says whether the picker has answered, the inner one what it answered:
        // a cancel is an outer value holding an empty inner one.
        std::optional<std::optional<QDate>> answer;
        // The lambda captures nothing and gets its data as arguments: captures would die with the
        // temporary lambda while the coroutine is still suspended. The variables it refers to live
        // on, because pick waits for the answer.
        [](DateTimePickerService &service, QWidget *from, std::optional<std::optional<QDate>> &out) -> QCoro::Task<void> {
            DateTimePickerService::DateRequest request{QDate(2024, 6, 15), QDate(2000, 1, 1), QDate(2100, 1, 1), QLocale::c()};
            out = co_await service.pickDate(from, request);
        }(pickers, &parent, answer);
        // The task has already started and is waiting on its dialog, so the button can be pressed
        // from here.
        answerPickerDialog(&parent, button);
        EXPECT_TRUE(lists_testing::waitUntil([&] { return answer.has_value(); })) << "the picker answers once its dialog closes";
        return answer.value_or(std::nullopt);
    };
    // The day is left untouched in the dialog, so OK answers with the initial one.
    EXPECT_EQ(pick(QDialogButtonBox::Ok), QDate(2024, 6, 15));
    EXPECT_EQ(pick(QDialogButtonBox::Cancel), std::nullopt);

    std::optional<std::optional<QTime>> time;
    [](DateTimePickerService &service, QWidget *from, std::optional<std::optional<QTime>> &out) -> QCoro::Task<void> {
        out = co_await service.pickTime(from, QTime(9, 30));
    }(pickers, &parent, time);
    answerPickerDialog(&parent, QDialogButtonBox::Ok);
    EXPECT_TRUE(lists_testing::waitUntil([&] { return time.has_value(); }));
    EXPECT_EQ(time.value_or(std::nullopt), QTime(9, 30));
}
