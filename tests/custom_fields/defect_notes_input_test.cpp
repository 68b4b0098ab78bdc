// The notes of an action's defects below its notes: when they are read, what the panel shows
// of the server's rows, and when it is left out.
#include "custom_fields_test_support.h"

#include "custom_fields/defect_notes_input.h"
#include "custom_fields/defect_notes_rules.h"

#include "meta/keys/object_key.h"
#include "support/screenshot.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace defect_notes_input_test {

using namespace custom_fields_testing;
using namespace miravolt_api;

const char *const findPath = "/miravolt_api.ViewService/Find";

// The index tells which cell of a row belongs to the column, whatever the order in which columns
// are added. Alias and caption start out equal.
RecordColumn column(const std::string &caption, int index, ValueType type)
{
    RecordColumn entry;
    entry.set_alias(caption);
    entry.set_caption(caption);
    entry.set_valuetype(type);
    entry.set_index(index);
    return entry;
}

AnyValue textValue(const std::string &text)
{
    AnyValue value;
    value.set_stringvalue(text);
    return value;
}

// The defects of action 4: defect 2 with notes, defect 3 without; the columns out of order.
FindResult defectRows(std::vector<std::tuple<int, std::string, std::string>> rows = {
                          {2, "Valve seized", "Flange bolts corroded"}, {3, "Gland leak", ""}})
{
    FindResult result;
    RecordSet *set = result.mutable_recordset();
    *set->add_columns() = column("Defect Notes", 2, ValueType_String);
    *set->add_columns() = column("Defect ID", 0, ValueType_Int32);
    *set->add_columns() = column("Defect Description", 1, ValueType_String);
    // Cells follow the column indexes 0, 1, 2 (id, description, notes), while the columns above
    // begin with the notes. Reading by column position would take the id 2 for the notes. An empty
    // list leaves the three columns and no row.
    for (const auto &[id, description, notes] : rows) {
        RecordRow *row = set->add_rows();
        row->add_columns()->set_int32value(id);
        *row->add_columns() = textValue(description);
        *row->add_columns() = textValue(notes);
    }
    return result;
}

class DefectNotesTest : public CustomFieldsTest {
protected:
    std::unique_ptr<OpenForm> openAction()
    {
        ActionEntity entity;
        entity.set_actionid(4);
        entity.mutable_record()->mutable_actionnotes()->set_value("Exercise valve fully");
        return open(objectKey(ObjectType_Action, 4), entity);
    }

    // The view of action 4's notes field, once its read has ended.
    custom_fields::ActionAndDefectNotesView *view(OpenForm &form, ObjectKey key, bool loaded = true)
    {
        // Adding the view to the window's layout gives it a parent, which deletes it later, so
        // callers must not delete the returned pointer. Earlier views stay in the window when a
        // test makes several.
        auto *shown = new custom_fields::ActionAndDefectNotesView(form.state("ActionNotes"), key, loaded);
        window.show(shown);
        testing_support::processPendingEvents();
        return shown;
    }

    // Counts the Find calls among all recorded paths, so a test compares totals, not the calls of
    // its last view.
    std::size_t finds()
    {
        std::size_t count = 0;
        for (const std::string &path : paths())
            count += path == findPath;
        return count;
    }

    static ObjectKey actionKey(int id = 4) { return meta::objectKeyFor(ObjectType_Action, {.id = id}); }

    Window window{QSize(600, 400)};
};

