/*
 * Runs a list inside a dialog and turns the first selected key into an awaited result. Selection
 * events and the dialog's close callback both feed LogBookChooserState; its finished signal copies
 * the choice out of the widgets and closes the dialog, after which showLogBookChooser resumes and
 * returns the copy.
 */
#include "lists/logbook_chooser.h"

#include "lists/object_list_view.h"
#include "meta/runtime/provider.h"
#include "widgets/dialogs/responsive_dialog_view.h"
#include "widgets/navigation/close_navigation.h"

#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace lists {

void LogBookChooserState::onSelection(const SelectionEvent<miravolt_api::ObjectKey> &event)
{
    if (event.kind != SelectionEvent<miravolt_api::ObjectKey>::Kind::ItemsSelected || event.items.empty())
        return;
    end(event.items.front());
}

void LogBookChooserState::onResult(std::optional<bool> result)
{
    if (!result)
        end(std::nullopt);
}

void LogBookChooserState::end(std::optional<miravolt_api::ObjectKey> choice)
{
    // The first end wins: a none reported while the dialog closes can neither replace a key
    // already chosen nor emit finished again.
    if (m_ended)
        return;
    m_ended = true;
    m_choice = std::move(choice);
    Q_EMIT finished();
}

LogBookChooser::LogBookChooser(query::ContextQuery query, QString title, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LogBookChooser"));
    // Provided before the list is created, so a lookup made during the list's construction already
    // finds it.
    meta::provide(this, &m_multipleSelection);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ObjectListViewOptions options;
    options.refreshEnabled = true;
    options.selectionController = &m_selection;
    options.multipleSelection = &m_multipleSelection;
    m_list = new ObjectListView(std::move(query), title.toStdString(), options, this);
    layout->addWidget(m_list, 1);
    m_subscription =
        m_selection.subscribe([this](const SelectionEvent<miravolt_api::ObjectKey> &event) { m_state.onSelection(event); });
}

// Left to QWidget, the list would be deleted only after the members, the selection among them,
// were gone.
LogBookChooser::~LogBookChooser()
{
    // The list's rows listen to the selection too: they go first, while it is alive.
    delete m_list;
    m_selection.unsubscribe(m_subscription);
    m_selection.dispose();
}

QCoro::Task<std::optional<miravolt_api::ObjectKey>> showLogBookChooser(QWidget *context, query::ContextQuery query,
                                                                      QString title)
{
    auto *chooser = new LogBookChooser(std::move(query), title);
    const QWidget *window = context ? context->window() : nullptr;
    // Without a context the fallback gives a dialog 1280 wide and at least 640 high (800 * 0.8).
    const QSize area = window ? window->size() : QSize(1280, 800);
    // The close callback can be held longer than the chooser lives, so it checks this guard first.
    const QPointer<LogBookChooser> guard(chooser);
    auto *view = new widgets::ResponsiveDialogView(
        chooser, {.onClose = [guard](std::optional<bool> result) {
                      if (guard)
                          guard->state().onResult(result);
                  },
                  .title = title,
                  .secondaryCaption = QStringLiteral("Cancel"),
                  .primaryCaption = QStringLiteral("Ok"),
                  .buttonsInDialog = true,
                  .dialogWidth = area.width()});
    view->setObjectName(QStringLiteral("LogBookChooserDialog"));
    // The list takes the screen's width and 0.8 of its height.
    view->setMinimumHeight(int(area.height() * 0.8));
    // Shared with the handler, so the result can be read after the view and its chooser are gone;
    // it stays none if finished never fires.
    auto choice = std::make_shared<std::optional<miravolt_api::ObjectKey>>();
    QObject::connect(&chooser->state(), &LogBookChooserState::finished, view, [view, chooser, choice] {
        *choice = chooser->state().choice();
        widgets::handleCloseNavigation(view);
    });
    co_await widgets::showResponsiveDialog(context, view);
    co_return *choice;
}

} // namespace lists

#include "moc_logbook_chooser.cpp"
