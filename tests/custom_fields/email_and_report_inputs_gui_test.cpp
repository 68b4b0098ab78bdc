// What the user sees of the e-mail template bodies, the work-order report drop-down of a
// standard action and the short selectable lists of the selection dialogs, on forms the object
// record model builds, and what each writes into its record.
#include "custom_fields_test_support.h"

#include "custom_fields/email_body_input.h"
#include "custom_fields/selectable_list.h"
#include "custom_fields/work_order_report_input.h"

#include "commands/field_state_insert_extension.h"
#include "form/combo_box.h"
#include "lists/list_item_tile.h"
#include "meta/settings/unknown_error_notification.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/email/email_body.h"
#include "widgets/icons/object_type_icon.h"
#include "widgets/theme/miravolt_theme.h"

#include "miravolt_software/api_v4/email_templates.pb.h"
#include "miravolt_software/api_v4/standard_objects.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace email_and_report_inputs_test {

using namespace custom_fields_testing;
using namespace miravolt_api;

// Compared with the recorded path as a whole, so it must match to the letter.
const char *const workOrdersPath = "/miravolt_api.StandardActionService/GetWorkOrders";

// Has two paragraphs, a bold word and a placeholder in braces. HTML gives braces no meaning, so
// the placeholder must come through as ordinary text.
const char *const actionBody = "<p>Dear <b>contractor</b>,</p><p>{Action.ActionDescription} is due.</p>";

// The request template gets a subject but no text, and the work-order text is empty unless a test
// passes one.
GetAllEmailTemplatesResult templates(const std::string &actions, const std::string &wo = "")
{
    GetAllEmailTemplatesResult result;
    result.mutable_actions()->set_subject("Action");
    result.mutable_actions()->set_text(actions);
    result.mutable_wo()->set_subject("Work order");
    result.mutable_wo()->set_text(wo);
    result.mutable_requests()->set_subject("Request");
    return result;
}

// The name is what the drop-down shows and the definition is what the standard action stores, so a
// test can tell which of the two was used.
Report report(const std::string &name, const std::string &definition)
{
    Report entry;
    entry.set_reportname(name);
    entry.set_reportdefinition(definition);
    return entry;
}

GetWorkOrdersResult workOrders()
{
    GetWorkOrdersResult result;
    *result.add_report() = report("Standard work order", "<Report>standard</Report>");
    *result.add_report() = report("Contractor work order", "<Report>contractor</Report>");
    return result;
}

// Gives an empty string for anything that is not text, so a cleared field and an empty one look
// the same here.
std::string stored(const meta::Record &record, const std::string &name)
{
    const meta::LooseValue raw = record[name];
    const auto *text = std::get_if<std::string>(&raw);
    return text ? *text : std::string();
}

// Each open helper ends in watch(), so a test starts with a feed on its form's controller and an
// empty call log.
class EmailAndReportInputsTest : public CustomFieldsTest {
protected:
    std::unique_ptr<OpenForm> openTemplates(const std::string &actions, const std::string &wo = "")
    {
        // The e-mail templates are one object found by a string key of a single blank, not by a
        // number.
        auto form = open(meta::RecordKey(meta::RecordType::Object,
                                         meta::objectKeyFor(ObjectType_EmailMergeEditor, {.stringValue = " "})),
                         templates(actions, wo));
        watch(*form);
        return form;
    }
    std::unique_ptr<OpenForm> openStandardAction(const std::string &woFormat)
    {
        StandardActionEntity entity;
        entity.set_stdactionid(1);
        entity.mutable_record()->mutable_stdactiondescription()->set_value("Service pump");
        // An empty argument leaves the format unset in the message, which is how the "nothing
        // stored" case is made.
        if (!woFormat.empty())
            entity.mutable_record()->mutable_woformat()->set_value(woFormat);
        auto form = open(objectKey(ObjectType_StandardAction, 1), entity);
        watch(*form);
        return form;
    }
    // A change of `name` from outside the input (the server, another input).
    static void changeFromOutside(OpenForm &form, const std::string &name, meta::ValuePtr value)
    {
        // After the edit come the notification and a run of the event loop, so the input has
        // handled the new value by the time this returns.
        form.edit(name, std::move(value));
        form.controller()->notifySubscribers();
        testing_support::processPendingEvents();
    }
    void watch(const OpenForm &form)
    {
        // The old feed is dropped before the new one is built. Assigning alone would construct the
        // second while the first was still alive, which matters for tests that open several forms
        // in a row.
        feed.reset();
        feed = std::make_unique<testing_support::ScopedRecordStateFeed>(form.controller());
        // Forgets the calls of the load, so paths() lists just what the inputs asked.
        calls().clearCalls();
    }
    // Held by the fixture because it must outlast watch(). There is one at a time, for the form
    // opened last.
    std::unique_ptr<testing_support::ScopedRecordStateFeed> feed;
    Window window{QSize(800, 760)};
};

