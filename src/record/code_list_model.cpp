#include "record/code_list_model.h"

#include "meta/future/clear_session_cache.h"
#include "meta/runtime/store.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

namespace record {

class CodeListModel::Subscription final : public meta::StoreBase {
public:
    explicit Subscription(CodeListModel &model)
    {
        onConditional(meta::clearSessionCache, [&model] {
            model.clear();
            return false;
        });
    }
};

CodeListModel::CodeListModel() : m_subscription(std::make_unique<Subscription>(*this)) {}

CodeListModel::~CodeListModel() = default;

CodeListPtr CodeListModel::getList(const CodeListId &id) const
{
    std::optional<std::int32_t> listId = id.listId();
    if (!listId && id.name()) {
        const auto named = m_names.find(lowerCaseName(*id.name()));
        if (named == m_names.end())
            return nullptr;
        listId = named->second;
    }
    if (!listId && id.codeId())
        listId = listIdOfCode(*id.codeId());
    if (!listId)
        return nullptr;
    const auto list = m_lists.find(*listId);
    return list == m_lists.end() ? nullptr : list->second;
}

std::optional<std::int32_t> CodeListModel::listIdOfCode(std::int32_t codeId) const
{
    const auto code = m_codes.find(codeId);
    return code == m_codes.end() ? std::nullopt : std::optional<std::int32_t>(code->second);
}

CodeListItemPtr CodeListModel::getItem(std::int32_t codeId) const
{
    const CodeListPtr list = getList(CodeListId::withCodeId(codeId));
    if (!list)
        return nullptr;
    const miravolt_api::CodeListItem *found = nullptr;
    for (const miravolt_api::CodeListItem &item : list->items()) {
        if (item.codeid() != codeId)
            continue;
        if (found)
            return nullptr;
        found = &item;
    }
    // The item shares the frozen list's lifetime.
    return found ? CodeListItemPtr(list, found) : nullptr;
}

void CodeListModel::putList(const miravolt_api::CodeList &list)
{
    removeList(CodeListId::withListId(list.codelistid()));
    for (const miravolt_api::CodeListItem &item : list.items())
        m_codes[item.codeid()] = list.codelistid();
    if (list.has_codelistname())
        m_names[lowerCaseName(list.codelistname().value())] = list.codelistid();
    m_lists[list.codelistid()] = std::make_shared<const miravolt_api::CodeList>(list);
}

bool CodeListModel::removeList(const CodeListId &id)
{
    const CodeListPtr list = getList(id);
    if (!list)
        return false;
    for (const miravolt_api::CodeListItem &item : list->items()) {
        if (const auto code = m_codes.find(item.codeid()); code != m_codes.end() && code->second == list->codelistid())
            m_codes.erase(code);
    }
    if (list->has_codelistname()) {
        const auto named = m_names.find(lowerCaseName(list->codelistname().value()));
        if (named != m_names.end() && named->second == list->codelistid())
            m_names.erase(named);
    }
    m_lists.erase(list->codelistid());
    return true;
}

void CodeListModel::clear()
{
    m_names.clear();
    m_codes.clear();
    m_lists.clear();
}

} // namespace record
