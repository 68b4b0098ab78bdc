/*
 * Builds the widgets of a command form page around a single record controller. The page creates
 * that controller first, then gives the scaffold callbacks which make the form and the bottom bar
 * from it, and its destructor takes this down in reverse. The button bar subscribes to the same
 * controller and rebuilds its buttons when their label or enabled state differs. A separate
 * container widget holds back its builder until a controller has loaded. Callbacks reach their
 * widget through a QPointer, so a call arriving after the widget's deletion finds null.
 */
#include "form/record_page.h"

#include "form/page_selection.h"
#include "form/record_form.h"
#include "form/record_form_controller.h"
#include "form/record_scaffold.h"

#include "meta/runtime/provider.h"
#include "store/record_store.h"
#include "widgets/buttons/buttons_bar.h"
#include "widgets/navigation/close_navigation.h"

#include <QVBoxLayout>

#include <stdexcept>

namespace form {

OnRecordControllerLoaded::OnRecordControllerLoaded(record::RecordController::Ptr controller,
                                                   std::function<QWidget *(QWidget *parent)> builder, QWidget *parent)
    : QWidget(parent), m_builder(std::move(builder))
{
    setObjectName(QStringLiteral("OnRecordControllerLoaded"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // With a loaded controller the view exists when the constructor returns; otherwise view()
    // stays null until the coroutine resumes.
    if (controller->loaded())
        build();
    else
        waitAndBuild(std::move(controller));
}

QCoro::Task<void> OnRecordControllerLoaded::waitAndBuild(record::RecordController::Ptr controller)
{
    // The widget can be deleted while the coroutine is suspended. The guard lives in the
    // coroutine's frame, so the check after the wait doesn't touch the destroyed object.
    QPointer<OnRecordControllerLoaded> self(this);
    const meta::Completion<bool> loaded = record::whenLoaded(controller, this);
    const bool done = co_await loaded;
    if (self && done)
        build();
}

void OnRecordControllerLoaded::build()
{
    // Builds once while the view lives. Calling an empty std::function would throw, so a missing
    // builder leaves the container empty.
    if (m_view || !m_builder)
        return;
    m_view = m_builder(this);
    layout()->addWidget(m_view);
}

// ---------------------------------------------------------------------------------------------

RecordPageButtonBar::RecordPageButtonBar(record::RecordController::Ptr controller, SaveAction save, QWidget *parent)
    : QWidget(parent), m_controller(std::move(controller)), m_save(std::move(save))
{
    setObjectName(QStringLiteral("RecordPageButtonBar"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<RecordPageButtonBar> self(this);
    m_subscription = m_controller->subscribe([self] {
        if (self)
            self->update();
    });
    // Makes the first buttons at once, without relying on a notification to do so.
    update();
}

RecordPageButtonBar::~RecordPageButtonBar() { m_controller->unsubscribe(m_subscription); }

void RecordPageButtonBar::update()
{
    const meta::RecordStatePtr state = m_controller->currentState();
    const meta::Record &record = state->objectRecord();
    const std::string label = RecordPageRules::buildLabelText(record);
    const bool enabled = RecordPageRules::isButtonEnable(record, state->op(), m_controller->nChanges());
    // Only these two values affect the bar. Going from ("Save", false) to ("Save", true) rebuilds
    // it; a further edit giving ("Save", true) again returns early and keeps the existing buttons.
    const auto look = std::make_pair(label, enabled);
    if (m_builtFor == look && m_bar)
        return;
    m_builtFor = look;
    // Deletion also takes the old bar out of the layout, so bars don't pile up. On the first pass
    // the pointer is null and this does nothing.
    delete m_bar;
    QPointer<RecordPageButtonBar> self(this);
    std::vector<widgets::Button> buttons;
    buttons.push_back({.caption = QStringLiteral("Cancel"), .onPressed = [self] {
                           if (!self)
                               return;
                           // The working copy goes from memory and from the stash.
                           store::clearRecordState.dispatch(self->m_controller->currentState()->recordKey());
                           widgets::handleCloseNavigation(self);
                       }});
    buttons.push_back({.caption = QString::fromStdString(label),
                       .onPressed =
                           [self] {
                               // Without a save action the button can still be pressed but does
                               // nothing.
                               if (self && self->m_save)
                                   self->m_save(self->m_controller);
                           },
                       .enabled = enabled});
    m_bar = widgets::BuildButtonsBar(buttons, this);
    layout()->addWidget(m_bar);
}

// ---------------------------------------------------------------------------------------------

RecordPage::RecordPage(RecordPageOptions options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)),
      m_dialogShowing(RecordPageRules::isCurrentDialogShowing(m_options.inDialog, m_options.recordKey)),
      m_selection(makePageSelection()), m_context(new record::UiContext(this))
{
    setObjectName(QStringLiteral("RecordPage"));
    // Views inside the page find this page's selection, not the one of the page below.
    meta::provide<PageSelection>(this, m_selection.get());
    meta::provide<record::SelectionSource>(this, m_selection.get());
    m_selection->provideTo(this);
    // Thrown before the controller is created: the destructor doesn't run for a half-built page,
    // so nothing would dispose of it.
    if (!m_options.service)
        throw std::invalid_argument("a record page needs the record service of its key");
    m_controller = record::RecordController::create(m_context, m_options.recordKey, *m_options.service, m_context);

    RecordScaffoldOptions scaffold;
    scaffold.title = m_options.title;
    QPointer<RecordPage> self(this);
    scaffold.content = [self](QWidget *parent) -> QWidget * {
        if (!self)
            return new QWidget(parent);
        auto *body = new QWidget(parent);
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        RecordFormInputs inputs;
        // Also true for a "reports" record outside a dialog, since the flag comes from the page
        // rules and not from inDialog alone.
        inputs.isFromCompletionForm = self->m_dialogShowing;
        self->m_form = new RecordForm(RecordFormController::create(self->m_controller), inputs, {},
                                      self->m_options.formServices, body);
        column->addWidget(self->m_form, 1);
        return body;
    };
    scaffold.save = m_options.save;
    scaffold.hideObjectLink = true;
    scaffold.restored = m_options.restored;
    scaffold.changesAreRequiredToSubmit = false;
    scaffold.isFromCompletionForm = m_dialogShowing;
    scaffold.showInDialog = m_dialogShowing;
    // The page's own bar wins even in a dialog. With neither condition met, the scaffold gets no
    // bottom bar callback.
    if (m_options.buttonBar) {
        scaffold.bottomNavigationBar = [self](QWidget *parent) -> QWidget * {
            return self ? self->m_options.buttonBar(self->m_controller, parent) : nullptr;
        };
    } else if (m_dialogShowing) {
        scaffold.bottomNavigationBar = [self](QWidget *parent) -> QWidget * {
            return self ? new RecordPageButtonBar(self->m_controller, self->m_options.save, parent) : nullptr;
        };
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scaffold = new RecordScaffold(m_controller, std::move(scaffold), this);
    layout->addWidget(m_scaffold);
}

// The scaffold is deleted by hand because Qt would delete child widgets only in the base
// destructor, after the controller's disposal and after the page selection member is gone. A
// button bar inside it can thus still unsubscribe from a controller in use.
RecordPage::~RecordPage()
{
    // The views go before the controller they show.
    delete m_scaffold;
    // Disposal is explicit because copies of the pointer were handed out, so dropping the page's
    // own copy need not end the controller.
    m_controller->dispose();
}

} // namespace form

#include "moc_record_page.cpp"
