/*
 * Builds the profile panel as a card of fixed size around a scrolling column: the photo and name
 * block on top, two tiles of entries below. The card, photo and name block are made once in the
 * constructor, while refresh() replaces both tiles whenever ProfileSectionState emits changed(). A
 * click decides nothing here; it goes to ProfileSectionState::tap(), which runs one of the
 * ProfileActions closures. Those closures are completed before the state is made, because the
 * state takes them over.
 */
#include "admin/profile/profile_section_desktop_view.h"

#include "admin/profile/about_miravolt_section.h"
#include "admin/profile/about_texts.h"
#include "admin/profile/profile_menu.h"
#include "admin/profile/profile_name_block.h"
#include "admin/profile/profile_photo.h"
#include "api/signin/session_actions.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/theme/miravolt_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace admin {

namespace {

QFrame *profileDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("profileDivider"));
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; margin-left: 8px; margin-right: 8px;")
                            .arg(profile_look::grey300().name()));
    return line;
}

// A list tile of the account tile: a black icon of 22, black body text, the blue hover.
void styleEntryButton(QPushButton *button, const QString &icon, int iconSize)
{
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // An empty name leaves the button without an icon and its icon size untouched.
    if (!icon.isEmpty()) {
        button->setIcon(QIcon(widgets::glyphPixmap(widgets::materialIcon(icon), iconSize, Qt::black)));
        button->setIconSize(QSize(iconSize, iconSize));
    }
    button->setMinimumHeight(40);
    // HexArgb writes the colours as #AARRGGBB, so a translucent hover or disabled colour keeps its
    // alpha; the plain name() would drop it.
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 4px 12px; border: none; color: black; }"
                                         "QPushButton:hover { background: %1; }"
                                         "QPushButton:disabled { color: %2; }")
                              .arg(widgets::MiravoltTheme::of(button).hoveredItemColor().name(QColor::HexArgb),
                                   widgets::MiravoltTheme::of(button).disabledColor().name(QColor::HexArgb)));
}

} // namespace

namespace {

// The widget the pages open on: the photo that opened the menu, or its window once the header
// was built anew.
class PageContext {
public:
    // The window is noted now because a context widget that is gone later can no longer be asked
    // for it.
    explicit PageContext(QWidget *context) : m_context(context), m_window(context ? context->window() : nullptr) {}
    // Worked out at each call, so a closure made with the panel finds the widget that is there at
    // the time of the tap.
    QWidget *get() const { return pageContextFor(m_context, m_window); }
    explicit operator bool() const { return get() != nullptr; }

private:
    // Both pointers turn null by themselves when their widget is destroyed.
    QPointer<QWidget> m_context;
    QPointer<QWidget> m_window;
};

} // namespace

// Fills only the closures left empty, so a caller can replace one action and keep the rest. Three
// members are left as given: showAbout is supplied by the view's constructor, offlineModeActive
// and organisationAdmin by the constructor of ProfileSectionState.
ProfileActions defaultProfileActions(QWidget *parentContext, ProfileActions given)
{
    // The closures below outlive this call, so each captures its own copy.
    const PageContext context(parentContext);
    if (!given.closeMenu)
        given.closeMenu = [] { ProfileMenu::closeTopmost(); };
    if (!given.showSupport)
        given.showSupport = [context] {
            // Checked at the tap, not when the closure is made: the widgets may have been
            // destroyed in between, and then no page opens.
            if (context)
                shell::runDetached(shell::Routes::showTeamSupport(context.get()));
        };
    if (!given.launchHelp)
        given.launchHelp = [] { shell::runDetached(shell::Routes::launchHelp()); };
    if (!given.showSettings)
        given.showSettings = [context] {
            if (context)
                shell::runDetached(shell::Routes::showSettings(context.get()));
        };
    if (!given.signOut)
        given.signOut = [] { api::signOut.dispatch(); };
    if (!given.switchEnvironment)
        given.switchEnvironment = [](bool requested) { api::switchEnvironment.dispatch(requested); };
    return given;
}

