/*
 * Supplies the field commands in two forms, as commands for the menu and as entries for the record
 * controller. Both lookups take the same path: an installed source wins, otherwise a list kept for
 * good serves when there is no look-up extension, otherwise a list kept per generation of the
 * extension configurations. Keeping commands and entries together means that both forms come from
 * the same build.
 */
#include "commands/field_command_registry.h"

#include "commands/command_tables.h"
#include "commands/extension_rows.h"
#include "commands/registry_lists.h"

#include "record/controller_seams.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace commands {

namespace {

using FieldItems = FieldCommandRegistry::Items;

// An empty source means that none is installed, which is what the lookups below test.
FieldCommandSource &installedFieldSource()
{
    static FieldCommandSource source;
    return source;
}

bool isLookUp(const miravolt_api::ExtensionConfiguration &extension)
{
    return extension.hooktype() == miravolt_api::HookType::Lookup_Function;
}

// The row is captured by reference, so the table must outlive the factory. A row without a factory
// yields a placeholder and so keeps its place in the list.
FieldCommandFactory fieldRowFactory(const tables::FieldCommandRow &row)
{
    return [&row] { return row.factory ? row.factory() : FieldCommand::placeholder(row.id); };
}

std::vector<FieldCommandFactory> fieldRowFactories(const std::vector<tables::FieldCommandRow> &rows)
{
    std::vector<FieldCommandFactory> factories;
    for (const tables::FieldCommandRow &row : rows)
        factories.push_back(fieldRowFactory(row));
    return factories;
}

std::vector<FieldCommandFactory> withLookUps(std::vector<FieldCommandFactory> before,
                                             const std::vector<FieldCommandFactory> &after)
{
    return lists::withExtensionRows<FieldCommand>(std::move(before), after, isLookUp, lookUpFieldCommand);
}

const FieldItems &fixedFieldRowsBefore()
{
    static const FieldItems items = lists::buildAll(fieldRowFactories(tables::fieldRowsBeforeExtensions()));
    return items;
}

const FieldItems &fixedFieldRowsAfter()
{
    static const FieldItems items = lists::buildAll(fieldRowFactories(tables::fieldRowsAfterExtensions()));
    return items;
}

// Entry i is made from command i, placeholders included, so the two lists have the same length and
// order.
struct KeptFieldList {
    std::shared_ptr<const FieldItems> commands;
    std::shared_ptr<const std::vector<record::FieldCommandEntry>> entries;
};

std::shared_ptr<const std::vector<record::FieldCommandEntry>> fieldEntriesOf(const FieldItems &commands)
{
    auto entries = std::make_shared<std::vector<record::FieldCommandEntry>>();
    entries->reserve(commands.size());
    for (const FieldCommand &command : commands)
        entries->push_back(fieldCommandEntry(command));
    return entries;
}

// Built once on first use from copies of the fixed rows: three rows before and two after give five
// commands, in that order.
const KeptFieldList &keptFieldsWithoutExtensions()
{
    static const KeptFieldList kept = [] {
        FieldItems items = fixedFieldRowsBefore();
        items.insert(items.end(), fixedFieldRowsAfter().begin(), fixedFieldRowsAfter().end());
        auto commands = std::make_shared<const FieldItems>(std::move(items));
        return KeptFieldList{commands, fieldEntriesOf(*commands)};
    }();
    return kept;
}

// The list with the look-up extensions, made again only for a new result of the extension
// configurations: a form asks for the commands of each row it draws again.
const KeptFieldList &keptFieldsWithExtensions()
{
    // Empty until the first build, and an empty optional differs from any number, so the first
    // call builds even when the generation is 0.
    static std::optional<std::uint64_t> keptFor;
    static KeptFieldList kept;
    const std::uint64_t generation = record::extensionConfigurations().generation();
    if (keptFor != generation) {
        // Starts from the fixed commands already built, not from the tables, so a new generation
        // does not run the row factories again.
        const FieldCommandRegistry built(withLookUps(lists::keptFactories(fixedFieldRowsBefore()),
                                                     lists::keptFactories(fixedFieldRowsAfter())));
        std::shared_ptr<const FieldItems> commands = built.sharedItems();
        kept = KeptFieldList{commands, fieldEntriesOf(*commands)};
        // Set last: if building throws, the old generation stays recorded and the next call tries
        // again.
        keptFor = generation;
    }
    return kept;
}

} // namespace

// Reads the tables directly, past both the kept lists and an installed source.
std::vector<FieldCommandFactory> fieldCommandList()
{
    return withLookUps(fieldRowFactories(tables::fieldRowsBeforeExtensions()), fieldRowFactories(tables::fieldRowsAfterExtensions()));
}

FieldCommandRegistry fieldCommandRegistry()
{
    if (const FieldCommandSource &source = installedFieldSource())
        return source();
    if (!lists::anyExtension(isLookUp))
        return FieldCommandRegistry::over(keptFieldsWithoutExtensions().commands);
    return FieldCommandRegistry::over(keptFieldsWithExtensions().commands);
}

record::FieldCommandRegistry fieldCommandEntries()
{
    // An installed source is asked on each call and its entries are made anew, since nothing here
    // tells when its commands change.
    if (installedFieldSource())
        return record::FieldCommandRegistry(fieldEntriesOf(fieldCommandRegistry().items()));
    if (!lists::anyExtension(isLookUp))
        return record::FieldCommandRegistry(keptFieldsWithoutExtensions().entries);
    return record::FieldCommandRegistry(keptFieldsWithExtensions().entries);
}

// Returns the source it replaces, so a caller can put it back later; passing an empty one returns
// the lookups to the tables.
FieldCommandSource setFieldCommandSource(FieldCommandSource source)
{
    return std::exchange(installedFieldSource(), std::move(source));
}

} // namespace commands
