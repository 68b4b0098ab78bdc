#include "record/code_field_service.h"

#include "api/knowledge_base_service_client.h"
#include "record/offline_data.h"
#include "api/signin/current_api_client.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <set>
#include <utility>
#include <vector>

namespace record {

namespace {

meta::Err notFound(const std::string &what)
{
    return meta::Err(meta::ErrStatusCode::not_found, "No CodeField list for Code with id '" + what + "' was found");
}

QCoro::Task<meta::Result<CodeListPtr>> loadListValue(std::shared_ptr<CodeListModel> model, CodeListId id)
{
    // The request is a named local: a temporary inside the co_await is destroyed twice by
    // this compiler.
    const CodeListRequest request{id};
    co_await fetchAndUpdateModel(model, request);
    if (CodeListPtr list = model->getList(id))
        co_return meta::Result<CodeListPtr>::success(std::move(list));
    co_return meta::Result<CodeListPtr>(notFound(id.toString()));
}

QCoro::Task<meta::Result<CodeListItemPtr>> loadItemValue(std::shared_ptr<CodeListModel> model, std::int32_t codeId)
{
    const CodeListRequest request{codeId};
    co_await fetchAndUpdateModel(model, request);
    if (CodeListItemPtr item = model->getItem(codeId))
        co_return meta::Result<CodeListItemPtr>::success(std::move(item));
    co_return meta::Result<CodeListItemPtr>(notFound(std::to_string(codeId)));
}

} // namespace

std::string CodeListRequest::toString() const
{
    if (const auto *code = std::get_if<std::int32_t>(&target))
        return "Code(" + std::to_string(*code) + ")";
    return std::get<CodeListId>(target).toString();
}

CodeFieldService::CodeFieldService() : m_model(std::make_shared<CodeListModel>()) {}

meta::FutureValue<CodeListPtr> CodeFieldService::loadList(const CodeListId &id) const
{
    return meta::FutureValue<CodeListPtr>(
        CodeListRequest{id}.toString(),
        [model = m_model, id](std::optional<CodeListPtr>) { return loadListValue(model, id); },
        meta::defaultFutureValueMaxAge, meta::PersistValue::InMemory);
}

meta::FutureValue<CodeListItemPtr> CodeFieldService::loadItem(std::int32_t codeId) const
{
    meta::FutureValue<CodeListItemPtr> value(
        CodeListRequest{codeId}.toString(),
        [model = m_model, codeId](std::optional<CodeListItemPtr>) { return loadItemValue(model, codeId); },
        meta::defaultFutureValueMaxAge, meta::PersistValue::InMemory);
    if (CodeListItemPtr known = m_model->getItem(codeId))
        value.replaceState([known](const std::optional<CodeListItemPtr> &) { return std::optional<CodeListItemPtr>(known); });
    return value;
}

QCoro::Task<meta::Result<>> fetchAndUpdateModel(std::shared_ptr<CodeListModel> model, CodeListRequest request)
{
    miravolt_api::GetCodeListsQuery query;
    std::set<std::int32_t> expected;
    OfflineCodeListSelector selector;
    const auto expect = [&](const CodeListPtr &list) {
        if (list)
            expected.insert(list->codelistid());
    };
    if (const auto *code = std::get_if<std::int32_t>(&request.target)) {
        query.add_codeid(*code);
        selector.codeId = *code;
        if (const std::optional<std::int32_t> listId = model->listIdOfCode(*code))
            expected.insert(*listId);
    } else {
        const CodeListId &id = std::get<CodeListId>(request.target);
        if (id.listId()) {
            query.add_codelistid(*id.listId());
            selector.listId = id.listId();
        } else if (id.name()) {
            query.add_codelistname(*id.name());
            selector.name = id.name();
        } else if (id.codeId()) {
            query.add_codeid(*id.codeId());
            selector.codeId = id.codeId();
        }
        expect(model->getList(id));
    }

    std::vector<miravolt_api::CodeList> received;
    if (offlineModeActive()) {
        if (selector.codeId || selector.listId || selector.name)
            received = co_await offlineData().getCodeFieldListFromLocalDB(selector);
    } else {
        const meta::Result<miravolt_api::GetCodeListsResult> answer = co_await api::currentApiClient().call(
            [&query](const api::Api &api) { return api.knowledgeBase().getCodeLists(query); });
        if (answer.isFailure())
            co_return answer.castError<std::monostate>();
        received.assign(answer.value()->lists().begin(), answer.value()->lists().end());
    }

    std::set<std::int32_t> receivedIds;
    for (const miravolt_api::CodeList &list : received) {
        model->putList(list);
        receivedIds.insert(list.codelistid());
    }
    for (std::int32_t id : expected) {
        if (!receivedIds.contains(id))
            model->removeList(CodeListId::withListId(id));
    }
    co_return meta::Result<>::empty();
}

} // namespace record