ProfileSectionDesktopView::ProfileSectionDesktopView(QWidget *parentContext,
                                                     std::function<void(const QUrl &)> onPictureChanged,
                                                     QWidget *parent, ProfileActions actions)
    : QWidget(parent), m_parentContext(parentContext)
{
    setObjectName(QStringLiteral("ProfileSectionDesktopView"));
    const QString deviceLine = aboutDeviceLine();
    // Has to be set before the actions are moved into the state: defaultProfileActions() leaves
    // showAbout empty, and tap() would then close the menu and open nothing.
    if (!actions.showAbout)
        actions.showAbout = [context = PageContext(parentContext), deviceLine] {
            if (context)
                shell::runDetached(showAboutMiravoltDialog(context.get(), deviceLine));
        };
    m_state = new ProfileSectionState(defaultProfileActions(parentContext, std::move(actions)), this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("profileCard"));
    // The #profileCard selector keeps the background and the rounded corners to the card; a rule
    // without it would also reach the child widgets.
    m_card->setStyleSheet(QStringLiteral("#profileCard { background: palette(base); border-radius: 7px; }"));
    const QWidget *window = parentContext ? parentContext->window() : nullptr;
    m_card->setFixedWidth(400);
    // Nine tenths of the window's height, at least 300: a window 1000 high gives 900, one 320 high
    // gives 288 and so 300. Without a context the height is 540. It is taken once, so resizing the
    // window later does not change the card.
    m_card->setFixedHeight(window ? std::max(300, int(window->height() * 0.9)) : 540);
    outer->addWidget(m_card);
    auto *cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(5, 5, 5, 5);
    auto *scroll = new QScrollArea(m_card);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // A bar that is always there keeps the column equally wide whether or not the entries overflow
    // the card.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cardLayout->addWidget(scroll);
    auto *list = new QWidget(scroll);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The badge: the photo in edit mode over the name block, 200 high.
    auto *badge = new QWidget(list);
    badge->setObjectName(QStringLiteral("profileBadge"));
    badge->setFixedHeight(200);
    auto *badgeLayout = new QVBoxLayout(badge);
    badgeLayout->setAlignment(Qt::AlignCenter);
    // The callback is moved from here, so onPictureChanged must not be used further down.
    m_photo = new ProfilePhoto(std::move(onPictureChanged), false, badge);
    badgeLayout->addWidget(m_photo, 0, Qt::AlignHCenter);
    m_name = new ProfileNameBlock(badge);
    badgeLayout->addWidget(m_name);
    column->addWidget(badge);
    column->addWidget(profileDivider(list));
    // A holder of their own lets refresh() append new tiles to m_tiles and still have them land
    // between the divider and the stretch.
    auto *tiles = new QWidget(list);
    m_tiles = new QVBoxLayout(tiles);
    m_tiles->setContentsMargins(0, 0, 0, 0);
    m_tiles->setSpacing(0);
    column->addWidget(tiles);
    column->addStretch();
    scroll->setWidget(list);

    connect(m_state, &ProfileSectionState::changed, this, [this] { refresh(); });
    // The state took its model before this connection existed, so the first fill has to be asked
    // for.
    refresh();
}

// Null when the entry is not offered, as "Support" may be, or when its button has been destroyed.
// The pointer holds only until the next refresh(), which makes new buttons.
QAbstractButton *ProfileSectionDesktopView::entryButton(ProfileEntry entry) const
{
    const auto it = m_buttons.find(entry);
    return it == m_buttons.end() ? nullptr : it->second.data();
}

std::vector<std::pair<QString, QString>> ProfileSectionDesktopView::shownConnectionRows() const
{
    return m_connectionRows;
}

void ProfileSectionDesktopView::refresh()
{
    const ProfileFacts &facts = m_state->facts();
    // Only the card is hidden without a valid session; the tiles are still built, so entryButton()
    // finds buttons then too.
    m_card->setVisible(facts.hasValidSession);
    m_name->show(facts);
    // Both are null on the first run, which delete accepts. Deleting a tile takes its labels and
    // buttons with it and removes it from m_tiles.
    delete m_connectionTile;
    delete m_accountTile;
    m_buttons.clear();
    m_connectionTile = buildConnectionTile();
    m_accountTile = buildAccountTile();
    m_tiles->addWidget(m_connectionTile);
    m_tiles->addWidget(m_accountTile);
    // The tiles are made without a parent and get one from addWidget(), so show() comes after it;
    // called earlier, it would open each tile as a window of its own.
    m_connectionTile->show();
    m_accountTile->show();
}