// ---- the e-mail bodies ----

TEST_F(EmailAndReportInputsTest, TheBodyShowsTheStoredHtmlFormattedWithTheCursorAtTheEnd)
{
    const auto form = openTemplates(actionBody);
    auto *input = new custom_fields::EmailBodyInput(form->state("actions.text"));
    window.show(input);

    QTextEdit *editor = input->editor();
    // The paragraph break appears as a newline and the placeholder keeps its braces.
    EXPECT_EQ(editor->toPlainText(), "Dear contractor,\n{Action.ActionDescription} is due.");
    QTextCursor bold(editor->document());
    // "Dear " fills positions 0 to 4, so "contractor" starts at 5. Selecting 6 to 7 covers its
    // "o", and charFormat() reports the character before the cursor, well inside the bold word.
    bold.setPosition(6);
    bold.setPosition(7, QTextCursor::KeepAnchor);
    EXPECT_EQ(bold.charFormat().fontWeight(), QFont::Bold) << "the markup is shown, not its tags";
    // characterCount() includes the closing paragraph separator, so the last cursor position is
    // one less: the 51 characters shown count as 52, and the cursor stands at 51.
    EXPECT_EQ(editor->textCursor().position(), editor->document()->characterCount() - 1);
    EXPECT_EQ(editor->height(), custom_fields::EmailBodyInput::editorHeight);
    EXPECT_TRUE(input->toolbar()->isVisible());
    EXPECT_LT(input->minimumSizeHint().width(), 400) << "the toolbar scrolls rather than widen a form column";
    // At 420 pixels the toolbar no longer fits in one row, which brings up the scroll bar tested
    // below.
    window.root.resize(420, 760);
    testing_support::processPendingEvents();
    auto *area = input->findChild<QScrollArea *>(QStringLiteral("emailBodyToolbarArea"));
    ASSERT_TRUE(area);
    EXPECT_TRUE(area->horizontalScrollBar()->isVisible()) << "a narrow column reaches the rest of the row sideways";
    EXPECT_GT(area->horizontalScrollBar()->maximum(), 0);
    // The scroll bar needs height of its own; without it the bar would take room from the buttons.
    EXPECT_GE(area->height(), input->toolbar()->height() + area->horizontalScrollBar()->height());
    window.root.resize(800, 760);
    testing_support::processPendingEvents();
    // The editor writes HTML in its own form, so a write on loading would show up here as a
    // different string from the stored one.
    EXPECT_EQ(stored(form->record(), "actions.text"), actionBody) << "showing it writes nothing";
    testing_support::saveScreenshot(&window.root, QStringLiteral("email_body_input"));
}

