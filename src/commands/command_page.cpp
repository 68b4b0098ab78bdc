#include "commands/command_page.h"

#include "commands/command_dependencies.h"

#include "meta/log/console.h"

#include <QPointer>

namespace commands {

namespace {

// The prepare step of a page-opening command; a named type so that a run can tell it from
// other prepare steps.
struct PagePrepare {
    std::string caption;
    CommandPageBuilder builder;

    QCoro::Task<void> operator()(QObject *context, FormState form, SendFunction send) const
    {
        meta::consolePrint("This is caption : " + caption);
        const meta::RecordKey &formKey = form.recordKey();
        const meta::RecordKey pageKey(meta::RecordType::Command, formKey.objectKey(), formKey.objectKey2(), std::nullopt,
                                      formKey.typeParameter());
        CommandPageWidget page = [builder = builder, form, send](QWidget *parent) { return builder(parent, form, send); };
        // Not awaited: in the navigator the route completes only when its page closes again.
        const QPointer<QObject> guarded = context;
        static_cast<void>(CommandDependencies::current().showCommand(guarded.data(), pageKey, std::move(page), caption));
        co_return;
    }
};

} // namespace

PrepareCommand buildViewPrepareRecordCommand(std::string caption, CommandPageBuilder builder)
{
    return PagePrepare{std::move(caption), std::move(builder)};
}

bool opensOnlyItsPage(const PrepareCommand &prepare)
{
    return prepare.target<PagePrepare>() != nullptr;
}

} // namespace commands
