// The financial tools in the running client against the fixture server: the expiry date
// calculator opened from the drawer's "Financial Utilities" offers "Run" once its filter is
// set, and the run's job reaches the job monitor; "Postings" of the posting tool opens its
// dialog over the server's postings; the posting and batch valuation forms open with the
// user's stored run parameters, filters and options.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "drawer_tools.h"

#include "custom_fields/financial_tool_inputs.h"
#include "custom_fields/financial_tool_rules.h"
#include "form/combo_box.h"
#include "form/date_time_picker.h"

#include "jobs/job_monitor_store.h"
#include "meta/keys/object_key.h"
#include "meta/records/change.h"
#include "meta/values/key_value.h"
#include "form/record_form.h"
#include "shell/models/drawer_entries.h"
#include "shell/views/app_drawer.h"

#include <QJsonArray>
#include <QCheckBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QRadioButton>
#include <QListWidget>
#include <QListView>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace end_to_end_testing;

// Opens financial tools from the drawer and checks them at three points: what the form shows, what
// its fields hold, and what the server's journal says was sent. Each test starts the client, signs
// in and opens one tool, then looks up form rows by attribute path. Forms and drawers fill in or
// are rebuilt while the tests run, so widgets are mostly looked up again inside a wait instead of
// being kept. Where a request is counted, the journal is emptied just before the click that sends
// it.
class FinancialToolsEndToEnd : public ClientEndToEnd {
protected:
    // Opens the tool titled `title` from the drawer's "Tools" → "Financial Utilities"; answers
    // its page once its task drawer shows `caption`.
    QWidget *openTool(const QString &title, const QString &caption)
    {
        shell::UtilityList *utilities = openToolsList(root(), QStringLiteral("FinancialUtilities"));
        if (!utilities)
            return nullptr;
        shell::Routes::clearTabGuard();
        // Rows that do not exist are skipped. If no title matches, nothing is tapped, the wait
        // below runs out and the answer is null.
        for (int i = 0; i < 8; ++i)
            if (utilities->row(i) && utilities->row(i)->title() == title) {
                // The signal is emitted directly instead of clicking, so the row need not be
                // scrolled into view.
                Q_EMIT utilities->row(i)->tapped();
                break;
            }
        QWidget *page = nullptr;
        // More than one object page can exist under the root, so the right one is told by being
        // visible and having a task drawer with the button `caption`. That also means the drawer
        // is ready for the test's next step.
        waitUntil([&] {
            for (auto *candidate : root()->findChildren<pages::ObjectPage *>())
                if (candidate->isVisible())
                    if (QWidget *drawer = shown(candidate, QStringLiteral("recordTaskDrawer"), 0);
                        drawer && buttonWith(drawer, caption))
                        page = candidate;
            return page != nullptr;
        });
        return page;
    }

    // Finds a row by the path of its object attribute, not by the field's name. Rows without such
    // an attribute are passed over, and visibility is not checked, so a row outside the visible
    // part of the form is found too. Null if there is none, which lets callers poll it.
    static form::RecordField *rowOf(QWidget *page, const std::string &path)
    {
        for (form::RecordField *row : page->findChildren<form::RecordField *>()) {
            const auto attribute = row->fieldState().field().objectAttribute();
            if (attribute && attribute->path() == path)
                return row;
        }
        return nullptr;
    }
};

