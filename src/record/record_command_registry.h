#pragma once

// The record commands as the record library sees them: an ordered list of entries, each the
// command's id, the object types it serves (ObjectType_None: every type) and what the task
// drawer shows and runs of it (record_command_view.h). The command framework registers its
// commands here at start-up and keeps the command objects.

#include "miravolt_software/api_v4/enums.pb.h"

#include <memory>
#include <string>
#include <vector>

namespace record {

class RecordCommandViewModel;

struct RecordCommandEntry {
    std::string id;
    std::vector<miravolt_api::ObjectType> objectTypes;
    // Caption, icon, predicates and run; none: the entry is not shown.
    std::shared_ptr<const RecordCommandViewModel> view;

    bool operator==(const RecordCommandEntry &) const = default;
};

class RecordCommandRegistry {
public:
    void add(RecordCommandEntry entry) { m_entries.push_back(std::move(entry)); }
    const std::vector<RecordCommandEntry> &entries() const { return m_entries; }
    void clear() { m_entries.clear(); }

private:
    std::vector<RecordCommandEntry> m_entries;
};

// The registry of the run, empty until the command framework fills it.
RecordCommandRegistry &recordCommandRegistry();

// In registry order, every command whose types hold ObjectType_None or `type`.
std::vector<RecordCommandEntry> getRecordCommands(const RecordCommandRegistry &registry, miravolt_api::ObjectType type);

} // namespace record
