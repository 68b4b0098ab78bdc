/*
 * Joins the record controller and the page it works for, in both directions. What the controller
 * asks of the screen goes through the UI context, which turns it into routes, tab changes and
 * message dialogs, and does nothing once the page is gone. What the page asks of the controller
 * goes through the adapter, which forwards the call and disposes the controller at the end of its
 * own life.
 */
#include "pages/page_record_controller.h"

#include "form/record_will_pop.h"
#include "meta/runtime/provider.h"
#include "record/object_record_model.h"
#include "shell/models/page_navigation_controller.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "widgets/dialogs/message_dialog.h"

#include <QWidget>

namespace pages {

PageUiContext::PageUiContext(QWidget *page) : record::UiContext(page), m_page(page)
{
    setObjectName(QStringLiteral("pageUiContext"));
}

void PageUiContext::showObject(const std::string &title, const meta::RecordKey &key, bool replace)
{
    // A QPointer turns null when its widget is destroyed, so a request that arrives after the page
    // is gone ends here.
    if (!m_page)
        return;
    shell::Routes::ObjectOptions options;
    options.replace = replace;
    // An empty title is passed on as no title, not as an empty string.
    const std::optional<QString> shown = title.empty() ? std::nullopt : std::optional<QString>(QString::fromStdString(title));
    shell::runDetached(shell::Routes::showObject(m_page, shown, key, std::move(options)));
}

void PageUiContext::closeCurrentTab()
{
    if (!m_page)
        return;
    // The save that closes the page has just committed its record: the page goes without the
    // question about unsaved changes (its controller still holds the state that was sent, with
    // its changes, until the reload). The tab closed is the page's own, brought to the front
    // when the user went to another tab while the save ran.
    if (form::RecordWillPop *guard = form::RecordWillPop::guardOf(m_page))
        guard->markClosing();
    if (auto *tabs = meta::find<shell::PageNavigationController>(m_page)) {
        const int index = tabs->indexOfPage(m_page);
        // A negative index means the page is not among the tabs, so the focus stays where it is.
        // With the page at index 2 and the focus on 0, the focus moves to 2 before the close.
        if (index >= 0 && index != tabs->focusedIndex())
            tabs->changeFocusToIndex(index);
    }
    ObjectPageDependencies::current().closePage(m_page);
}

QCoro::Task<void> PageUiContext::displayOptions(std::string message, std::vector<DialogAction> actions,
                                                bool barrierDismissible)
{
    if (!m_page)
        co_return;
    widgets::MessageDialogOptions options;
    options.barrierDismissible = barrierDismissible;
    for (auto &[caption, action] : actions)
        options.actions.emplace_back(QString::fromStdString(caption), std::move(action));
    // This copy lives in the coroutine frame, so it can be read for as long as the dialog is open,
    // even if the context and its m_page are destroyed meanwhile.
    const QPointer<QWidget> page = m_page;
    co_await widgets::displayOptions(page, QString::fromStdString(message), std::move(options));
}

RecordControllerAdapter::RecordControllerAdapter(record::RecordController::Ptr controller)
    : m_controller(std::move(controller))
{
}

RecordControllerAdapter::~RecordControllerAdapter()
{
    m_controller->dispose();
}

std::unique_ptr<RecordControllerAdapter> RecordControllerAdapter::create(record::UiContext *context,
                                                                         const meta::RecordKey &key,
                                                                         InitialSourceLoader initialSource,
                                                                         std::function<void()> onCleared)
{
    // The loader is captured by value because models are made after this function has returned.
    const record::RecordServiceWrapper service([initialSource](const meta::RecordKey &modelKey, meta::Duration) {
        return std::make_unique<record::ObjectRecordModel>(modelKey, initialSource);
    });
    return std::make_unique<RecordControllerAdapter>(
        record::RecordController::create(context, key, service, context, std::move(onCleared)));
}

} // namespace pages

#include "moc_page_record_controller.cpp"
