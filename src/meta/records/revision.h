#pragma once

#include <google/protobuf/timestamp.pb.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace meta {

// Who saved the stored version of a record, and when. Neither: the empty revision.
class Revision {
public:
    Revision() = default;
    Revision(std::optional<std::string> editor, std::shared_ptr<const google::protobuf::Timestamp> editDate);

    // "editor" and "editDate" are both optional; a wrong JSON type throws std::invalid_argument.
    static Revision fromJson(const nlohmann::ordered_json &json);

    const std::optional<std::string> &editor() const { return m_editor; }
    const std::shared_ptr<const google::protobuf::Timestamp> &editDate() const { return m_editDate; }

    // {"editor": text or null, "editDate": the time stamp's message JSON or null}.
    nlohmann::ordered_json toJson() const;
    // "Revision(<editor>,<yyyy-MM-dd or null>)".
    std::string toString() const;
    std::size_t hash() const;

    friend bool operator==(const Revision &a, const Revision &b);

private:
    std::optional<std::string> m_editor;
    std::shared_ptr<const google::protobuf::Timestamp> m_editDate;
};

} // namespace meta

template <>
struct std::hash<meta::Revision> {
    std::size_t operator()(const meta::Revision &revision) const noexcept { return revision.hash(); }
};
