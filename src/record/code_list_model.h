#pragma once

// The in-memory cache of code lists: lists by id, list ids by lower-case name and by the
// ids of their codes. Emptied when the session cache is cleared.

#include "record/code_list_id.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace record {

using CodeListPtr = std::shared_ptr<const miravolt_api::CodeList>;
using CodeListItemPtr = std::shared_ptr<const miravolt_api::CodeListItem>;

class CodeListModel {
public:
    CodeListModel();
    ~CodeListModel();
    CodeListModel(const CodeListModel &) = delete;
    CodeListModel &operator=(const CodeListModel &) = delete;

    // By list id, else by name, else through the list that holds the code id; nothing when a
    // step finds nothing.
    CodeListPtr getList(const CodeListId &id) const;
    // The one item of that code id in the list holding it; nothing when none or several.
    CodeListItemPtr getItem(std::int32_t codeId) const;
    // The list id of the list holding the code; nothing when the code is unknown.
    std::optional<std::int32_t> listIdOfCode(std::int32_t codeId) const;

    // Replaces the list of the same id: its codes, its name and a frozen copy.
    void putList(const miravolt_api::CodeList &list);
    // Drops the list found as getList finds it, with its codes and its name; false when
    // nothing was found.
    bool removeList(const CodeListId &id);
    void clear();

private:
    class Subscription;

    std::map<std::string, std::int32_t> m_names;
    std::map<std::int32_t, std::int32_t> m_codes;
    std::map<std::int32_t, CodeListPtr> m_lists;
    std::unique_ptr<Subscription> m_subscription;
};

} // namespace record
