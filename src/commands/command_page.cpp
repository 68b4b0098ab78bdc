#include "commands/command_page.h"

#include "commands/command_dependencies.h"

#include "meta/log/console.h"

#include <QPointer>

namespace commands {

PrepareCommand buildViewPrepareRecordCommand(std::string caption, CommandPageBuilder builder)
{
    return [caption = std::move(caption), builder = std::move(builder)](QObject *context, FormState form,
                                                                         SendFunction send) -> QCoro::Task<void> {
        meta::consolePrint("This is caption : " + caption);
        const meta::RecordKey &formKey = form.recordKey();
        const meta::RecordKey pageKey(meta::RecordType::Command, formKey.objectKey(), formKey.objectKey2(), std::nullopt,
                                      formKey.typeParameter());
        CommandPageWidget page = [builder, form, send](QWidget *parent) { return builder(parent, form, send); };
        // Not awaited: in the navigator the route completes only when its page closes again.
        const QPointer<QObject> guarded = context;
        static_cast<void>(CommandDependencies::current().showCommand(guarded.data(), pageKey, std::move(page), caption));
        co_return;
    };
}

} // namespace commands