TEST_F(EmailAndReportInputsTest, EditsWriteTheDocumentsHtmlOnlyWhenItChanges)
{
    const auto form = openTemplates("", "   ");
    meta::FieldState &wo = form->state("wo.text");
    auto *input = new custom_fields::EmailBodyInput(wo);
    window.show(input);
    EXPECT_TRUE(input->editor()->toPlainText().isEmpty()) << "blanks give an empty editor";

    input->editor()->setFocus();
    QTest::keyClicks(input->editor(), QStringLiteral("H"));
    const std::string first = stored(form->record(), "wo.text");
    EXPECT_NE(first.find("<html>"), std::string::npos) << "the first keystroke writes HTML";
    EXPECT_NE(first.find(">H</p>"), std::string::npos) << first;
    // What is stored is the editor's document exactly as html() gives it, with no further change
    // on the way.
    EXPECT_EQ(first, input->html().toStdString());

    // Moving the cursor or selecting writes nothing.
    const meta::RecordStatePtr before = form->controller()->currentState();
    // Shift+Left selects the "H" and Home then drops the selection, so both a selection change and
    // a plain cursor move are covered.
    QTest::keyClick(input->editor(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(input->editor(), Qt::Key_Home);
    // Compares the state pointers and not the text, so even a write of identical HTML is noticed
    // if it makes a new state.
    EXPECT_EQ(form->controller()->currentState(), before);

    // Bold from the toolbar is an edit of the document: written as HTML.
    input->editor()->selectAll();
    // Works on the selection made just above. With no selection, the weight would apply to text
    // typed next and leave the document as it was.
    input->editor()->setFontWeight(QFont::Bold);
    EXPECT_NE(stored(form->record(), "wo.text").find("font-weight"), std::string::npos);
}

TEST_F(EmailAndReportInputsTest, TextTheEditorCannotReadAsHtmlIsShownPlainAndKeptUntilEdited)
{
    const auto form = openTemplates("Plain words, no markup & no tags");
    auto *input = new custom_fields::EmailBodyInput(form->state("actions.text"));
    window.show(input);
    // The lone ampersand is shown as it stands and not read as the start of an HTML entity.
    EXPECT_EQ(input->editor()->toPlainText(), "Plain words, no markup & no tags");
    EXPECT_EQ(stored(form->record(), "actions.text"), "Plain words, no markup & no tags");

    input->editor()->setFocus();
    // Sets the cursor behind the last word, so that the typed "!" comes right after "no tags".
    QTest::keyClick(input->editor(), Qt::Key_End);
    QTest::keyClicks(input->editor(), QStringLiteral("!"));
    // The first real edit turns the stored plain text into the editor's HTML, where the sentence
    // now ends in a paragraph tag.
    EXPECT_NE(stored(form->record(), "actions.text").find("no tags!</p>"), std::string::npos);
}

TEST_F(EmailAndReportInputsTest, AChangeFromOutsideReloadsAndClearingTakesTheFocusAway)
{
    const auto form = openTemplates(actionBody);
    meta::FieldState &actions = form->state("actions.text");
    auto *input = new custom_fields::EmailBodyInput(actions);
    window.show(input);

    // The editor follows the record here although nothing was typed, since the new HTML differs
    // from its own document.
    changeFromOutside(*form, "actions.text", text("<p>Replaced from the server</p>"));
    EXPECT_EQ(input->editor()->toPlainText(), "Replaced from the server");

    // The same document in the editor's own dialect changes nothing.
    const QString own = input->html();
    changeFromOutside(*form, "actions.text", text(own.toStdString()));
    EXPECT_EQ(input->editor()->toPlainText(), "Replaced from the server");

    // The editor needs the focus in an active window first; otherwise the hasFocus() check at the
    // end would pass without showing anything.
    input->editor()->setFocus();
    window.root.activateWindow();
    testing_support::processPendingEvents();
    changeFromOutside(*form, "actions.text", text(""));
    // Clearing the record does not empty the editor: its text stays on screen and the loss of
    // focus is the visible effect.
    EXPECT_EQ(input->editor()->toPlainText(), "Replaced from the server") << "the editor keeps its text";
    EXPECT_FALSE(input->editor()->hasFocus());
}

TEST_F(EmailAndReportInputsTest, InsertedPlaceholdersGoInAtTheSelectionStartOfEveryEditorOfTheField)
{
    const auto form = openTemplates("<p>Dear contractor</p>");
    meta::FieldState &actions = form->state("actions.text");
    auto *input = new custom_fields::EmailBodyInput(actions);
    // Both editors are built on the same field state, which is what ties their insertions
    // together.
    auto *second = new custom_fields::EmailBodyInput(actions);
    window.layout->addWidget(second);
    window.show(input);

    // "contractor" selected from its end back to its start: the base is the end.
    QTextCursor cursor = input->editor()->textCursor();
    cursor.setPosition(15);
    // The anchor is 15 and the position 5. Qt's selectionStart() would give 5, before
    // "contractor", but the text is expected at 15, where the selection began.
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    input->editor()->setTextCursor(cursor);

    const auto callbacks = commands::FieldStateInsertExtension::insertFieldCallbacks(actions);
    ASSERT_EQ(callbacks.size(), 2u) << "one for each editor";
    // The callback takes the bare field name; the braces seen in the result are added on
    // insertion.
    for (const auto &callback : callbacks)
        callback("Action.ActionDescription");
    EXPECT_EQ(input->editor()->toPlainText(), "Dear contractor{Action.ActionDescription}")
        << "the selected text stays";
    // The placeholder is 26 characters with its braces: 24 for the name and 2 for the braces.
    // Inserted at 15, it leaves the cursor at 41.
    EXPECT_EQ(input->editor()->textCursor().position(), 15 + 26) << "the cursor follows the insertion";
    EXPECT_EQ(second->editor()->toPlainText(), "Dear contractor{Action.ActionDescription}")
        << "without a cursor of its own the second editor takes it at the end";

    // The insertion reaches the record when pending events run, so the stored text may be read
    // only after this.
    testing_support::processPendingEvents();
    EXPECT_NE(stored(form->record(), "actions.text").find("contractor{Action.ActionDescription}"), std::string::npos)
        << "written after the frame";

    delete second;
    EXPECT_TRUE(commands::FieldStateInsertExtension::insertFieldCallbacks(actions).empty())
        << "closing one editor removes both registrations";
}

// ---- the work-order report of a standard action ----

TEST_F(EmailAndReportInputsTest, TheWorkOrderReportShowsTheStoredDefinitionsReportAndWritesAPick)
{
    const auto form = openStandardAction("<Report>standard</Report>");
    meta::FieldState &state = form->state("WOFormat");
    // Queued before the input is built, so that the answer is there when the input asks for the
    // reports.
    reply(workOrders());
    auto *input = new custom_fields::WorkOrderReportInput(state);
    window.show(input);
    testing_support::processPendingEvents();

    EXPECT_EQ(paths(), std::vector<std::string>{workOrdersPath});
    EXPECT_EQ(input->box()->height(), custom_fields::WorkOrderReportInput::boxHeight);
    // The record holds a definition and not a name, so the input finds the report whose definition
    // equals the stored one and shows that report's name.
    EXPECT_EQ(input->box()->closedText(), "Standard work order");
    input->box()->openMenu();
    EXPECT_EQ(input->box()->shownTexts(), (QStringList{"Standard work order", "Contractor work order"}));
    testing_support::saveScreenshot(&window.root, QStringLiteral("work_order_report_input"));
    // Row 1 is the contractor report. The pick stores its definition, and the closed box then
    // shows its name.
    input->box()->chooseShownRow(1);
    EXPECT_EQ(stored(form->record(), "WOFormat"), "<Report>contractor</Report>");
    EXPECT_EQ(input->box()->closedText(), "Contractor work order");

    // Cleared from outside (the clear-field command): the hint again.
    state.performUpdate(meta::makeCleared());
    testing_support::processPendingEvents();
    EXPECT_EQ(input->box()->closedText(), "Tap to select");
    EXPECT_FALSE(input->box()->value().has_value());
}

TEST_F(EmailAndReportInputsTest, TheWorkOrderReportShowsTheHintWithoutAMatchingReport)
{
    struct Case {
        const char *name;
        std::string stored;
        // Without a value the server call fails; this differs from an answer that holds no
        // reports.
        std::optional<GetWorkOrdersResult> answer;
    };
    const std::vector<Case> cases = {
        {"a definition no report has", "<Report>gone</Report>", workOrders()},
        {"no reports", "<Report>standard</Report>", GetWorkOrdersResult()},
        {"a failed read", "<Report>standard</Report>", std::nullopt},
        {"nothing stored", "", workOrders()},
    };
    // Collects the error notices of the round in progress and is cleared at the start of the next,
    // so each case counts its own.
    std::vector<meta::UnknownErrorNotification> posted;
    // The poster is global and the new one refers to the local `posted`, so the previous poster
    // must be put back before this test returns.
    const meta::NotificationPoster previous =
        meta::setNotificationPoster([&posted](const meta::UnknownErrorNotification &notification) {
            posted.push_back(notification);
        });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        posted.clear();
        const auto form = openStandardAction(c.stored);
        if (c.answer)
            reply(*c.answer);
        else
            fail(api::StatusCode::Unavailable, QStringLiteral("the server is down"));
        // Declared after the form, so it is destroyed first in each round and does not outlive the
        // field state it was given.
        custom_fields::WorkOrderReportInput input(form->state("WOFormat"));
        testing_support::processPendingEvents();
        // Loading counts as finished after a failure too, so the box shows its hint and does not
        // wait on.
        EXPECT_TRUE(input.loaded());
        EXPECT_EQ(input.box()->closedText(), "Tap to select");
        // An empty answer or an unknown definition is not an error; a notice is expected for the
        // failed call alone.
        EXPECT_EQ(posted.size(), c.answer ? 0u : 1u) << "a failed read is reported";
        EXPECT_EQ(stored(form->record(), "WOFormat"), c.stored) << "showing it writes nothing";
    }
    // Reached even when a check in the loop fails, because EXPECT goes on where ASSERT would
    // return and leave the poster pointing at `posted`.
    meta::setNotificationPoster(previous);
}

// ---- the selectable list ----

TEST_F(EmailAndReportInputsTest, TheSelectableListShadesEvenRowsAndTapsToggleTheSelection)
{
    // Holds the selection outside the list and is declared before it, so it is still there when
    // the list is destroyed.
    lists::SelectionController<std::string> single;
    custom_fields::SelectableList<std::string> list(
        {"Monthly summary", "Defect report", "Inspection list"}, single,
        [](const std::string &item) { return QString::fromStdString(item); }, ObjectType_DiaryEntry);
    window.show(&list);
    ASSERT_EQ(list.rowCount(), 3u);
    EXPECT_EQ(list.tile(1)->content().title, "Defect report");
    // Rows count from 0, so the first and third are shaded and the second is not.
    EXPECT_TRUE(list.band(0)->autoFillBackground());
    EXPECT_FALSE(list.band(1)->autoFillBackground());
    EXPECT_TRUE(list.band(2)->autoFillBackground());
    EXPECT_EQ(list.band(0)->palette().color(QPalette::Window), widgets::MiravoltTheme::of(&list).mutedListItemColor());
    auto *icon = list.tile(0)->findChild<widgets::ObjectTypeIcon *>();
    ASSERT_NE(icon, nullptr);
    // The icon follows the object type handed to the list, whatever the row's text is.
    EXPECT_EQ(icon->spec().asset, widgets::objectTypeIconSpec(ObjectType_DiaryEntry, std::nullopt, false, false).asset);

    // A dialog taller than the rows leaves them at their own height, at the top.
    list.setFixedHeight(600);
    testing_support::processPendingEvents();
    EXPECT_EQ(list.band(0)->height(), list.band(0)->sizeHint().height());
    // If three rows shared the 600 pixels, the last would end near the bottom; ending above 300
    // shows they are not stretched.
    EXPECT_LT(list.band(2)->geometry().bottom(), 300);

    QTest::mouseClick(list.tile(1), Qt::LeftButton);
    EXPECT_EQ(single.selection(), std::vector<std::string>{"Defect report"});
    EXPECT_TRUE(list.tile(1)->content().selected);
    // In single selection, choosing another row replaces the first choice, and the first tile
    // loses its mark without being tapped.
    QTest::mouseClick(list.tile(2), Qt::LeftButton);
    EXPECT_EQ(single.selection(), std::vector<std::string>{"Inspection list"}) << "a single selection moves";
    EXPECT_FALSE(list.tile(1)->content().selected);
    QTest::mouseClick(list.tile(2), Qt::LeftButton);
    EXPECT_TRUE(single.selection().empty()) << "a tap on the selected row deselects it";
    testing_support::saveScreenshot(&window.root, QStringLiteral("selectable_list"));

    // This controller allows several rows at once, so an empty selection after the tap comes from
    // the list's ignore flag and not from a limit of one.
    lists::SelectionController<std::string> many(true);
    custom_fields::SelectableList<std::string> ignoring(
        {"Monthly summary"}, many, [](const std::string &item) { return QString::fromStdString(item); },
        ObjectType_DiaryEntry, true);
    ignoring.show();
    QTest::mouseClick(ignoring.tile(0), Qt::LeftButton);
    EXPECT_TRUE(many.selection().empty()) << "with the ignore flag taps change nothing";

    // With no items there is no row to title, so an empty title function will do.
    custom_fields::SelectableList<std::string> empty({}, single, {}, ObjectType_DiaryEntry);
    EXPECT_EQ(empty.rowCount(), 0u);
    // Either way of taking up no room is accepted: no height asked for, or a maximum height of 0.
    EXPECT_EQ(empty.sizeHint().height() <= 0 || empty.maximumHeight() == 0, true) << "nothing at all";
}

} // namespace email_and_report_inputs_test
