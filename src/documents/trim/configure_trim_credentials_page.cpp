/*
 * Shows the status of a connection, takes a user name and a password and starts a connection
 * attempt with them. The page itself makes no calls: a TrimConnectionState does that and signals
 * its changes, and refresh carries the state's values over to the widgets. Pressing the button
 * hands the text of the two controllers to the state, and from then on the page again follows the
 * change signal. A refresh replaces the status field and the button bar, while the group, the
 * credentials box and the pill stay and are merely switched.
 */
#include "documents/trim/configure_trim_credentials_page.h"

#include "documents/trim/trim_page_parts.h"
#include "documents/trim/trim_rules.h"

#include "form/record_form.h"
#include "form/simple_text_editing_input.h"
#include "form/text_editing_controller.h"
#include "form/text_input_configuration.h"
#include "shell/start_up.h"
#include "widgets/appbars/view_scaffold.h"
#include "widgets/buttons/buttons_bar.h"
#include "widgets/display/display_panels.h"
#include "widgets/display/form_field_label.h"
#include "widgets/display/loadable_text_field.h"
#include "widgets/display/progress_circle.h"
#include "widgets/notifications/notification_scope.h"
#include "widgets/theme/miravolt_theme.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace documents::trim {
namespace {



} // namespace

ConfigureTrimCredentialsPage::ConfigureTrimCredentialsPage(QWidget *parent)
    : ConfigureTrimCredentialsPage(TrimService::live(), parent)
{
}

