/*
 * Registers builders for two tab views and replaces the function that shows the new-diary form.
 * The builders run later, each time a page asks for its view, and return a new widget under the
 * given parent. The diary function finds the widget around its context, pushes the form on that
 * widget's navigator and finishes once the form is closed.
 */
#include "actions/action_tab_views.h"

#include "actions/diary_note_list.h"
#include "actions/new_diary_form.h"
#include "actions/repeatable_actions_data_table.h"

#include "commands/command_dependencies.h"
#include "pages/dedicated_views.h"
#include "pages/object_page_dependencies.h"
#include "widgets/navigation/navigator.h"

#include <QPointer>

namespace actions {

namespace {

// Walks up the parent chain, starting with the context itself, and returns the first widget found;
// a null context or a chain without widgets gives null.
QWidget *widgetAroundDiaryForm(QObject *context)
{
    for (QObject *at = context; at; at = at->parent())
        if (auto *widget = qobject_cast<QWidget *>(at))
            return widget;
    return nullptr;
}

} // namespace

void installActionTabViews()
{
    pages::registerDedicatedView(pages::dedicated_views::repeatableActionsDataTable,
                                 [](const pages::DedicatedViewArguments &arguments, QWidget *parent) -> QWidget * {
                                     // The page owns its controller and outlives the view.
                                     std::shared_ptr<meta::RecordController> controller(std::shared_ptr<void>(),
                                                                                         arguments.controller);
                                     // The pointer is built on an empty owner, so it refers to the
                                     // controller without counting references, and releasing the
                                     // last copy deletes nothing.
                                     return new RepeatableActionsDataTable(std::move(controller), parent);
                                 });
    pages::registerDedicatedView(pages::dedicated_views::diaryNoteList,
                                 [](const pages::DedicatedViewArguments &arguments, QWidget *parent) -> QWidget * {
                                     return new DiaryNoteList(arguments.objectKey, DiaryCalls::fromApi(),
                                                              arguments.controller, parent);
                                 });
    commands::CommandDependencies dependencies = commands::CommandDependencies::current();
    dependencies.newDiaryForm = [](QObject *context, miravolt_api::ObjectKey action, commands::FormState form,
                                   commands::SendFunction send, commands::CommandPageDialog dialog) -> QCoro::Task<void> {
        QWidget *widget = widgetAroundDiaryForm(context);
        // Without a widget the command ends quietly: no form is shown and send is never called.
        if (!widget)
            co_return;
        widgets::Navigator *navigator = widgets::Navigator::of(widget);
        // Asked at each call rather than at installation, so the form follows the dependencies
        // installed at that time.
        const bool desktop = commands::CommandDependencies::current().isDesktop();
        auto *view = new NewDiaryForm(std::move(action), std::move(form), std::move(send), desktop, navigator);
        const QSize screen = widget->window()->size();
        // The minimum is nine tenths of the requested share of the window: a window 1000 wide with
        // a width fraction of 0.6 gives 1000 * 0.6 * 0.9 = 540. If only one fraction is set, the
        // other direction gets a minimum of 0.
        if (dialog.widthFraction > 0 || dialog.heightFraction > 0)
            view->setMinimumSize(int(screen.width() * dialog.widthFraction * 0.9),
                                 int(screen.height() * dialog.heightFraction * 0.9));
        meta::Completion<> closed = navigator->push(view, {.dialog = true, .barrierDismissible = dialog.barrierDismissible});
        co_await closed;
    };
    commands::CommandDependencies::install(std::move(dependencies));
}

} // namespace actions
