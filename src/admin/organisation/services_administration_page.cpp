/*
 * Shows an organisation's header with a list of entries that open its administration pages, and
 * lets its picture be changed from the bar. The state object supplies the title, the picture and
 * the busy flag; the header draws from a separate observable value that refresh() keeps equal to
 * the state. The constructor fills that value before any view reads it, then builds the view and a
 * layer of moving dots in one stack. On each changed signal refresh() dims the view and shows the
 * dots, or undoes both.
 */
#include "admin/organisation/services_administration_page.h"

#include "admin/link_template_page_parts.h"
#include "admin/manage_azure_tenant_id_page.h"
#include "admin/profile/jumping_dots.h"

#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "widgets/appbars/organisation_header.h"
#include "widgets/appbars/view_scaffold.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/notifications/notification_scope.h"
#include "widgets/theme/apply_theme.h"
#include "widgets/theme/miravolt_theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace admin {

// Makes one row of the list: a flat button with an icon, a caption and a chevron laid out inside
// it. The button has no text of its own, so anything that looks for the caption must use the inner
// label. onTap must hold a function, as it is called without a check.
QAbstractButton *administrationEntry(char32_t icon, bool regular, const QString &caption, std::function<void()> onTap,
                                     QWidget *parent)
{
    auto *tile = new QPushButton(parent);
    tile->setObjectName(QStringLiteral("administrationEntry"));
    tile->setFlat(true);
    tile->setCursor(Qt::PointingHandCursor);
    // With margins of 8 above and below, a tile at this height leaves 40 pixels for its content.
    tile->setMinimumHeight(56);
    tile->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; }"));
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(32);
    auto *leading = new QLabel(tile);
    leading->setPixmap(widgets::glyphPixmap(
        widgets::fontAwesomeGlyph(icon, regular ? widgets::FontAwesomeStyle::Regular : widgets::FontAwesomeStyle::Solid),
        20, Qt::black));
    // The three labels cover much of the tile, and letting the mouse through makes the whole row
    // act as one button.
    leading->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(leading);
    auto *text = new QLabel(caption, tile);
    text->setObjectName(QStringLiteral("administrationEntryCaption"));
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(text, 1);
    auto *chevron = new QLabel(tile);
    chevron->setPixmap(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("chevron_right")), 24, Qt::black));
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(chevron);
    // The tile is both sender and receiver, so the callback lives exactly as long as the tile's
    // connection.
    QObject::connect(tile, &QPushButton::clicked, tile, [onTap = std::move(onTap)] { onTap(); });
    return tile;
}

