#include "commands/views/field_command_seams.h"

#include "commands/field_command.h"
#include "commands/field_command_registry.h"
#include "commands/views/field_menu_dialogs.h"

#include "form/field_menu_commands.h"
#include "form/pre_edit_check.h"
#include "meta/log/console.h"
#include "meta/records/field_state.h"
#include "meta/records/record_error_sender.h"
#include "record/controller_seams.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

namespace commands {

namespace {

form::FieldMenuCommand menuCommand(const FieldCommand &command)
{
    form::FieldMenuCommand entry;
    entry.id = command.id();
    entry.attributes = command.fields().applicableAttributes;
    entry.hasIntentToChange = command.hasIntentToChange();
    entry.getCaption = [command](const meta::FieldState &state) { return QString::fromStdString(command.getCaption(state)); };
    // The menu applies the attribute test itself.
    entry.commandAvailable = command.fields().commandAvailable;
    entry.commandEnabled = command.fields().commandEnabled;
    // The guarded run; its Err of an unavailable or disabled command is not shown.
    entry.run = [command](QWidget *context, meta::FieldState &state) { static_cast<void>(command.run(context, state)); };
    return entry;
}

// A guard whose test throws answers false: the field stays as it is and the failure is told.
QCoro::Task<bool> guardedPreEditCheck(QObject *context, meta::FieldState &state)
{
    const meta::RecordKey key = state.record().recordKey();
    std::exception_ptr failed;
    try {
        QCoro::Task<bool> asking = shouldStartEditingRecordField(fieldCommandRegistry(), context, state);
        co_return co_await std::move(asking);
    } catch (...) {
        failed = std::current_exception();
    }
    const auto failure = std::make_shared<const meta::Err>(meta::Err::coerce(failed));
    meta::consolePrint("shouldStartEditingRecordField failed for " + key.toString());
    meta::sendRecordError(key, failure);
    co_return false;
}

} // namespace

void installFieldCommandSeams()
{
    form::setFieldMenuCommands([] {
        // The registry shares the items it keeps while the server extensions stay the same, so
        // its menu is made once; a registry built anew (a new list of extensions, a test's
        // source) gets a menu of its own. The kept items are held with the menu, so their
        // address is not reused meanwhile.
        static std::shared_ptr<const FieldCommandRegistry::Items> madeFor;
        static form::FieldMenuCommands made;
        const FieldCommandRegistry registry = fieldCommandRegistry();
        std::shared_ptr<const FieldCommandRegistry::Items> items = registry.sharedItems();
        if (made && items == madeFor)
            return made;
        auto menu = std::make_shared<std::vector<form::FieldMenuCommand>>();
        menu->reserve(items->size());
        for (const FieldCommand &command : *items)
            menu->push_back(menuCommand(command));
        madeFor = std::move(items);
        made = std::move(menu);
        return made;
    });
    form::setPreEditCheck(guardedPreEditCheck);
    record::setFieldCommandRegistryProvider(fieldCommandEntries);
    installFieldMenuDialogs();
}

} // namespace commands