// Follows one run through its whole course: the filter enables the button, the click sends one
// request carrying that filter, and the job answered is watched until it ends.
TEST_F(FinancialToolsEndToEnd, TheExpiryDateCalculatorRunsOnceItsFilterIsSetAndItsJobIsMonitored)
{
    startClient();
    signInToHome();
    QWidget *page = openTool(QStringLiteral("Expiry Date Calculator"), QStringLiteral("Run"));
    ASSERT_TRUE(page) << topTexts().toStdString();
    QWidget *drawer = shown(page, QStringLiteral("recordTaskDrawer"));
    QAbstractButton *run = buttonWith(drawer, QStringLiteral("Run"));
    ASSERT_TRUE(run);
    // The starting point for the check below: a button enabled from the beginning would prove
    // nothing about the filter.
    EXPECT_FALSE(run->isEnabled()) << "no filter yet";
    screenshot(QStringLiteral("financial_tools_run_disabled"));

    // The filter is chosen (through the field's state until the tool's filter input lands).
    form::RecordField *filter = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (filter = rowOf(page, "FilterObjectKey")) != nullptr; }));
    // The update goes into the field's state, where the page sees it as an edit. The id 7 has no
    // other use in this test, so finding it in the request below shows that it came from here.
    filter->fieldState().performUpdate(meta::makeUpdate(std::make_shared<const meta::KeyValue>(
        std::make_shared<const miravolt_api::ObjectKey>(
            meta::objectKeyFor(miravolt_api::ObjectType_ExpiryDateCalculator, {.id = 7})))));
    // The drawer may be missing for a moment while it is rebuilt, so both pointers are fetched on
    // each poll and a null drawer only means trying again.
    ASSERT_TRUE(waitUntil([&] {
        drawer = shown(page, QStringLiteral("recordTaskDrawer"), 0);
        run = drawer ? buttonWith(drawer, QStringLiteral("Run")) : nullptr;
        return run && run->isEnabled();
    })) << "a filter enables Run";
    screenshot(QStringLiteral("financial_tools_run_enabled"));

    // Emptied just before the click, so that the count of one and the entry at index 0 below can
    // only belong to this run.
    server->control("DELETE", QStringLiteral("journal"));
    // The drawer is rebuilt as the record changes: the tile is found again.
    drawer = shown(page, QStringLiteral("recordTaskDrawer"));
    run = buttonWith(drawer, QStringLiteral("Run"));
    ASSERT_TRUE(run && run->isEnabled());
    click(run);
    ASSERT_TRUE(waitUntil([&] {
        return server->journal(QStringLiteral("FinancialUtilitiesService/RunFinancialToolsProcess")).size() == 1;
    })) << "Run sends at once";
    // Reading the first entry is fine because the wait above has seen exactly one. Qt answers an
    // empty object for a missing key, so a request of another shape shows up below as 0 instead of
    // 7 rather than as a crash.
    const QJsonObject sent = server->journal(QStringLiteral("FinancialUtilitiesService/RunFinancialToolsProcess"))[0]
                                 .toObject()["request"].toObject()["ExpiryDateRecalculationProcessParameters"].toObject();
    EXPECT_EQ(sent["FilterObjectKey"].toObject()["int32Value"].toInt(), 7);
    // The monitor files the job under the tool itself, id 1, and not under the filter with id 7
    // that the run used.
    const meta::RecordKey tool(meta::RecordType::Object,
                               meta::objectKeyFor(miravolt_api::ObjectType_ExpiryDateCalculator, {.id = 1}));
    EXPECT_TRUE(waitUntil([&] { return !jobs::jobMonitorStore().forObject(tool).empty(); }))
        << "the answered job reaches the job monitor";
    screenshot(QStringLiteral("financial_tools_run_sent"));
    // This has to come after the job was seen in the store: before that the timer may not have
    // started, and the condition would hold at once. The wait has a limit of its own because the
    // job must first come to its end.
    EXPECT_TRUE(waitUntil([&] { return !jobs::jobMonitorStore().timerRunning(); }, 15'000))
        << "the monitor follows the job until it ends";
}

// Picks the second of two postings, so that a dialog which always sent the first one would fail.
TEST_F(FinancialToolsEndToEnd, PostingsOpensItsDialogOverTheServersPostings)
{
    startClient();
    signInToHome();
    QWidget *page = openTool(QStringLiteral("Post Transactions"), QStringLiteral("Postings"));
    ASSERT_TRUE(page) << topTexts().toStdString();
    QAbstractButton *postings = buttonWith(shown(page, QStringLiteral("recordTaskDrawer")), QStringLiteral("Postings"));
    ASSERT_TRUE(postings && postings->isEnabled());
    click(postings);
    QWidget *dialog = shown(root(), QStringLiteral("postingsDialog"));
    ASSERT_TRUE(dialog) << "Postings opens its dialog";
    // The dialog may be deleted when it closes; the guarded pointer lets the last check tell that
    // from a dialog still open.
    const QPointer<QWidget> open(dialog);
    QListView *list = nullptr;
    // The list can be visible before its postings have arrived, so the wait is for both rows; the
    // click below needs the second to exist.
    ASSERT_TRUE(waitUntil([&] {
        list = dialog->findChild<QListView *>(QStringLiteral("postings"));
        return list && list->isVisible() && list->model()->rowCount() == 2;
    })) << "the server's two postings";
    QAbstractButton *accept = buttonWith(dialog, QStringLiteral("Accept"));
    ASSERT_TRUE(accept);
    EXPECT_FALSE(accept->isEnabled()) << "nothing selected yet";
    screenshot(QStringLiteral("financial_tools_postings"));

    // A tap selects the March posting; "Accept" sends it as accepted and closes the dialog.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    // The button is looked up again rather than reusing the earlier pointer, in case the dialog
    // has replaced it upon the selection.
    ASSERT_TRUE(waitUntil([&] { return (accept = buttonWith(dialog, QStringLiteral("Accept"))) && accept->isEnabled(); }));
    screenshot(QStringLiteral("financial_tools_posting_selected"));
    // Emptied only after the dialog has loaded and a row is selected, so the journal then holds
    // just what "Accept" causes.
    server->control("DELETE", QStringLiteral("journal"));
    click(accept);
    ASSERT_TRUE(waitUntil([&] {
        return server->journal(QStringLiteral("FinancialUtilitiesService/RunFinancialToolsProcess")).size() == 1;
    }));
    const QJsonObject sent = server->journal(QStringLiteral("FinancialUtilitiesService/RunFinancialToolsProcess"))[0]
                                 .toObject()["request"].toObject()["PostTransactionsProcessParameters"]
                                 .toObject()["PostOrClear"].toObject();
    // Id 6 belongs to the row clicked, at index 1, so the selection has made its way into the
    // request.
    EXPECT_EQ(sent["PostID"].toInt(), 6);
    EXPECT_TRUE(sent["AcceptPostings"].toBool());
    EXPECT_TRUE(waitUntil([&] { return !open || !open->isVisible(); })) << "the dialog closed";
}

// Changes nothing in the form: all values checked here have to come from what the server has
// stored for the user.
TEST_F(FinancialToolsEndToEnd, ThePostingFormOpensWithTheStoredParametersAndFilter)
{
    startClient();
    signInToHome();
    QWidget *page = openTool(QStringLiteral("Post Transactions"), QStringLiteral("Postings"));
    ASSERT_TRUE(page) << topTexts().toStdString();
    custom_fields::SummaryFieldsWidget *summary = nullptr;
    // The widget exists before the stored parameters reach it, so the wait is for the text of slot
    // 2; the other slots and levels are then read without waiting.
    ASSERT_TRUE(waitUntil([&] {
        summary = page->findChild<custom_fields::SummaryFieldsWidget *>();
        return summary && summary->slotBox(2)->closedText() == QStringLiteral("Asset Type");
    })) << "the stored summary fields fill the slots";
    EXPECT_EQ(summary->slotBox(1)->closedText(), "Asset Priority");
    // The stored level belongs to the first slot only; the second must stay empty and not take
    // over the 2.
    EXPECT_EQ(summary->levelBox(1)->text(), "2");
    EXPECT_EQ(summary->levelBox(2)->text(), "");
    // Answers an empty text while the row or its picker is missing, so it can be polled and also
    // printed in the failure message.
    const auto dateShown = [&](const char *path) {
        form::RecordField *row = rowOf(page, path);
        auto *picker = row ? row->findChild<form::DateTimePicker *>() : nullptr;
        return picker ? picker->text() : QString();
    };
    EXPECT_TRUE(waitUntil([&] {
        return dateShown("OpeningTransactionDate") == QStringLiteral("01/07/2023") &&
               dateShown("ClosingTransactionDate") == QStringLiteral("30/06/2024");
    })) << "the opening and closing dates: " << dateShown("OpeningTransactionDate").toStdString();
    custom_fields::PostTransactionsValuationInput *types = nullptr;
    // The nineteen boxes include "All" at index 0, which leaves eighteen others. Waiting for the
    // full number keeps the loop below from passing over a half-built list.
    ASSERT_TRUE(waitUntil([&] {
        types = page->findChild<custom_fields::PostTransactionsValuationInput *>();
        return types && types->boxes().size() == 19;
    }));
    for (QCheckBox *box : types->boxes())
        EXPECT_TRUE(box->isChecked()) << box->text().toStdString();
    EXPECT_EQ(types->boxes()[0]->text(), "All");
    form::RecordField *filter = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        filter = rowOf(page, "FilterObjectKey");
        const auto key = filter ? filter->fieldState().currentValue() : nullptr;
        // Kept in a local variable because the pointers taken below point into it. Each step gives
        // null when the value is missing or of another kind, so the poll goes on until an object
        // key with id 12 is there.
        const meta::LooseValue raw = key ? key->loosePayload() : meta::LooseValue();
        const auto *message = std::get_if<meta::WireMessage>(&raw);
        const auto *held = message ? dynamic_cast<const miravolt_api::ObjectKey *>(message->get()) : nullptr;
        return held && held->int32value() == 12;
    })) << "the filter last run with the posting";
    // Waited for separately, since the key can be in the field before the filter's name is on
    // screen.
    EXPECT_TRUE(waitUntil([&] { return textShown(QStringLiteral("Pumps in poor condition")); }))
        << "the filter's name: " << topTexts().toStdString();
    screenshot(QStringLiteral("financial_tools_post_transactions_form"));
}

