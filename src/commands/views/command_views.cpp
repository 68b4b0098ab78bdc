#include "commands/views/command_views.h"

#include "commands/command_dependencies.h"

#include "shell/models/routes.h"
#include "widgets/dialogs/message_dialog.h"
#include "widgets/navigation/close_navigation.h"

#include <QPointer>
#include <QWidget>

namespace commands {

QWidget *contextWidget(QObject *context)
{
    for (QObject *at = context; at; at = at->parent())
        if (auto *widget = qobject_cast<QWidget *>(at))
            return widget;
    return nullptr;
}

void installCommandViews()
{
    CommandDependencies dependencies = CommandDependencies::current();
    dependencies.displayOptions = [](QObject *context, MessageDialogRequest request) -> QCoro::Task<void> {
        widgets::MessageDialogOptions options;
        options.barrierDismissible = request.barrierDismissible;
        options.isFromStash = request.isFromStash;
        for (auto &[caption, action] : request.actions)
            options.actions.emplace_back(QString::fromStdString(caption), std::move(action));
        const QPointer<QWidget> widget = contextWidget(context);
        if (!widget)
            co_return;
        QCoro::Task<void> shown = widgets::displayOptions(widget, QString::fromStdString(request.message), std::move(options));
        co_await std::move(shown);
    };
    dependencies.showObject = [](QObject *context, ObjectRouteRequest request) -> QCoro::Task<void> {
        shell::Routes::ObjectOptions options;
        options.replace = request.replace;
        options.isNewAction = request.isNewAction;
        std::optional<QString> title;
        if (!request.title.empty())
            title = QString::fromStdString(request.title);
        QCoro::Task<void> shown = shell::Routes::showObject(contextWidget(context), title, request.key, std::move(options));
        co_await std::move(shown);
    };
    dependencies.showCommand = [](QObject *context, meta::RecordKey key, CommandPageWidget page,
                                  std::string title) -> QCoro::Task<void> {
        shell::PageBuilder builder = [page = std::move(page)](QWidget *parent) { return page(parent); };
        QCoro::Task<void> shown = shell::Routes::showCommand(contextWidget(context), std::move(key), std::move(builder),
                                                             QString::fromStdString(title));
        co_await std::move(shown);
    };
    dependencies.closeNavigation = [](QObject *context) {
        if (QWidget *widget = contextWidget(context))
            widgets::handleCloseNavigation(widget);
    };
    CommandDependencies::install(std::move(dependencies));
}

} // namespace commands
