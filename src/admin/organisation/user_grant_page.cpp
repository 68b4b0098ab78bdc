/*
 * Builds a scrolling form from two text fields and one tile per role, and keeps it in step with a
 * UserGrantState. Edits and taps go into the state, whose changed signal leads back to refresh(),
 * and that writes the busy flag, the chosen role and the save button's condition into the widgets.
 * save() awaits the state's submit(), then either shows the error and stays open, or stores the
 * answer, emits it and closes the page. The callbacks hold the page through a QPointer because
 * they can run after it is gone.
 */
#include "admin/organisation/user_grant_page.h"

#include "admin/link_template_page_parts.h"
#include "admin/organisation/account_save_control.h"

#include "form/custom_form_text_field.h"
#include "form/growing_text_edit.h"
#include "form/text_field_cell.h"
#include "shell/start_up.h"
#include "widgets/appbars/view_scaffold.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/notifications/notification_scope.h"
#include "widgets/theme/miravolt_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace admin {

RoleTile::RoleTile(api::Role role, QWidget *parent) : QWidget(parent), m_role(role), m_radio(new QRadioButton(this))
{
    setObjectName(QStringLiteral("roleTile"));
    setCursor(Qt::PointingHandCursor);
    m_radio->setObjectName(QStringLiteral("roleRadio"));
    // The page decides which button shows chosen; none while no role is chosen.
    m_radio->setAutoExclusive(false);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 8, 2);
    row->addWidget(m_radio);
    auto *text = new QLabel(QString::fromStdString(api::roleDisplayName(role)), this);
    text->setObjectName(QStringLiteral("roleText"));
    row->addWidget(text, 1);
}

// Only a left button released inside the tile counts, so pressing and then dragging off it cancels
// the tap. A click the radio button handles itself arrives through its own clicked signal instead.
void RoleTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tileTapped();
    QWidget::mouseReleaseEvent(event);
}

UserGrantPage::UserGrantPage(OrganisationAdminServices services, QWidget *parent)
    : QWidget(parent), m_state(new UserGrantState(std::move(services), this))
{
    setObjectName(QStringLiteral("UserGrantPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<UserGrantPage> self(this);

    // Created without a parent; it is handed to the scaffold further down.
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 10, 16, 16);
    m_organisation = new form::CustomFormTextField(QStringLiteral("Organisation"), m_state->organisationName(),
                                                   [](const QString &) {}, form::KeyboardType::Text, true, content);
    m_organisation->setObjectName(QStringLiteral("organisationField"));
    column->addWidget(m_organisation);
    m_email = new form::CustomFormTextField(
        QStringLiteral("Email (Miravolt Account / Username)"), m_state->username().value_or(QString()),
        [self](const QString &text) {
            if (self)
                self->m_state->setUsername(text);
        },
        form::KeyboardType::EmailAddress, false, content);
    m_email->setObjectName(QStringLiteral("emailField"));
    column->addWidget(m_email);
    auto *roleLabel = new QLabel(QStringLiteral("Role"), content);
    roleLabel->setObjectName(QStringLiteral("roleLabel"));
    QFont labelFont = roleLabel->font();
    labelFont.setBold(true);
    roleLabel->setFont(labelFont);
    roleLabel->setContentsMargins(10, 8, 0, 0);
    column->addWidget(roleLabel);
    for (api::Role role : UserGrantState::roleChoices()) {
        auto *tile = new RoleTile(role, content);
        // With auto-exclusion off, a click on a checked radio button unchecks it. chooseRole()
        // then emits changed even for the same role, and refresh() checks the button again, so a
        // radio click never clears the role; a tap on the rest of the tile can. Since setChecked()
        // does not emit clicked, refresh() cannot start a loop here.
        connect(tile->radio(), &QRadioButton::clicked, this, [self, role] {
            if (self)
                self->m_state->chooseRole(role);
        });
        connect(tile, &RoleTile::tileTapped, this, [self, role] {
            if (self)
                self->m_state->toggleRole(role);
        });
        column->addWidget(tile);
        m_tiles.push_back(tile);
    }
    column->addStretch(1);
    scroll->setWidget(content);

    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(parent);
    auto *scaffold = accountFormScaffold(
        QStringLiteral("Grant an Agent access to organisation"), scroll,
        [self] {
            if (self)
                shell::runDetached(self->save());
        },
        Qt::white, theme.iconTertiaryColor(),
        [self](AccountSaveControl *save) {
            // Until this callback has delivered the control m_save is null, which is why refresh()
            // and save() test it.
            if (self)
                self->m_save = save;
        },
        this);
    layout->addWidget(scaffold);
    connect(m_state, &UserGrantState::changed, this, &UserGrantPage::refresh);
    // The signal reports later changes only, so the first state is applied by hand once all
    // widgets exist.
    refresh();
}

void UserGrantPage::refresh()
{
    m_email->cell()->editor()->setReadOnly(m_state->isBusy());
    // At most one tile matches the role; with no role chosen every radio button is unchecked.
    for (RoleTile *tile : m_tiles)
        tile->radio()->setChecked(m_state->role() == tile->role());
    if (m_save)
        m_save->update(m_state->saveEnabled(), m_state->canSubmit(), m_state->saveToolTip(), m_state->isBusy());
}

QCoro::Task<void> UserGrantPage::save()
{
    QPointer<UserGrantPage> self(this);
    const meta::Result<QString> answer = co_await m_state->submit();
    // The page may have been deleted during the wait, so no member is touched before this test.
    if (!self)
        co_return;
    if (answer.isFailure()) {
        // The page stays open with its input, so the user can correct it and save again.
        showLinkTemplateError(m_save ? static_cast<QWidget *>(m_save) : this, answer.error());
        co_return;
    }
    // A success without a value is stored as an empty text, so result() is set whenever the page
    // closes itself. It is set before the signal, so a receiver can already read it.
    m_result = answer.value() ? *answer.value() : QString();
    Q_EMIT granted(*m_result);
    widgets::handleCloseNavigation(this);
}

} // namespace admin

#include "moc_user_grant_page.cpp"