TEST_F(DefectNotesTest, ThePanelShowsTheDefectsWithNotesUnderTheOrdinaryInput)
{
    const auto form = openAction();
    // Queued after openAction(), whose load queues and uses answers of its own.
    reply(defectRows());
    custom_fields::ActionAndDefectNotesView *shown = view(*form, actionKey());
    ASSERT_EQ(finds(), 1u);
    const FindQuery query = request<FindQuery>(calls().calls().size() - 1);
    EXPECT_EQ(query.context(), "DefectsDetailsRelatedToAction");
    EXPECT_EQ(query.parameterobjectkey().int32value(), 4);
    EXPECT_TRUE(query.withoutdefaultcriteria());

    ASSERT_NE(shown->ordinaryInput(), nullptr);
    ASSERT_NE(shown->panel(), nullptr);
    EXPECT_EQ(shown->panel()->findChild<QLabel *>("DefectNotesTitle")->text(), "Defect Notes");
    const QList<QWidget *> entries = shown->panel()->findChildren<QWidget *>("DefectNotesEntry");
    ASSERT_EQ(entries.size(), 1) << "the defect without notes shows nothing";
    // The notes are the entry's title and the defect's description its subtitle; the id is checked
    // in the tooltip.
    EXPECT_EQ(entries[0]->findChild<QLabel *>("DefectNotesEntryTitle")->text(), "Flange bolts corroded");
    EXPECT_EQ(entries[0]->findChild<QLabel *>("DefectNotesEntrySubtitle")->text(), "Valve seized");
    EXPECT_EQ(entries[0]->toolTip(), "Defect ID : 2");
    testing_support::saveScreenshot(shown, QStringLiteral("defect_notes_panel"));

    // The panel is read once: later edits of the notes do not read it again.
    form->edit("ActionNotes", text("Exercise valve twice"));
    testing_support::processPendingEvents();
    EXPECT_EQ(finds(), 1u);
}

TEST_F(DefectNotesTest, NotesOfDigitsShowAsTheDigitsAndAPanelWithoutNotesShowsItsTitle)
{
    auto digits = custom_fields::defectNotesEntries(defectRows({{7, "Crack", "0042"}}));
    ASSERT_TRUE(digits && digits->size() == 1);
    // Notes made of digits come out as a number would, so the leading zeros of "0042" are gone.
    EXPECT_EQ((*digits)[0].notes, "42");
    EXPECT_EQ((*digits)[0].tooltip(), "Defect ID : 7");

    const auto form = openAction();
    reply(defectRows({{3, "Gland leak", ""}}));
    custom_fields::ActionAndDefectNotesView *shown = view(*form, actionKey());
    // A row without notes still yields a panel, only with no entries; a result without any rows
    // yields no panel.
    ASSERT_NE(shown->panel(), nullptr);
    EXPECT_TRUE(shown->panel()->findChildren<QWidget *>("DefectNotesEntry").isEmpty());
}

TEST_F(DefectNotesTest, NoPanelAndNoMessageForAMissingColumnAnEmptyResultOrAFailure)
{
    FindResult missing = defectRows();
    // Column 2 is the third one added, "Defect Description". Only its caption changes and its
    // alias stays, so this holds the match to the caption; one missing column leaves no entries,
    // even for rows with notes.
    missing.mutable_recordset()->mutable_columns(2)->set_caption("Description");
    EXPECT_FALSE(custom_fields::defectNotesEntries(missing));
    EXPECT_FALSE(custom_fields::defectNotesEntries(defectRows({})));

    const auto form = openAction();
    reply(missing);
    EXPECT_EQ(view(*form, actionKey())->panel(), nullptr);
    fail(api::StatusCode::Internal, "view failed");
    custom_fields::ActionAndDefectNotesView *failed = view(*form, actionKey());
    EXPECT_EQ(failed->panel(), nullptr);
    EXPECT_NE(failed->ordinaryInput(), nullptr);
    // One read for each view: the unusable result and the failure both came from a call that was
    // really made.
    EXPECT_EQ(finds(), 2u);
}

TEST_F(DefectNotesTest, NothingIsReadForANewActionAnotherTypeOrAnOlderServer)
{
    const auto form = openAction();
    const std::size_t before = finds();
    // No answer is queued for these views. A null panel could also come from a failed read, so the
    // unchanged count below is what proves that nothing was asked.
    EXPECT_EQ(view(*form, actionKey(), false)->panel(), nullptr) << "not loaded";
    EXPECT_EQ(view(*form, actionKey(0))->panel(), nullptr) << "a new action";
    // The id is the same as the action's, so only the object type can rule this key out.
    EXPECT_EQ(view(*form, meta::objectKeyFor(ObjectType_Defect, {.id = 4}))->panel(), nullptr);
    connect("4.2.5");
    EXPECT_EQ(view(*form, actionKey())->panel(), nullptr);
    EXPECT_EQ(finds(), before);
    // The limit lies between 4.2.5 and 4.2.6. The form is still the one opened at the start, so
    // the version that counts is the session's when the view is made, not when the form was
    // loaded.
    connect("4.2.6");
    reply(defectRows());
    EXPECT_NE(view(*form, actionKey())->panel(), nullptr);
}

} // namespace defect_notes_input_test