ServicesAdministrationPage::ServicesAdministrationPage(OrganisationAdminServices services, QWidget *parent)
    : QWidget(parent), m_state(new ServicesAdministrationState(std::move(services), this)),
      m_organisation(new widgets::OrganisationValue(this))
{
    setObjectName(QStringLiteral("ServicesAdministrationPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Set before the scope's builder hands the value to the organisation view.
    m_organisation->set(m_state->organisationInfo());

    QPointer<ServicesAdministrationPage> self(this);
    // Turns a route function into a tap handler that does nothing once the page is gone. The
    // opened page runs detached, so the tap returns at once.
    const auto open = [self](QCoro::Task<void> (*route)(QWidget *)) {
        return [self, route] {
            if (self)
                shell::runDetached(route(self));
        };
    };
    auto *scope = new widgets::NotificationScope({.builder = [this, open](QWidget *parent) -> QWidget * {
        auto *stack = new QWidget(parent);
        auto *layers = new QStackedLayout(stack);
        // The default mode shows one layer at a time; here the dots must appear above a view that
        // stays visible.
        layers->setStackingMode(QStackedLayout::StackAll);
        QList<QWidget *> entries{
            administrationEntry(0xF4FE, false, QStringLiteral("Organisation Users"),
                                open(&shell::Routes::showLicenceManagementPage), nullptr),
            administrationEntry(0xF2C1, true, QStringLiteral("Connect Microsoft Login Provider"),
                                open(&showManageAzureTenantIdPage), nullptr),
            administrationEntry(0xF0C0, false, QStringLiteral("Current User Sessions"),
                                open(&shell::Routes::showUserSessionsPage), nullptr)};
        // The entries are made without a parent and each is handed to a wrapper, and the view
        // receives the wrappers.
        QList<QWidget *> themed;
        for (QWidget *entry : entries)
            themed.push_back(new widgets::WithBlueHoverTheme(entry));
        m_view = new widgets::WithOrganisationAvatarSliverAppBar(m_organisation, themed, {}, stack);
        m_view->setObjectName(QStringLiteral("organisationView"));
        m_overlay = new QWidget(stack);
        m_overlay->setObjectName(QStringLiteral("busyOverlay"));
        // The overlay only shows progress: mouse events pass through it to the view below.
        m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *overlayColumn = new QVBoxLayout(m_overlay);
        overlayColumn->setContentsMargins(0, 0, 0, 0);
        auto *dots = new JumpingDots(Qt::white, 80, m_overlay);
        dots->setFixedHeight(80);
        overlayColumn->addWidget(dots, 0, Qt::AlignHCenter);
        overlayColumn->addStretch(1);
        // The first widget added becomes the stack's current one, which is the one kept on top, so
        // the overlay goes in before the view.
        layers->addWidget(m_overlay);
        layers->addWidget(m_view);
        return stack;
    }});

    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(parent);
    m_title = linkTemplateAppBarTitle(m_state->title());
    m_title->setObjectName(QStringLiteral("organisationNameTitle"));
    // Appended to the existing style sheet, so the title keeps the look it was made with.
    m_title->setStyleSheet(m_title->styleSheet() + QStringLiteral(" font-weight: bold;"));
    m_title->setWordWrap(true);
    // Room for two lines of a long name and 2 pixels more: a line spacing of 17 gives 36.
    m_title->setMaximumHeight(m_title->fontMetrics().lineSpacing() * 2 + 2);
    auto *scaffold = new widgets::ViewScaffold(
        {.title = m_title,
         .actions = [self, theme](QWidget *context) -> QList<QWidget *> {
             // An empty list leaves the bar without picture buttons. The check is made when the
             // bar builds its actions.
             if (!self || !self->m_state->pictureButtonsVisible())
                 return {};
             const QColor colour = theme.newAppbarTextColor();
             auto *update = new widgets::IconButton(
                 widgets::fontAwesomeGlyph(0xF304), colour, QStringLiteral("Update picture"),
                 [self] {
                     if (self)
                         shell::runDetached(self->m_state->updatePicture(self));
                 },
                 16, context);
             update->setObjectName(QStringLiteral("updatePictureButton"));
             auto *remove = new widgets::IconButton(
                 widgets::fontAwesomeGlyph(0xF1F8), colour, QStringLiteral("Remove"),
                 [self] {
                     if (self)
                         shell::runDetached(self->m_state->removePicture());
                 },
                 16, context);
             remove->setObjectName(QStringLiteral("removePictureButton"));
             self->m_update = update;
             self->m_remove = remove;
             return {update, remove};
         },
         .appBarColor = theme.newAppbarBackgroundColor(),
         .body = scope},
        this);
    layout->addWidget(scaffold);

    // Connected before the first refresh. That call also hides the overlay of an idle page, which
    // the stack would otherwise leave visible.
    connect(m_state, &ServicesAdministrationState::changed, this, &ServicesAdministrationPage::refresh);
    refresh();
}

// Can be called at any time: the view and the overlay are skipped while they do not exist. The
// organisation value is set only when it differs, so an unrelated change does not make the header
// draw its picture again.
void ServicesAdministrationPage::refresh()
{
    const bool busy = m_state->busy();
    if (m_view) {
        if (busy) {
            // The view takes ownership of the effect and deletes the one it had, so repeated busy
            // signals do not pile effects up. Passing null removes the effect and restores full
            // opacity.
            auto *effect = new QGraphicsOpacityEffect(m_view);
            effect->setOpacity(0.5);
            m_view->setGraphicsEffect(effect);
        } else {
            m_view->setGraphicsEffect(nullptr);
        }
    }
    if (m_overlay) {
        // Raised each time it is shown, so that the dots lie above the dimmed view.
        m_overlay->setVisible(busy);
        if (busy)
            m_overlay->raise();
    }
    // The organisation view takes a new picture at once, without a fetch.
    if (m_organisation->value() != m_state->organisationInfo())
        m_organisation->set(m_state->organisationInfo());
}

} // namespace admin

#include "moc_services_administration_page.cpp"
