/*
 * Moves an optional editor text and an optional shared time stamp between JSON, a display text and
 * a hash. Reading checks the JSON shape first and throws before any object is built. Hashing and
 * comparing go by the stamp's seconds and nanos, not its pointer, so revisions holding separate
 * copies of one time match.
 */
#include "meta/records/revision.h"

#include "meta/text/timestamp_format.h"
#include "meta/json/timestamp_json_converter.h"

#include <functional>
#include <stdexcept>

namespace meta {

Revision::Revision(std::optional<std::string> editor, std::shared_ptr<const google::protobuf::Timestamp> editDate)
    : m_editor(std::move(editor)), m_editDate(std::move(editDate))
{
}

Revision Revision::fromJson(const nlohmann::ordered_json &json)
{
    if (!json.is_object())
        throw std::invalid_argument("a revision must be a JSON object");
    std::optional<std::string> editor;
    // A null editor counts as missing, but an empty text stays a present editor.
    if (const auto member = json.find("editor"); member != json.end() && !member->is_null()) {
        if (!member->is_string())
            throw std::invalid_argument("\"editor\" must be a text");
        editor = member->get<std::string>();
    }
    std::shared_ptr<const google::protobuf::Timestamp> editDate;
    if (const auto member = json.find("editDate"); member != json.end())
        editDate = TimestampJsonConverter::fromNullableJson(*member);
    return Revision(std::move(editor), std::move(editDate));
}

nlohmann::ordered_json Revision::toJson() const
{
    return {{"editor", m_editor ? nlohmann::ordered_json(*m_editor) : nlohmann::ordered_json()},
            {"editDate", TimestampJsonConverter::toNullableJson(m_editDate)}};
}

std::string Revision::toString() const
{
    return "Revision(" + m_editor.value_or("null") + "," +
           (m_editDate ? formatTimestamp(*m_editDate).toStdString() : std::string("null")) + ")";
}

std::size_t Revision::hash() const
{
    // An absent editor hashes like an empty one although operator== tells them apart. That is only
    // a collision: equal revisions still get equal hashes.
    std::size_t h = std::hash<std::string>()(m_editor.value_or(std::string()));
    if (m_editDate)
        h ^= std::hash<std::int64_t>()(m_editDate->seconds()) * 31 + std::hash<std::int32_t>()(m_editDate->nanos());
    return h;
}

bool operator==(const Revision &a, const Revision &b)
{
    if (a.m_editor != b.m_editor)
        return false;
    // Past this check both pointers are set and can be dereferenced.
    if (!a.m_editDate || !b.m_editDate)
        return !a.m_editDate && !b.m_editDate;
    return a.m_editDate->seconds() == b.m_editDate->seconds() && a.m_editDate->nanos() == b.m_editDate->nanos();
}

} // namespace meta
