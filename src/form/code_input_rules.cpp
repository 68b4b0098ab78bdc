/*
 * Answers the questions the code inputs ask about fields, code lists and ids, and fetches the code
 * lists. The rules keep no state: a list that is not loaded counts as empty, and id 0 means no
 * choice. An input first takes type and parameter from the field's attribute, then uses the loaded
 * list to pick its display and find the selected entry. Look-ups return copies, so a result stays
 * valid after the list it came from is gone.
 */
#include "form/code_input_rules.h"

#include "api/knowledge_base_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/metadata/field.h"
#include "meta/metadata/object_attribute.h"
#include "meta/metadata/value_type_names.h"

#include <QRegularExpression>

namespace form {

std::string CodeInputRules::parameterOf(const meta::Field &field)
{
    const auto attribute = field.objectAttribute();
    return attribute && attribute->metadata().parameter ? *attribute->metadata().parameter : std::string();
}

miravolt_api::ObjectAttributeParameterType CodeInputRules::parameterTypeOf(const meta::Field &field)
{
    const auto attribute = field.objectAttribute();
    if (!attribute || !attribute->metadata().parameterType)
        return miravolt_api::ObjectAttributeParameterType_Unknown;
    return meta::parseObjectAttributeParameterType(*attribute->metadata().parameterType);
}

bool CodeInputRules::isEmpty(const record::CodeListPtr &list) { return !list || list->items().empty(); }

bool CodeInputRules::isParamField(const record::CodeListPtr &list)
{
    // The pattern is not anchored, so it matches inside a longer name: "MyParam3" matches and
    // "Param9" does not, but "Param10" does, through its "Param1".
    static const QRegularExpression param(QStringLiteral("Param[0-8]"));
    return list && QString::fromStdString(list->codelistname().value()).contains(param);
}

bool CodeInputRules::displaysRadioButtons(const record::CodeListPtr &list, bool noRadioButtons)
{
    // isEmpty has to come first, as it keeps a null list from being dereferenced by the later
    // tests. Four items give radio rows, five the browser field.
    return !isEmpty(list) && !isParamField(list) && !noRadioButtons && list->items_size() <= radioRowLimit;
}

QString CodeInputRules::tooltip(const std::optional<QString> &caption, std::int32_t codeId)
{
    const QString text = caption.value_or(QString());
    if (codeId < 1)
        return text;
    // Caption "Role" with id 7 gives "Role ID : 7"; without a caption the text starts at the
    // blank, " ID : 7".
    return text + QStringLiteral(" ID : ") + QString::number(codeId);
}

std::optional<miravolt_api::CodeListItem> CodeInputRules::selectedItem(const record::CodeListPtr &list,
                                                                       std::int32_t codeId)
{
    if (!list || codeId == 0)
        return std::nullopt;
    for (const miravolt_api::CodeListItem &item : list->items()) {
        if (item.codeid() == codeId)
            return item;
    }
    return std::nullopt;
}

std::vector<miravolt_api::CodeList> CodeInputRules::listsNamed(const miravolt_api::GetCodeListsResult &all,
                                                               const std::string &name)
{
    std::vector<miravolt_api::CodeList> kept;
    for (const miravolt_api::CodeList &list : all.lists()) {
        // A list whose name is not set is left out, even when the wanted name is empty.
        if (list.has_codelistname() && list.codelistname().value() == name)
            kept.push_back(list);
    }
    return kept;
}

std::optional<miravolt_api::CodeList> CodeInputRules::listWithId(const std::vector<miravolt_api::CodeList> &lists,
                                                                 std::int32_t id)
{
    if (id == 0)
        return std::nullopt;
    for (const miravolt_api::CodeList &list : lists) {
        if (list.codelistid() == id)
            return list;
    }
    return std::nullopt;
}

meta::FutureValue<CodeListsPtr> getAllCodeLists()
{
    return meta::FutureValue<CodeListsPtr>(
        "GetCodeListsQuery", [](std::optional<CodeListsPtr>) -> QCoro::Task<meta::Result<CodeListsPtr>> {
            // The query lives in the coroutine's frame, so the reference the call captures stays
            // valid while the answer is awaited.
            const miravolt_api::GetCodeListsQuery query;
            const meta::Result<miravolt_api::GetCodeListsResult> answer = co_await api::currentApiClient().call(
                [&query](const api::Api &api) { return api.knowledgeBase().getCodeLists(query); });
            if (answer.isFailure())
                co_return answer.castError<CodeListsPtr>();
            // A success without a value becomes an empty result, so the pointer in a successful
            // answer is not null.
            co_return meta::Result<CodeListsPtr>::success(
                std::make_shared<const miravolt_api::GetCodeListsResult>(answer.value().value_or(miravolt_api::GetCodeListsResult())));
        });
}

} // namespace form