// Tells apart what the boxes show and what the field holds: an option can be part of the written
// value while its box is not ticked.
TEST_F(FinancialToolsEndToEnd, TheBatchValuationFormTicksTheFirstOptionsTheMethodAllows)
{
    startClient();
    signInToHome();
    QWidget *page = openTool(QStringLiteral("Batch Valuation"), QStringLiteral("Run"));
    ASSERT_TRUE(page) << topTexts().toStdString();
    custom_fields::BatchRevaluationOptionsInput *options = nullptr;
    // The height is tested as well as the number of boxes, so the form is not read before the
    // input has been given room for them.
    ASSERT_TRUE(waitUntil([&] {
        options = page->findChild<custom_fields::BatchRevaluationOptionsInput *>();
        return options && options->boxes().size() == 4 && options->height() > 80;
    })) << "the revaluation options";
    // Finds the input again on each call and stores it in the outer `options`, so later lines do
    // not use one the form has replaced. The texts come in the order of the boxes, which matters
    // because the lists are compared as a whole.
    const auto ticked = [&] {
        QStringList out;
        options = page->findChild<custom_fields::BatchRevaluationOptionsInput *>();
        if (!options)
            return out;
        for (QCheckBox *box : options->boxes())
            if (box->isChecked())
                out << box->text();
        return out;
    };
    // Reads the options from the field's stored message, not from the boxes. A missing value or
    // one of another type gives an empty list.
    const auto written = [&] {
        form::RecordField *row = rowOf(page, "BatchRevaluationOptionsValues");
        const auto value = row ? row->fieldState().currentValue() : nullptr;
        const meta::LooseValue raw = value ? value->loosePayload() : meta::LooseValue();
        const auto *message = std::get_if<meta::WireMessage>(&raw);
        const auto *held = message ? dynamic_cast<const miravolt_api::BatchRevaluationOptionsValues *>(message->get()) : nullptr;
        return held ? std::vector<int>(held->options().begin(), held->options().end()) : std::vector<int>();
    };
    // A new valuation's method is Replacement: only "Depreciate before" can change, and the
    // first selection is written whole.
    EXPECT_EQ(ticked(), QStringList{QStringLiteral("Depreciate before")});
    EXPECT_FALSE(options->boxes()[0]->isEnabled());
    // The value holds two options although only "Depreciate before" is ticked above: the limit is
    // stored but not shown as ticked under this method.
    EXPECT_EQ(written(), (std::vector<int>{miravolt_api::LimitACD, miravolt_api::DepreciateBefore}));
    EXPECT_TRUE(waitUntil([&] { return textShown(QStringLiteral("Asset costs")); }))
        << "the filter last run with a batch valuation: " << topTexts().toStdString();
    screenshot(QStringLiteral("financial_tools_batch_valuation_form"));

    // The method "Age" lets "Limit ACD" show ticked.
    QAbstractButton *age = nullptr;
    // Radio buttons are searched over the whole page by text, and hidden ones are left out so that
    // the one clicked belongs to the form on screen.
    for (auto *radio : page->findChildren<QRadioButton *>())
        if (radio->isVisible() && radio->text() == QStringLiteral("Age"))
            age = radio;
    ASSERT_TRUE(age);
    age->click();
    // Used only in the failure message. It gives the position of the alternative the value holds,
    // not the method chosen; a missing value gives 0, as a default-constructed variant holds its
    // first alternative.
    const auto method = [&] {
        form::RecordField *row = rowOf(page, "BatchRevaluationMethod");
        const auto value = row ? row->fieldState().currentValue() : nullptr;
        const meta::LooseValue raw = value ? value->loosePayload() : meta::LooseValue();
        return raw.index();
    };
    // The boxes follow the method some time after the click, so the whole list is polled, and both
    // ticks must be there together.
    EXPECT_TRUE(waitUntil([&] {
        return ticked() == QStringList{QStringLiteral("Limit ACD"), QStringLiteral("Depreciate before")};
    })) << ticked().join(", ").toStdString() << " method kind " << method() << " checked " << age->isChecked();
    // `options` is current here because ticked() has just refreshed it in the wait above.
    EXPECT_FALSE(options->boxes()[3]->isEnabled()) << "Age allows no expiry date option";
    screenshot(QStringLiteral("financial_tools_batch_valuation_age"));
}

} // namespace