// The state is a child of the page, so Qt deletes it along with the page. The two controllers must
// exist before the constructor's body runs, because the inputs built there are given references to
// them.
ConfigureTrimCredentialsPage::ConfigureTrimCredentialsPage(TrimService service, QWidget *parent)
    : QWidget(parent), m_state(new TrimConnectionState(std::move(service), this)),
      m_userName(std::make_unique<form::TextEditingController>()),
      m_password(std::make_unique<form::TextEditingController>())
{
    setObjectName(QStringLiteral("ConfigureTrimCredentialsPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<ConfigureTrimCredentialsPage> self(this);

    // The scope holds this builder, so the builder reaches the page through a QPointer. If the
    // page is gone when it runs, it returns a bare widget instead of touching members.
    auto *scope = new widgets::NotificationScope({.builder = [self](QWidget *parent) -> QWidget * {
        auto *body = new QWidget(parent);
        if (!self)
            return body;
        body->setObjectName(QStringLiteral("trimCredentialsBody"));
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(12, 12, 12, 12);
        auto *statusBox = new QWidget(body);
        // Only the slot is made here; refreshStatus puts the field into it and later exchanges it.
        self->m_statusSlot = new QVBoxLayout(statusBox);
        self->m_statusSlot->setContentsMargins(0, 0, 0, 0);
        column->addWidget(labelledField(QStringLiteral("Connection Status"), statusBox, body));

        // The group's two callbacks have different signatures but both end in this toggle. The
        // state therefore decides whether the group is collapsed, and refresh sets the widget from
        // it.
        const auto toggle = [self] {
            if (self)
                self->m_state->toggleGroup();
        };
        self->m_group = new form::RecordGroup({.name = QStringLiteral("Configure Connection")},
                                              [toggle](const QString &, const QString &) { toggle(); }, toggle, body);
        column->addWidget(self->m_group);

        self->m_credentials = new QWidget(body);
        self->m_credentials->setObjectName(QStringLiteral("trimCredentials"));
        auto *inputs = new QVBoxLayout(self->m_credentials);
        inputs->setContentsMargins(0, 0, 0, 0);
        auto *user = new form::SimpleTextEditingInput(*self->m_userName, form::TextInputConfiguration{},
                                                      {.singleLine = true});
        user->setObjectName(QStringLiteral("trimUserName"));
        inputs->addWidget(labelledField(QStringLiteral("Username"), user, self->m_credentials));
        auto *secret = new form::SimpleTextEditingInput(*self->m_password, form::TextInputConfiguration{},
                                                        {.obscure = true, .singleLine = true});
        secret->setObjectName(QStringLiteral("trimPassword"));
        inputs->addWidget(labelledField(QStringLiteral("Password"), secret, self->m_credentials));
        column->addWidget(self->m_credentials);
        column->addStretch(1);

        widgets::PillOptions pillOptions;
        pillOptions.backgroundColor = QColor::fromRgba(0xFFEEEEEE);
        pillOptions.leadingIcon = new widgets::ProgressCircle(14, 2);
        // Built once and kept; refresh shows it while a submission runs. The left alignment keeps
        // it at its own width instead of stretching it across the column.
        self->m_pill = widgets::pill(QStringLiteral("Connecting ..."), QColor(Qt::black), pillOptions, body);
        self->m_pill->setObjectName(QStringLiteral("connectingPill"));
        column->addWidget(self->m_pill, 0, Qt::AlignLeft);
        return body;
    }},
                                                 this);

    auto *barBox = new QWidget(this);
    m_barSlot = new QVBoxLayout(barBox);
    m_barSlot->setContentsMargins(0, 0, 0, 0);
    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(parent ? parent : this);
    auto *scaffold = new widgets::ViewScaffold({.title = appBarTitle(QStringLiteral("HP Record Manager Connection"), parent ? parent : this),
                                                .appBarColor = theme.newAppbarBackgroundColor(),
                                                .body = scope,
                                                .bottomBar = barBox},
                                               this);
    layout->addWidget(scaffold);

    // The order matters: the signal is connected and the first picture drawn before the status
    // check starts, so a change made by the check, even an immediate one, reaches refresh.
    connect(m_state, &TrimConnectionState::changed, this, &ConfigureTrimCredentialsPage::refresh);
    refresh();
    shell::runDetached(m_state->checkTrimStatus());
}

ConfigureTrimCredentialsPage::~ConfigureTrimCredentialsPage() = default;

widgets::LoadableTextField *ConfigureTrimCredentialsPage::statusField() const
{
    return m_status;
}

widgets::ButtonsBar *ConfigureTrimCredentialsPage::buttonsBar() const
{
    return m_bar;
}

// A second call while an attempt runs does nothing. The check is needed besides the disabled
// button because this method is public and can be called without it.
void ConfigureTrimCredentialsPage::submit()
{
    if (m_state->submitting())
        return;
    shell::runDetached(m_state->connectWith(m_userName->text(), m_password->text()));
}

// Brings the widgets in line with the state. The null checks cover the parts that the scope's
// builder makes, which may not be there yet; the bar's slot comes from the constructor, so
// refreshBar needs no such check.
void ConfigureTrimCredentialsPage::refresh()
{
    refreshStatus();
    if (m_group)
        m_group->setExpanded(!m_state->groupCollapsed());
    if (m_credentials)
        m_credentials->setVisible(!m_state->groupCollapsed());
    if (m_pill)
        m_pill->setVisible(m_state->submitting());
    refreshBar();
}

void ConfigureTrimCredentialsPage::refreshStatus()
{
    if (!m_statusSlot)
        return;
    // The old field is hidden at once because deleteLater removes it only when control returns to
    // the event loop; otherwise both fields would show until then.
    if (m_status) {
        m_status->hide();
        m_status->deleteLater();
    }
    widgets::LoadableTextFieldState shown;
    shown.text = m_state->statusText();
    shown.loading = m_state->statusLoading();
    // Muted while empty and after a failure; the field greys a loading text itself.
    shown.unset = m_state->statusMuted() && !m_state->statusLoading();
    m_status = new widgets::LoadableTextField(shown);
    m_status->setObjectName(QStringLiteral("trimConnectionStatus"));
    m_statusSlot->addWidget(m_status);
}

void ConfigureTrimCredentialsPage::refreshBar()
{
    if (m_bar) {
        m_bar->hide();
        m_bar->deleteLater();
    }
    QPointer<ConfigureTrimCredentialsPage> self(this);
    // Stays empty during a submission, so the button then has no action in addition to being
    // disabled. The bar is built anew to change both together.
    widgets::Callback connectPressed;
    if (!m_state->submitting())
        connectPressed = [self] {
            if (self)
                self->submit();
        };
    m_bar = widgets::BuildButtonsBar({{QStringLiteral("Connect"), widgets::ButtonType::primary, connectPressed,
                                       !m_state->submitting()}});
    m_barSlot->addWidget(m_bar);
}

} // namespace documents::trim

#include "moc_configure_trim_credentials_page.cpp"
