#include "record/code_list_id.h"

#include "record/record_value_reading.h"

#include "miravolt_software/api_v4/enums.pb.h"

#include <QString>

#include <limits>

namespace record {

namespace {

std::optional<std::int32_t> parseId(const std::string &text)
{
    bool ok = false;
    const qlonglong number = QString::fromStdString(text).trimmed().toLongLong(&ok);
    if (!ok || number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(number);
}

meta::LooseValue payloadOf(const meta::ValuePtr &value)
{
    return value && !value->isUnset() ? value->loosePayload() : meta::LooseValue();
}

} // namespace

std::string lowerCaseName(const std::string &name)
{
    return QString::fromStdString(name).toLower().toStdString();
}

CodeListId CodeListId::named(std::string name)
{
    CodeListId id;
    id.m_name = std::move(name);
    return id;
}

CodeListId CodeListId::withListId(std::int32_t listId)
{
    CodeListId id;
    id.m_listId = listId;
    return id;
}

CodeListId CodeListId::withCodeId(std::int32_t codeId)
{
    CodeListId id;
    id.m_codeId = codeId;
    return id;
}

std::optional<CodeListId> CodeListId::fromParameter(miravolt_api::ObjectAttributeParameterType type,
                                                    const std::string &parameter, const meta::ValuePtr &value)
{
    // "this" reads the field's own value; an unset value names nothing.
    const bool fromValue = parameter == "this";
    const auto idFrom = [&] { return fromValue ? looseObjectId(payloadOf(value)) : parseId(parameter); };
    CodeListId id;
    switch (type) {
    case miravolt_api::ObjectAttributeParameterType_CodeListID:
        id.m_listId = idFrom();
        break;
    case miravolt_api::ObjectAttributeParameterType_CodeListName:
        id.m_name = fromValue ? looseText(payloadOf(value)) : std::optional<std::string>(parameter);
        break;
    case miravolt_api::ObjectAttributeParameterType_CodeID:
        id.m_codeId = idFrom();
        break;
    default:
        return std::nullopt;
    }
    if (fromValue && !id.m_listId && !id.m_name && !id.m_codeId)
        return std::nullopt;
    return id;
}

std::string CodeListId::toString() const
{
    std::string inner = "null";
    if (m_listId)
        inner = std::to_string(*m_listId);
    else if (m_name)
        inner = *m_name;
    else if (m_codeId)
        inner = "Code(" + std::to_string(*m_codeId) + ")";
    return "CodeListId(" + inner + ")";
}

bool operator==(const CodeListId &a, const CodeListId &b)
{
    const auto lower = [](const std::optional<std::string> &name) {
        return name ? std::optional<std::string>(lowerCaseName(*name)) : std::nullopt;
    };
    return a.m_listId == b.m_listId && a.m_codeId == b.m_codeId && lower(a.m_name) == lower(b.m_name);
}

} // namespace record
