// Titles, lock marks, link labels and the link button's form; the source of a new object.
#include "pages/initial_source.h"
#include "pages/title_rules.h"

#include "meta/keys/object_key.h"
#include "meta/log/logging_client.h"
#include "record/object_state.h"
#include "miravolt_software/api_v4/asset.pb.h"

#include "../record/record_builders.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace {

using namespace miravolt_api;
using pages::LockMark;

TEST(TitleRulesTest, PageTitles)
{
    EXPECT_EQ(pages::titleCaseTypeName(ObjectType_EmailMergeEditor), "Email Merge Editor");
    EXPECT_EQ(pages::titleCaseTypeName(ObjectType_Asset), "Asset");

    // One set of inputs is narrowed step by step. Wide, the title is the record's own text;
    // narrow, it falls back to the type name; narrow and without record values, it is empty.
    pages::ObjectTitleInputs asset{ObjectType_Asset, true, true, "Inlet Pump 1", std::nullopt};
    EXPECT_EQ(pages::objectTitleText(asset), "Inlet Pump 1");
    asset.wide = false;
    EXPECT_EQ(pages::objectTitleText(asset), "Asset");
    asset.recordHasValues = false;
    EXPECT_EQ(pages::objectTitleText(asset), "");
    // This type shows its name even with both flags false, the combination that leaves the asset's
    // title empty.
    const pages::ObjectTitleInputs editor{ObjectType_EmailMergeEditor, false, false, std::nullopt, std::nullopt};
    EXPECT_EQ(pages::objectTitleText(editor), "Email Merge Editor");
    // With no text of its own, a wide title falls back to the spaced type name, not to an empty
    // one.
    const pages::ObjectTitleInputs untitled{ObjectType_StandardAction, true, true, std::nullopt, std::nullopt};
    EXPECT_EQ(pages::objectTitleText(untitled), "Standard Action");

    // Built in the system time zone, the date reads 09:30 whether or not the title converts it to
    // local time, so the expected text does not depend on the machine's zone.
    const QDateTime date(QDate(2024, 6, 4), QTime(9, 30), QTimeZone::systemTimeZone());
    EXPECT_EQ(pages::conditionHistoryTitle(date, "Routine"), "Routine, Tuesday, 4 June 2024 09:30 AM");
    EXPECT_EQ(pages::conditionHistoryTitle(date, std::nullopt), "Tuesday, 4 June 2024 09:30 AM");
    // The last input wins here: "Routine, date" is the title although "summary" is also given and
    // the page is wide.
    const pages::ObjectTitleInputs history{ObjectType_ConditionHistory, true, true, "summary", "Routine, date"};
    EXPECT_EQ(pages::objectTitleText(history), "Routine, date");
}

TEST(TitleRulesTest, LockMarksAndStatusText)
{
    EXPECT_EQ(pages::lockMarkFor({}, false), LockMark::None);
    EXPECT_EQ(pages::lockMarkFor({"completed"}, false), LockMark::CompletedCheck);
    // The lock text may carry more words after "Locked" and still gives the blinking lock.
    EXPECT_EQ(pages::lockMarkFor({"Locked by job"}, false), LockMark::BlinkingLock);
    // The flag alone is enough for this mark; no status text is needed.
    EXPECT_EQ(pages::lockMarkFor({}, true), LockMark::BusyAndLock);
    EXPECT_EQ(pages::lockStatusText({"Completed", "Locked"}), "Completed, Locked");
    // An empty list gives no text at all, which differs from an empty string.
    EXPECT_FALSE(pages::lockStatusText({}));
}

TEST(TitleRulesTest, LinkLabelAndButtonForm)
{
    const ObjectKey asset = meta::objectKeyFor(ObjectType_Asset, {.id = 12});
    EXPECT_EQ(pages::objectLinkLabel(asset), "Asset 12");
    // A string key adds nothing to the label, unlike the number 12 above. Link labels also keep
    // later words in lower case, where page titles capitalise each word.
    EXPECT_EQ(pages::objectLinkLabel(meta::objectKeyFor(ObjectType_AssetType, {.stringValue = "x"})), "Asset type");

    // For an object with a positive id the second argument alone picks the form: false gives the
    // menu, true the inline form.
    const pages::LinkButtonModel menu = pages::linkButtonModel(asset, false);
    EXPECT_EQ(menu.form, pages::LinkButtonModel::Form::Menu);
    EXPECT_TRUE(menu.offersIdEntry);
    EXPECT_EQ(menu.idText, "12");
    EXPECT_EQ(pages::linkButtonModel(asset, true).form, pages::LinkButtonModel::Form::Inline);

    // A new object has no id: the inline form with an empty id, whatever the setting.
    const ObjectKey fresh = meta::objectKeyFor(ObjectType_Asset);
    const pages::LinkButtonModel inlineForm = pages::linkButtonModel(fresh, false);
    EXPECT_EQ(inlineForm.form, pages::LinkButtonModel::Form::Inline);
    EXPECT_EQ(inlineForm.idText, "");
    // The text to copy is filled even though the shown id is empty, so one can't stand in for the
    // other.
    EXPECT_FALSE(inlineForm.copiedId.empty());
    // A negative id always gets the menu.
    EXPECT_EQ(pages::linkButtonModel(meta::objectKeyFor(ObjectType_Asset, {.id = -4}), true).form,
              pages::LinkButtonModel::Form::Menu);
}

