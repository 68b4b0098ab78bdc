/*
 * Collects three text values for a new account and submits them through a state object that
 * decides when saving is possible. Typing writes into the state, and its changed signal leads to
 * refresh(), which passes the busy flag to the fields and the save conditions to the save control.
 * A press on the control runs save(), which waits for the answer and then either shows the error
 * and leaves the form open, or closes the page and opens the users page on the same window.
 */
#include "admin/organisation/new_miravolt_account_page.h"

#include "admin/link_template_page_parts.h"
#include "admin/organisation/account_save_control.h"

#include "form/custom_form_text_field.h"
#include "form/growing_text_edit.h"
#include "form/text_field_cell.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "widgets/appbars/view_scaffold.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/notifications/notification_scope.h"
#include "widgets/theme/miravolt_theme.h"

#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace admin {

NewMiravoltAccountPage::NewMiravoltAccountPage(OrganisationAdminServices services, QWidget *parent)
    : QWidget(parent), m_state(new NewMiravoltAccountState(std::move(services), this))
{
    setObjectName(QStringLiteral("NewMiravoltAccountPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<NewMiravoltAccountPage> self(this);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 10, 16, 16);
    using Field = std::optional<QString> NewMiravoltAccountState::*;
    // Each entry ties a label to the state member it edits through a pointer to member, so one
    // loop serves all the fields. The order here is also the order of fields().
    const std::vector<std::tuple<QString, Field, form::KeyboardType>> fields = {
        {QStringLiteral("First Name"), &NewMiravoltAccountState::firstName, form::KeyboardType::Text},
        {QStringLiteral("Last Name"), &NewMiravoltAccountState::lastName, form::KeyboardType::Text},
        {QStringLiteral("Email (Miravolt Account / Username)"), &NewMiravoltAccountState::email,
         form::KeyboardType::EmailAddress},
    };
    for (const auto &[label, member, keyboard] : fields) {
        // A value that was never set appears as empty text.
        auto *field = new form::CustomFormTextField(
            label, (m_state->*member).value_or(QString()),
            [self, member](const QString &text) {
                if (self)
                    self->m_state->setField(member, text);
            },
            keyboard, false, content);
        column->addWidget(field);
        m_fields.push_back(field);
    }
    column->addStretch(1);
    scroll->setWidget(content);

    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(parent);
    auto *scaffold = accountFormScaffold(
        QStringLiteral("New Miravolt Account"), scroll,
        [self] {
            if (self)
                shell::runDetached(self->save());
        },
        theme.iconTertiaryColor(), Qt::gray,
        [self](AccountSaveControl *save) {
            // The pointer arrives when the bar builds its action, and refresh() leaves the control
            // alone until then.
            if (self)
                self->m_save = save;
        },
        this);
    layout->addWidget(scaffold);
    connect(m_state, &NewMiravoltAccountState::changed, this, &NewMiravoltAccountPage::refresh);
    refresh();
}

// Fields turn read-only while busy, so what was typed stays in view but cannot drift from what is
// being sent. The control gets enabling and completeness separately: the first decides whether it
// can be pressed, the second its colour.
void NewMiravoltAccountPage::refresh()
{
    for (form::CustomFormTextField *field : m_fields)
        field->cell()->editor()->setReadOnly(m_state->isBusy());
    if (m_save)
        m_save->update(m_state->saveEnabled(), m_state->canSubmit(), m_state->saveToolTip(), m_state->isBusy());
}

QCoro::Task<void> NewMiravoltAccountPage::save()
{
    // Taken before the await, because the page may be destroyed while the request runs and no
    // member may be read after that.
    QPointer<NewMiravoltAccountPage> self(this);
    const meta::Result<api::User> created = co_await m_state->submit();
    if (!self)
        co_return;
    if (created.isFailure()) {
        // The error is shown from the save control, or from the page if the bar has not built one.
        showLinkTemplateError(m_save ? static_cast<QWidget *>(m_save) : this, created.error());
        co_return;
    }
    // After the frame: the page closes, then the organisation's users show again.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // The window is fetched first, since closing may destroy this page. It is guarded as well,
        // because closing may take the window with it, and then there is nothing left to open the
        // users page on.
        QWidget *context = self->window();
        QPointer<QWidget> guarded(context);
        widgets::handleCloseNavigation(self);
        if (guarded)
            shell::runDetached(shell::Routes::showLicenceManagementPage(guarded));
    });
}

} // namespace admin

#include "moc_new_miravolt_account_page.cpp"
