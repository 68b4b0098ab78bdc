/*
 * Turns the fixed command tables and the server's record task extensions into the list in force,
 * and finds, lists and starts commands from it. Queries and runs go through currentList, which
 * picks an installed override, the kept offline list, the kept online list, or an online list
 * assembled for that call. The kept lists sit in function-local statics filled on first use, and
 * they share command objects with each other. installRecordCommandRegistry hands the record
 * library and the API functions rather than a list, so a change of mode or extensions shows at
 * their next call.
 */
#include "commands/record_command_registry.h"

#include "commands/command_tables.h"
#include "commands/extension_rows.h"
#include "commands/registry_lists.h"

#include "api/helpers/send_email_command.h"
#include "query/view_manager_dependencies.h"
#include "record/offline_data.h"
#include "record/record_command_registry.h"

#include "meta/log/console.h"
#include "meta/values/record_value.h"
#include "meta/values/string_value.h"

#include <QPointer>

#include <algorithm>
#include <memory>
#include <utility>

namespace commands {

namespace {

using RecordItems = RecordCommandRegistry::Items;

// The one mutable slot for override lists; nullopt means the fixed tables apply. It is returned by
// reference because ScopedRecordCommandLists swaps its content.
std::optional<RecordCommandLists> &installedLists()
{
    static std::optional<RecordCommandLists> lists;
    return lists;
}

bool isRecordTask(const miravolt_api::ExtensionConfiguration &extension)
{
    return extension.hooktype() == miravolt_api::HookType::Record_Task;
}

// A row without a factory still yields an item, so the list keeps one item per row and the places
// counted into it stay valid.
RecordCommandPtr built(const tables::RecordCommandRow &row)
{
    return row.factory ? row.factory() : RecordCommand::placeholder(row.id);
}

RecordCommandFactory recordRowFactory(const tables::RecordCommandRow &row)
{
    // The row is captured by reference, so the table it sits in must outlive the factory.
    return [&row] { return built(row); };
}

// The online row at a place counted from 1, skipping the extensions' place.
const tables::RecordCommandRow &onlineRow(int place)
{
    const auto &before = tables::onlineRowsBeforeExtensions();
    if (place <= int(before.size()))
        return before.at(std::size_t(place - 1));
    // The 2 takes off the count from 1 and the extensions' place. With 131 rows before, place 131
    // is before.at(130) and place 133 is after.at(0); place 132 names no row, and its index of -1
    // wraps so that at() throws.
    return tables::onlineRowsAfterExtensions().at(std::size_t(place - int(before.size()) - 2));
}

// A kept list of commands and its entries as the record library lists them.
struct KeptRecordList {
    std::shared_ptr<const RecordItems> commands;
    std::shared_ptr<const std::vector<record::RecordCommandEntry>> entries;
};

// Makes one entry per command in the same order, placeholders included, so entries and commands
// match by position.
std::shared_ptr<const std::vector<record::RecordCommandEntry>> recordEntriesOf(const RecordItems &commands)
{
    auto entries = std::make_shared<std::vector<record::RecordCommandEntry>>();
    entries->reserve(commands.size());
    for (const RecordCommandPtr &command : commands) {
        record::RecordCommandEntry entry = commandEntry(command);
        // A placeholder serves no type, so no screen lists it.
        if (command->isPlaceholder())
            entry.objectTypes.clear();
        entries->push_back(std::move(entry));
    }
    return entries;
}

KeptRecordList keep(RecordItems items)
{
    auto commands = std::make_shared<const RecordItems>(std::move(items));
    // The entries are made from the list already moved into shared storage, so both halves hold
    // the same command objects.
    return KeptRecordList{commands, recordEntriesOf(*commands)};
}

std::vector<RecordCommandFactory> recordRowFactories(const std::vector<tables::RecordCommandRow> &rows)
{
    std::vector<RecordCommandFactory> factories;
    for (const tables::RecordCommandRow &row : rows)
        factories.push_back(recordRowFactory(row));
    return factories;
}

// The fixed rows, each built once.
const RecordItems &fixedRecordRowsBefore()
{
    static const RecordItems items = lists::buildAll(recordRowFactories(tables::onlineRowsBeforeExtensions()));
    return items;
}

const RecordItems &fixedRecordRowsAfter()
{
    static const RecordItems items = lists::buildAll(recordRowFactories(tables::onlineRowsAfterExtensions()));
    return items;
}

const KeptRecordList &keptOnlineWithoutExtensions()
{
    static const KeptRecordList kept = [] {
        // Copies the pointers, not the commands, so this list and a list with extensions offer the
        // same fixed command objects.
        RecordItems items = fixedRecordRowsBefore();
        items.insert(items.end(), fixedRecordRowsAfter().begin(), fixedRecordRowsAfter().end());
        return keep(std::move(items));
    }();
    return kept;
}

const KeptRecordList &keptOffline()
{
    static const KeptRecordList kept = [] {
        // The online rows' commands: the places before the extensions' place count from 1,
        // those after it from 133.
        const RecordItems &online = *keptOnlineWithoutExtensions().commands;
        // The joined list has no slot for the extensions' place, so later places shift by one
        // more: with 131 rows before, place 131 is index 130 and place 133 is index 131, the first
        // row after.
        const int before = int(fixedRecordRowsBefore().size());
        RecordItems items;
        for (const int place : tables::offlinePlaces())
            items.push_back(online.at(std::size_t(place <= before ? place - 1 : place - 2)));
        return keep(std::move(items));
    }();
    return kept;
}

// The online list: the rows before the extensions' place, a record task per configuration of
// that hook type, the rows after it.
std::vector<RecordCommandFactory> withRecordTasks(std::vector<RecordCommandFactory> before,
                                                  const std::vector<RecordCommandFactory> &after)
{
    return lists::withExtensionRows<RecordCommandPtr>(std::move(before), after, isRecordTask, hookTypeRecordTaskCommand);
}

// The registry of the call, and the record library's entries when they are kept.
struct CurrentList {
    RecordCommandRegistry registry;
    // Null when the list was assembled for this call; recordCommandEntries then makes the entries
    // from the registry.
    std::shared_ptr<const std::vector<record::RecordCommandEntry>> keptEntries;
};

CurrentList currentList()
{
    // The mode is read once, so the registry and its entries come from the same list even if the
    // mode changes meanwhile.
    const bool offline = record::offlineModeActive();
    // Override lists come first and bypass the kept ones, which therefore never hold a test's
    // commands.
    if (const std::optional<RecordCommandLists> &lists = installedLists())
        return {RecordCommandRegistry(offline ? lists->offline() : lists->online()), nullptr};
    if (offline)
        return {RecordCommandRegistry::over(keptOffline().commands), keptOffline().entries};
    if (!lists::anyExtension(isRecordTask))
        return {RecordCommandRegistry::over(keptOnlineWithoutExtensions().commands),
                keptOnlineWithoutExtensions().entries};
    return {RecordCommandRegistry(withRecordTasks(lists::keptFactories(fixedRecordRowsBefore()), lists::keptFactories(fixedRecordRowsAfter()))), nullptr};
}

} // namespace

// Starts from the table rows and ignores both the kept commands and any override, so calling a
// returned factory runs the row's own factory again.
std::vector<RecordCommandFactory> onlineAvailableCommand()
{
    return withRecordTasks(recordRowFactories(tables::onlineRowsBeforeExtensions()),
                           recordRowFactories(tables::onlineRowsAfterExtensions()));
}

std::vector<RecordCommandFactory> offlineAvailableCommand()
{
    std::vector<RecordCommandFactory> factories;
    // The order is that of offlinePlaces, not of the online rows.
    for (const int place : tables::offlinePlaces())
        factories.push_back(recordRowFactory(onlineRow(place)));
    return factories;
}

RecordCommandRegistry recordCommandRegistry()
{
    return currentList().registry;
}

RecordCommandPtr findCommand(const std::string &id)
{
    // Skipping placeholders inside the test lets a later built row with the same id be found
    // behind one.
    const std::optional<RecordCommandPtr> found = recordCommandRegistry().firstWhere(
        [&id](const RecordCommandPtr &command) { return !command->isPlaceholder() && command->id() == id; });
    return found.value_or(nullptr);
}

// Both must match exactly, which tells apart rows that share an id.
RecordCommandPtr findCommand(const std::string &id, const std::string &caption)
{
    const std::optional<RecordCommandPtr> found =
        recordCommandRegistry().firstWhere([&id, &caption](const RecordCommandPtr &command) {
            return !command->isPlaceholder() && command->id() == id && command->caption() == caption;
        });
    return found.value_or(nullptr);
}

std::vector<RecordCommandPtr> getRecordCommands(const RecordCommandRegistry &registry, miravolt_api::ObjectType type)
{
    return registry.where([type](const RecordCommandPtr &command) {
        // A command with no types matches nothing, not even a request for ObjectType_None.
        const std::vector<miravolt_api::ObjectType> &types = command->objectTypes();
        return std::ranges::find(types, miravolt_api::ObjectType_None) != types.end() ||
               std::ranges::find(types, type) != types.end();
    });
}

std::optional<std::string> commandCaption(const std::string &id)
{
    if (const RecordCommandPtr command = findCommand(id))
        return command->caption();
    return std::nullopt;
}

record::RecordCommandRegistry recordCommandEntries()
{
    CurrentList current = currentList();
    if (current.keptEntries)
        return record::RecordCommandRegistry(std::move(current.keptEntries));
    // Each entry holds its command's pointer, so the commands outlive the registry dropped here.
    return record::RecordCommandRegistry(recordEntriesOf(current.registry.items()));
}

bool runCommandById(QObject *context, const std::string &id, const std::string &caption, CallerParameters parameters)
{
    const RecordCommandPtr command = findCommand(id, caption);
    if (!command) {
        meta::consolePrint("no record command " + id + " \"" + caption + "\"");
        return false;
    }
    const QPointer<QObject> guarded = context;
    // Started, not awaited: the command reports its own failures.
    static_cast<void>(command->run(guarded.data(), std::move(parameters), nullptr));
    // True means only that a command was found and started; its outcome is not known here.
    return true;
}

bool runViewManagerCommand(const query::RecordCommandCall &call)
{
    std::vector<meta::RecordFieldMap::Entry> fields;
    // Every field becomes a string value, whatever its type was in the view.
    for (const auto &[name, text] : call.record)
        fields.emplace_back(name, std::make_shared<const meta::StringValue>(text));
    meta::Record record(call.recordKey,
                        std::make_shared<const meta::RecordValue>(meta::RecordFieldMap(std::move(fields)), ""),
                        meta::Revision());
    // There is no context object for such a call, so the command runs with a null one.
    return runCommandById(nullptr, call.id, call.caption,
                          CallerParameters{.recordKey = call.recordKey, .record = std::move(record), .filter = call.filter});
}

void installRecordCommandRegistry()
{
    record::setRecordCommandRegistryProvider(recordCommandEntries);
    api::setRecordCommandRunner([](const api::RecordCommandRun &run) {
        // The context goes in twice: as the object the command runs on and as part of what the
        // caller passes.
        return runCommandById(run.context, run.id, run.caption,
                              CallerParameters{.recordKey = run.recordKey, .record = run.record, .context = run.context});
    });
}

// Keeps the lists that were in place, so scopes can nest: with B opened inside A, ending B brings
// back A's lists.
ScopedRecordCommandLists::ScopedRecordCommandLists(RecordCommandLists lists)
    : m_previous(std::exchange(installedLists(), std::move(lists)))
{
}

// Scopes must end in the reverse order of their creation, since each puts back what it found.
ScopedRecordCommandLists::~ScopedRecordCommandLists()
{
    installedLists() = std::move(m_previous);
}

} // namespace commands