// Tests here read the log through a client shared by the whole process, so it is emptied before
// each test; otherwise entries from an earlier test could satisfy a check.
class InitialSourceTest : public ::testing::Test {
protected:
    void SetUp() override { meta::loggingClient().clear(); }

    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. Entries without a message are skipped.
    static bool logged(const std::string &start)
    {
        for (const meta::LogEntry &entry : meta::loggingClient().view())
            if (entry.message() && entry.message()->rfind(start, 0) == 0)
                return true;
        return false;
    }

    // Builds the state of a working copy. Passing no raw text stands for a copy that holds no
    // source.
    static meta::RecordStatePtr activeCopy(const meta::RecordKey &key, std::optional<std::string> raw)
    {
        // The field map is empty, so whatever a test gets back from this record must come from the
        // raw text.
        const meta::Record record(key, std::make_shared<const meta::RecordValue>(meta::RecordFieldMap(), key.storageKey()),
                                  meta::Revision(), {}, std::move(raw));
        return std::make_shared<record::ObjectRecordState>(meta::RecordStateFields{}, record);
    }

    // The raw source the record keeps of `message` (its message JSON).
    static std::string rawSourceOf(const meta::RecordKey &key, const google::protobuf::Message &message)
    {
        // Going through a record gives the text in the form records themselves store, so the tests
        // need no hand-written JSON for a valid source.
        return *meta::Record::empty(key).withSource(message).rawSource();
    }
};

TEST_F(InitialSourceTest, RestoresTheWorkingCopyOfANewObject)
{
    // A key made without an id is that of a new object.
    const meta::RecordKey fresh(meta::RecordType::Object, meta::objectKeyFor(ObjectType_Asset));
    auto given = std::make_shared<AssetEntity>();
    given->set_status("given");

    // A saved item is fetched as usual.
    const meta::RecordKey saved(meta::RecordType::Object, meta::objectKeyFor(ObjectType_Asset, {.id = 3}));
    // The id decides: nothing is returned although both a copy and the opener's source are at
    // hand.
    EXPECT_FALSE(pages::initialSourceFor(saved, activeCopy(saved, "{}"), given));

    AssetEntity kept;
    kept.set_status("kept");
    // The two statuses differ, so the result shows which source was used: "kept" means the working
    // copy went before the opener's.
    const meta::MessagePtr restored = pages::initialSourceFor(fresh, activeCopy(fresh, rawSourceOf(fresh, kept)), given);
    ASSERT_TRUE(restored);
    EXPECT_EQ(dynamic_cast<const AssetEntity &>(*restored).status(), "kept");
    EXPECT_TRUE(logged("Restoring new item " + fresh.toString() + ", source: "));
    // The log names the length, never the record.
    for (const meta::LogEntry &entry : meta::loggingClient().view())
        EXPECT_EQ(entry.message()->find("kept"), std::string::npos);

    // Without a copy, or with one holding no source, the opener's source.
    EXPECT_EQ(pages::initialSourceFor(fresh, nullptr, given), given);
    // Pointers are compared, so the opener's own object must come back, not an equal one.
    EXPECT_EQ(pages::initialSourceFor(fresh, activeCopy(fresh, std::nullopt), given), given);
}

TEST_F(InitialSourceTest, UnreadableSourceAndTypesWithoutAnEmptyEntity)
{
    const meta::RecordKey fresh(meta::RecordType::Object, meta::objectKeyFor(ObjectType_Asset));
    auto given = std::make_shared<AssetEntity>();
    // This is valid JSON, but the message has no such field. Reading it fails, the failure is
    // logged and the opener's source is used instead.
    EXPECT_EQ(pages::initialSourceFor(fresh, activeCopy(fresh, R"({"Nope": 1})"), given), given);
    EXPECT_TRUE(logged("Restoring new item " + fresh.toString() + ", err: "));
    EXPECT_EQ(pages::initialSourceFor(fresh, activeCopy(fresh, "not json"), given), given);
    // A kept key may nest no deeper than the levels of the deepest message.
    const std::string deep = R"({"999":)" + std::string(194, '[') + std::string(194, ']') + "}";
    // The outer object and 194 arrays make 195 levels, one more than the 194 allowed.
    EXPECT_EQ(pages::initialSourceFor(fresh, activeCopy(fresh, deep), given), given);
    EXPECT_TRUE(logged("Restoring new item " + fresh.toString() +
                       ", err: AssetEntity: The JSON text has more than 194 levels of nested objects and arrays."));

    // The entries logged above begin with "Restoring new item" and would fail the check below that
    // no such entry exists.
    meta::loggingClient().clear();
    const meta::RecordKey request(meta::RecordType::Object, meta::objectKeyFor(ObjectType_Request));
    // The copy does hold a source, yet for this type no restore is tried: the opener's source
    // comes back and the log speaks of opening, not restoring.
    EXPECT_EQ(pages::initialSourceFor(request, activeCopy(request, "{}"), given), given);
    EXPECT_FALSE(logged("Restoring new item"));
    EXPECT_TRUE(logged("Opening new item " + request.toString()));
}

} // namespace
