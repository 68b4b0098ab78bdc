// Code lists: the model's three maps, the service's loads against a recording channel,
// cached answers after a failure, lists the server stopped returning, CodeListId from an
// attribute parameter, and the cache emptied with the session cache.
#include "record/code_field_service.h"

#include "meta/future/clear_session_cache.h"
#include "meta/values/code_list_value.h"

#include "fake_offline_data.h"
#include "record_builders.h"
#include "record_test_support.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <gtest/gtest.h>

namespace {

using namespace record_testing;
using miravolt_api::CodeList;
using record::CodeListId;
using testing_support::runTask;

// The service path a load of code lists is expected to call; the test of a load by name compares
// it with the recorded paths.
const std::string getCodeLists = "/miravolt_api.KnowledgeBaseService/GetCodeLists";

// Each item carries the list's own id and a description derived from its code, so code 2 reads
// "code 2". Codes are added as given, without removing repeats: {7, 7} makes two items with the
// same code, which the model test relies on.
CodeList codeList(int id, std::string name, std::vector<int> codes)
{
    CodeList list;
    list.set_codelistid(id);
    list.mutable_codelistname()->set_value(std::move(name));
    for (int code : codes) {
        auto *item = list.add_items();
        item->set_codeid(code);
        item->set_codelistid(id);
        item->set_description("code " + std::to_string(code));
    }
    return list;
}

// An empty vector gives a valid answer that holds no lists, which is how a test says that the
// server no longer returns one.
miravolt_api::GetCodeListsResult lists(std::vector<CodeList> all)
{
    miravolt_api::GetCodeListsResult result;
    for (auto &list : all)
        *result.add_lists() = list;
    return result;
}

// gtest builds the fixture anew for each test, so the service member is never carried over from
// one test to the next.
class CodeFieldServiceTest : public RecordServiceTest {
protected:
    template <typename T>
    std::string outcome(const meta::FutureValue<T> &value)
    {
        // Runs the load to its end. The failure is looked at first; after that "ok" needs both a
        // value in the state and something inside that value, so a value that is present but null
        // reads as "empty".
        const auto state = runTask(value.stateWithValue());
        if (state->failure())
            return client_testing::describe(state->failure());
        return state->value() && *state->value() ? "ok" : "empty";
    }

