#pragma once

// The record commands as the record library sees them: an ordered list of entries, each the
// command's id, the object types it serves (ObjectType_None: every type) and what the task
// drawer shows and runs of it (record_command_view.h). The command framework provides the
// registry; the screens ask for it each time they list commands.

#include "miravolt_software/api_v4/enums.pb.h"

#include <functional>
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

// An ordered list of entries; copies share the list until one of them is changed.
class RecordCommandRegistry {
public:
    RecordCommandRegistry() = default;
    explicit RecordCommandRegistry(std::shared_ptr<const std::vector<RecordCommandEntry>> entries)
        : m_entries(std::move(entries))
    {
    }

    void add(RecordCommandEntry entry) &;
    const std::vector<RecordCommandEntry> &entries() const;
    void clear() & { m_entries.reset(); }

private:
    std::shared_ptr<const std::vector<RecordCommandEntry>> m_entries;
};

// The registry of the run, asked anew at every call: the installed provider's (the command
// framework's registries, which follow offline mode and the server extensions); none
// installed: no commands.
using RecordCommandRegistryProvider = std::function<RecordCommandRegistry()>;
RecordCommandRegistry recordCommandRegistry();
// Installs `provider` (none: no commands) and answers the previous one.
RecordCommandRegistryProvider setRecordCommandRegistryProvider(RecordCommandRegistryProvider provider);

// In registry order, every command whose types hold ObjectType_None or `type`.
std::vector<RecordCommandEntry> getRecordCommands(const RecordCommandRegistry &registry, miravolt_api::ObjectType type);

} // namespace record
