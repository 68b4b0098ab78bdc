/*
 * Builds the page for editing tenant IDs around a TenantIdsState that loads, holds and submits
 * them. The page first shows a loading placeholder in a refreshable list and swaps in the text
 * field once the state has IDs. State signals drive the rest: each change updates the submit
 * button, and each finished load takes the focus out of the field. Widgets made in builders are
 * stored in members so that these handlers can reach them.
 */
#include "admin/manage_azure_tenant_id_page.h"

#include "admin/link_template_page_parts.h"

#include "form/simple_text_editing_input.h"
#include "form/text_input_configuration.h"
#include "lists/refreshable_object_list.h"
#include "lists/refreshable_object_list_loading.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "widgets/appbars/view_scaffold.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/display/form_field_label.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/notifications/notification_scope.h"
#include "widgets/theme/miravolt_theme.h"

#include <QApplication>
#include <QScrollArea>
#include <QVBoxLayout>

namespace admin {

// The state is created before any widget, since the builders and the callbacks below all read it.
// It is a child of the page.
ManageAzureTenantIdPage::ManageAzureTenantIdPage(TenantIdsServices services, QWidget *parent)
    : QWidget(parent), m_state(new TenantIdsState(std::move(services), this))
{
    setObjectName(QStringLiteral("ManageAzureTenantIdPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // The callbacks below are handed to other widgets and may run when the page is gone. Each
    // checks this guarded pointer before it uses the page.
    QPointer<ManageAzureTenantIdPage> self(this);
    auto *scope = new widgets::NotificationScope({.builder = [self](QWidget *parent) -> QWidget * {
        auto *list = new lists::RefreshableObjectList(
            [self]() -> QCoro::Task<void> {
                if (self)
                    co_await self->m_state->load();
            },
            parent);
        list->setObjectName(QStringLiteral("tenantIdsList"));
        // Stands in for the field until showField() replaces it.
        list->setContent(new lists::RefreshableObjectListLoading(nullptr, {}, list));
        // Kept for showField(), which puts the field into this list and so needs the builder to
        // have run.
        if (self)
            self->m_list = list;
        return list;
    }});

    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(parent);
    auto *scaffold = new widgets::ViewScaffold(
        {.title = linkTemplateAppBarTitle(QStringLiteral("Connect Microsoft Login Provider")),
         .actions = [self, theme](QWidget *context) -> QList<QWidget *> {
             auto *submit = new widgets::IconButton(widgets::materialIcon(QStringLiteral("check")),
                                                    theme.focusedTextColor(), QStringLiteral("Submit Azure Tenant ID"),
                                                    [self] {
                                                        if (self)
                                                            shell::runDetached(self->m_state->submit());
                                                    },
                                                    20, context);
             submit->setObjectName(QStringLiteral("submitTenantIdsButton"));
             if (self) {
                 self->m_submit = submit;
                 // The button may be built after the state has changed, so it takes the current
                 // visibility here and does not wait for the next signal.
                 submit->setVisible(self->m_state->submitVisible());
             }
             return {submit};
         },
         .appBarColor = theme.newAppbarBackgroundColor(),
         .body = scope},
        this);
    layout->addWidget(scaffold);

    // Connected before the first load starts, so that no signal from it is missed.
    connect(m_state, &TenantIdsState::changed, this, &ManageAzureTenantIdPage::stateChanged);
    connect(m_state, &TenantIdsState::loaded, this, &ManageAzureTenantIdPage::unfocusTextField);
    // The page loads when it starts; the list loads once more when it is first shown.
    shell::runDetached(m_state->load());
}

void ManageAzureTenantIdPage::stateChanged()
{
    // The field is built once. Later changes find m_input set and keep the widget, so a reload
    // does not replace what the user is editing in.
    if (m_state->tenantIds() && !m_input)
        showField();
    if (m_submit)
        m_submit->setVisible(m_state->submitVisible());
}

void ManageAzureTenantIdPage::showField()
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("tenantIdsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 8);

    // The input works on the state's own text controller, so the typed text is held by the state
    // and submit() needs nothing passed from here.
    m_input = new form::SimpleTextEditingInput(m_state->textController(), tenantIdsInputConfiguration(),
                                               form::SimpleTextEditingInput::Options{.hintText = QString()});
    m_input->setObjectName(QStringLiteral("tenantIdsInput"));
    auto *label = widgets::formCustomFieldLabel(QStringLiteral("Azure Tenant IDs"));
    auto *field = new widgets::FormFieldItem(label, m_input, content);
    field->setObjectName(QStringLiteral("tenantIdsField"));
    column->addWidget(field);
    // Takes up the spare height, so the field stays at the top of the page.
    column->addStretch(1);
    // Comes after the layout is filled, as QScrollArea expects, and makes the scroll area the
    // owner of `content`.
    scroll->setWidget(content);
    m_list->setContent(scroll);
}

// Clears the focus only when it lies in a widget inside this page, so a finished load does not
// disturb another page or window. focusWidget() is null when nothing has the focus.
void ManageAzureTenantIdPage::unfocusTextField()
{
    QWidget *focused = QApplication::focusWidget();
    if (focused && focused != this && isAncestorOf(focused))
        focused->clearFocus();
}

// Opens the page with its default services under its own route, and finishes when the task from
// Routes::show() does.
QCoro::Task<void> showManageAzureTenantIdPage(QWidget *context)
{
    QCoro::Task<void> shown = shell::Routes::show(
        context, QStringLiteral("/azure_id_settings"),
        [](QWidget *) -> QWidget * { return new ManageAzureTenantIdPage; },
        {.title = QStringLiteral("Microsoft Login Provider")});
    co_await std::move(shown);
}

} // namespace admin

#include "moc_manage_azure_tenant_id_page.cpp"