    record::CodeFieldService service;
};

TEST_F(CodeFieldServiceTest, TheModelFindsListsByIdNameAndCode)
{
    record::CodeListModel &model = service.model();
    model.putList(codeList(12, "Condition", {1, 2}));
    ASSERT_TRUE(model.getList(CodeListId::named("condition")));
    EXPECT_EQ(model.getList(CodeListId::named("condition"))->codelistid(), 12);
    EXPECT_EQ(model.getList(CodeListId::withCodeId(2))->codelistid(), 12);
    EXPECT_EQ(model.getItem(2)->description(), "code 2");

    // A code that occurs twice in one list is expected to find no item at all, neither the first
    // nor the last.
    model.putList(codeList(13, "Twice", {7, 7}));
    EXPECT_FALSE(model.getItem(7));
    // An id with nothing set must match no list, even while the model holds lists 12 and 13.
    EXPECT_FALSE(model.getList(CodeListId()));

    // Removing by list id must also clear the entries by name and by code, or those lookups would
    // still return the dropped list. The second removal finds nothing and answers false.
    EXPECT_TRUE(model.removeList(CodeListId::withListId(12)));
    EXPECT_FALSE(model.getList(CodeListId::withListId(12)));
    EXPECT_FALSE(model.getList(CodeListId::named("Condition")));
    EXPECT_FALSE(model.getItem(1));
    EXPECT_FALSE(model.removeList(CodeListId::withListId(12)));
}

TEST_F(CodeFieldServiceTest, LoadsAListAndAskedForItByNameOrId)
{
    // Three loads are made here but only this one is awaited. The single recorded path below shows
    // that making a load and reading its key sends nothing.
    const auto byName = service.loadList(CodeListId::named("Condition"));
    EXPECT_EQ(byName.key(), "CodeListId(Condition)");
    EXPECT_EQ(service.loadList(CodeListId::withListId(12)).key(), "CodeListId(12)");
    EXPECT_EQ(service.loadList(CodeListId::withCodeId(3)).key(), "CodeListId(Code(3))");

    reply(lists({codeList(12, "Condition", {1, 2})}));
    EXPECT_EQ(outcome(byName), "ok");
    EXPECT_EQ(paths(), std::vector<std::string>{getCodeLists});
    const auto sent = request<miravolt_api::GetCodeListsQuery>(0);
    ASSERT_EQ(sent.codelistname_size(), 1);
    EXPECT_EQ(sent.codelistname(0), "Condition");
    // Sizes are never negative, so a sum of 0 means that both id fields are empty and the request
    // asks by name alone.
    EXPECT_EQ(sent.codelistid_size() + sent.codeid_size(), 0);
    EXPECT_FALSE(sent.has_system());
    // The list was asked for by name and is found by id, so the answer is stored under the ids it
    // carries, not just under the one requested.
    EXPECT_EQ(service.getList(CodeListId::withListId(12))->items_size(), 2);
}

TEST_F(CodeFieldServiceTest, AListWithOnlyACodeIdIsFetchedByItsCode)
{
    reply(lists({codeList(12, "Condition", {1, 2})}));
    EXPECT_EQ(outcome(service.loadList(CodeListId::withCodeId(2))), "ok");
    const auto sent = request<miravolt_api::GetCodeListsQuery>(0);
    ASSERT_EQ(sent.codeid_size(), 1);
    EXPECT_EQ(sent.codeid(0), 2);
    // Code 1 was never requested. It is found because the whole list that came back for code 2 is
    // kept.
    EXPECT_EQ(service.getList(CodeListId::withCodeId(1))->codelistid(), 12);
}

TEST_F(CodeFieldServiceTest, AKnownCodeIsOkWithoutACall)
{
    service.model().putList(codeList(12, "Condition", {1, 2}));
    const auto item = service.loadItem(2);
    EXPECT_EQ(item.key(), "Code(2)");
    // The state is read before anything is run: a code the model already holds has to be ok at
    // once, not after a first await.
    EXPECT_EQ(item.currentState()->status(), meta::FutureValueStatus::ok);
    EXPECT_EQ(outcome(item), "ok");
    EXPECT_TRUE(paths().empty());
}

TEST_F(CodeFieldServiceTest, AFailedFetchAnswersTheCachedListElseNotFound)
{
    // With nothing cached, the caller sees not_found with the requested id, not the Internal error
    // of the call.
    fail(api::StatusCode::Internal, QStringLiteral("down"));
    EXPECT_EQ(outcome(service.loadList(CodeListId::withListId(12))),
              "Err not_found No CodeField list for Code with id 'CodeListId(12)' was found");

    // The same failure with list 12 in the model must answer that list and leave it there, as the
    // lookup of code 1 confirms.
    service.model().putList(codeList(12, "Condition", {1}));
    fail(api::StatusCode::Internal, QStringLiteral("down"));
    EXPECT_EQ(outcome(service.loadList(CodeListId::withListId(12))), "ok");
    EXPECT_TRUE(service.getItem(1));

    // The cached list holds code 1 alone, so it cannot answer for 99. The message names the bare
    // code here, where a list load names the CodeListId.
    fail(api::StatusCode::Internal, QStringLiteral("down"));
    EXPECT_EQ(outcome(service.loadItem(99)), "Err not_found No CodeField list for Code with id '99' was found");
}

TEST_F(CodeFieldServiceTest, AListTheServerNoLongerReturnsIsDropped)
{
    service.model().putList(codeList(12, "Condition", {1, 2}));
    // A successful answer without lists differs from a failed call: it overrules the cache, so
    // list 12 has to go from the id, name and code lookups.
    reply(lists({}));
    EXPECT_EQ(outcome(service.loadList(CodeListId::withListId(12))),
              "Err not_found No CodeField list for Code with id 'CodeListId(12)' was found");
    EXPECT_FALSE(service.getList(CodeListId::withListId(12)));
    EXPECT_FALSE(service.getList(CodeListId::named("Condition")));
    EXPECT_FALSE(service.getItem(1));
}

TEST_F(CodeFieldServiceTest, OfflineTheListsComeFromTheOfflineCopy)
{
    FakeOfflineData local;
    local.codeLists.push_back(codeList(12, "Condition", {1}));
    // Set before the load is made and run; the empty paths then show that the answer came from the
    // local copy without a call.
    offline = true;
    EXPECT_EQ(outcome(service.loadList(CodeListId::named("Condition"))), "ok");
    EXPECT_TRUE(paths().empty());
    ASSERT_EQ(local.codeListReads.size(), 1u);
    EXPECT_EQ(local.codeListReads[0].name, "Condition");
}

TEST_F(CodeFieldServiceTest, ClearingTheSessionCacheEmptiesTheModel)
{
    service.model().putList(codeList(12, "Condition", {1}));
    // The dispatch is awaited inside the task, so the handlers it waits for have finished before
    // the lookups below.
    runTask([]() -> QCoro::Task<void> { co_await meta::clearSessionCache.dispatch(); }());
    EXPECT_FALSE(service.getList(CodeListId::withListId(12)));
    EXPECT_FALSE(service.getItem(1));
}

TEST(CodeListIdTest, FromParameter)
{
    using namespace miravolt_api;
    // A value object that exists but holds no text, as opposed to a null pointer.
    const meta::ValuePtr unset = std::make_shared<const meta::StringValue>(std::nullopt);
    // Tells a missing id, "nothing", apart from an id that is present, whatever that id holds.
    const auto textOf = [](const std::optional<CodeListId> &id) { return id ? id->toString() : "nothing"; };
    // The parameter text "this" means that the id is taken from the value, so an unset value gives
    // nothing. Other text is itself the name or number, and the value is not needed.
    EXPECT_EQ(textOf(CodeListId::fromParameter(ObjectAttributeParameterType_CodeListName, "this", unset)), "nothing");
    EXPECT_EQ(textOf(CodeListId::fromParameter(ObjectAttributeParameterType_CodeListName, "this", text("Priority"))),
              "CodeListId(Priority)");
    EXPECT_EQ(textOf(CodeListId::fromParameter(ObjectAttributeParameterType_CodeListName, "Condition", unset)),
              "CodeListId(Condition)");
    EXPECT_EQ(CodeListId::fromParameter(ObjectAttributeParameterType_CodeListID, "12", unset)->listId(), 12);
    EXPECT_EQ(CodeListId::fromParameter(ObjectAttributeParameterType_CodeListID, "this", integer(14))->listId(), 14);
    // Text that is not a number gives an id that is present but empty. A missing optional would
    // not compare equal to CodeListId().
    EXPECT_EQ(CodeListId::fromParameter(ObjectAttributeParameterType_CodeListID, "twelve", unset), CodeListId());
    EXPECT_EQ(CodeListId::fromParameter(ObjectAttributeParameterType_CodeID, "5", unset), CodeListId::withCodeId(5));
    // This parameter type does not identify a code list, so even the numeric text "5" gives no id.
    EXPECT_EQ(textOf(CodeListId::fromParameter(ObjectAttributeParameterType_EnumerationValue, "5", unset)), "nothing");

    EXPECT_EQ(CodeListId::named("Condition"), CodeListId::named("condition"));
    EXPECT_NE(CodeListId::withCodeId(1), CodeListId::withCodeId(2));
    // Ids are compared by what they hold, without looking up a list: 12 and "Condition" differ
    // although the tests above use both for the same list.
    EXPECT_NE(CodeListId::withListId(12), CodeListId::named("Condition"));
}

} // namespace