// Also stores the rows and the icon name it draws, so shownConnectionRows() and
// shownConnectivityIcon() answer with what was last built.
QWidget *ProfileSectionDesktopView::buildConnectionTile()
{
    auto *tile = new QWidget;
    tile->setObjectName(QStringLiteral("profileConnectionTile"));
    auto *layout = new QVBoxLayout(tile);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(2);
    m_connectionRows = connectionRows(m_state->facts());
    const widgets::TextStyle valueStyle = widgets::headerTheme(this);
    for (const auto &[labelText, valueText] : m_connectionRows) {
        auto *label = new QLabel(labelText, tile);
        label->setObjectName(QStringLiteral("profileConnectionLabel"));
        label->setStyleSheet(QStringLiteral("color: black;"));
        auto *value = new QLabel(valueText, tile);
        value->setObjectName(QStringLiteral("profileConnectionValue"));
        QFont font = value->font();
        font.setPixelSize(valueStyle.pixelSize);
        font.setWeight(QFont::Weight(valueStyle.weight));
        value->setFont(font);
        value->setStyleSheet(QStringLiteral("color: %1;").arg(profile_look::grey700().name()));
        value->setWordWrap(false);
        layout->addWidget(label);
        layout->addWidget(value);
    }
    // "Switch database", its icon telling whether the API host is reachable.
    const std::vector<ProfileEntryState> entries = m_state->entries();
    // Relies on profileEntries() putting "Switch database" first in every case; another order
    // would give this button the wrong label and enabled state. The reference points into the
    // local vector above.
    const ProfileEntryState &switchEntry = entries.front();
    auto *button = new QPushButton(switchEntry.label, tile);
    button->setObjectName(QStringLiteral("switchDatabase"));
    // The icon comes from the host's reachability, as the entry's own icon name is empty.
    m_connectivityIcon = connectivityIcon(m_state->connected());
    styleEntryButton(button, m_connectivityIcon, 25);
    button->setEnabled(switchEntry.enabled);
    connect(button, &QPushButton::clicked, this, [this] { m_state->tap(ProfileEntry::SwitchDatabase); });
    m_buttons[ProfileEntry::SwitchDatabase] = button;
    layout->addWidget(button);
    return tile;
}

// Takes the entries in the order of profileEntries(), leaving out "Switch database", which the
// connection tile holds.
QWidget *ProfileSectionDesktopView::buildAccountTile()
{
    auto *tile = new QWidget;
    tile->setObjectName(QStringLiteral("profileAccountTile"));
    auto *layout = new QVBoxLayout(tile);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(0);
    layout->addWidget(profileDivider(tile));
    layout->addSpacing(4);
    for (const ProfileEntryState &entry : m_state->entries()) {
        if (entry.entry == ProfileEntry::SwitchDatabase)
            continue;
        QPushButton *button = nullptr;
        if (entry.entry == ProfileEntry::About) {
            // This button reports its tap through setOnTap() instead of a connection to clicked,
            // and its icon name is given below rather than taken from the entry.
            auto *about = new AboutMiravoltSection(m_parentContext, tile);
            about->setOnTap([this] { m_state->tap(ProfileEntry::About); });
            button = about;
            styleEntryButton(button, QStringLiteral("info_outline_rounded"), 22);
        } else {
            button = new QPushButton(entry.label, tile);
            button->setObjectName(QStringLiteral("profileEntry"));
            styleEntryButton(button, entry.icon, 22);
            // A copy, because the entries live in a temporary vector that is gone after the loop,
            // long before a click.
            const ProfileEntry which = entry.entry;
            connect(button, &QPushButton::clicked, this, [this, which] { m_state->tap(which); });
        }
        button->setEnabled(entry.enabled);
        if (entry.entry == ProfileEntry::Help) {
            // The button paints its own icon and text on the left; this layout only pushes a
            // second icon to the right edge, 12 in to match the padding of the style sheet.
            auto *row = new QHBoxLayout(button);
            row->setContentsMargins(0, 0, 12, 0);
            row->addStretch();
            row->addWidget(new widgets::GlyphIcon(widgets::materialIcon(QStringLiteral("open_in_browser")), 20,
                                                  Qt::black, button));
        }
        m_buttons[entry.entry] = button;
        layout->addWidget(button);
    }
    return tile;
}

} // namespace admin

#include "moc_profile_section_desktop_view.cpp"
