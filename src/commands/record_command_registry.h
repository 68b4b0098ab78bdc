#pragma once

// The record command registry: the online list of every record command the client offers,
// with one record task per server extension of hook type Record_Task at its place, and the
// short offline list used while offline mode is active. Screens never keep commands: they ask
// for a registry each time, and each call reads the mode and the extension configurations
// (record::extensionConfigurations()) anew. A command is found by id as the first of the list
// with that id; a row whose command is not built yet is a placeholder that is never found,
// listed or run.
//
// The fixed rows are built once and their immutable commands reused by every registry; the
// extension rows are built anew by each registry. A command's factory therefore reads nothing
// that changes while the client runs: the tests of its command read that at each call.

#include "commands/record_command.h"
#include "commands/registry.h"

#include "miravolt_software/api_v4/enums.pb.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace query {
struct RecordCommandCall;
}

namespace record {
class RecordCommandRegistry;
}

namespace commands {

using RecordCommandFactory = std::function<RecordCommandPtr()>;
using RecordCommandRegistry = Registry<RecordCommandPtr>;

// The online list, made anew at each call: the fixed rows up to the extensions' place, one
// factory per configuration of hook type Record_Task in the configurations' order (it takes
// its configuration from the list by position when it is called), then the remaining fixed
// rows.
std::vector<RecordCommandFactory> onlineAvailableCommand();
// The offline list: rows of the online list, each with the online row's factory.
std::vector<RecordCommandFactory> offlineAvailableCommand();

// A new registry over the offline list while offline mode is active at the call, else over
// the online list.
RecordCommandRegistry recordCommandRegistry();

// The first built command of a new registry with this id; null when there is none (a
// placeholder row is not found).
RecordCommandPtr findCommand(const std::string &id);
// The first built command of a new registry with this id and caption; null when there is none.
RecordCommandPtr findCommand(const std::string &id, const std::string &caption);
// The registry's commands for `type`: those whose types hold ObjectType_None or `type`, in
// list order.
std::vector<RecordCommandPtr> getRecordCommands(const RecordCommandRegistry &registry, miravolt_api::ObjectType type);
// The caption of the first built command of the id; none when there is none.
std::optional<std::string> commandCaption(const std::string &id);

// The registry as the record library lists it (the provider src/app installs behind
// record::recordCommandRegistry()).
record::RecordCommandRegistry recordCommandEntries();

// Runs the first built command of the id and caption for the caller, started and not awaited;
// false (and a console line) when there is none. The runner behind the by-id callers (the
// e-mail command of a saved record, the view manager, the transaction grid).
bool runCommandById(QObject *context, const std::string &id, const std::string &caption, CallerParameters parameters);

// runCommandById for a view manager's call: the caller key, a record of the call's text fields
// and its filter.
bool runViewManagerCommand(const query::RecordCommandCall &call);

// Installs the record library's registry provider and the API's by-id runner over this
// registry.
void installRecordCommandRegistry();

// The lists a test puts in place of the fixed ones, for its lifetime (tests only).
struct RecordCommandLists {
    std::function<std::vector<RecordCommandFactory>()> online;
    std::function<std::vector<RecordCommandFactory>()> offline;
};
class ScopedRecordCommandLists {
public:
    explicit ScopedRecordCommandLists(RecordCommandLists lists);
    ~ScopedRecordCommandLists();
    ScopedRecordCommandLists(const ScopedRecordCommandLists &) = delete;
    ScopedRecordCommandLists &operator=(const ScopedRecordCommandLists &) = delete;

private:
    std::optional<RecordCommandLists> m_previous;
};

} // namespace commands
