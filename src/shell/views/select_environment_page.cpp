/*
 * Lets a signed-in user pick an organisation, database and application and begin a session with
 * them. The page holds one model per session; user actions go to the model as detached tasks, and
 * each change signal from it makes the page build a fresh body and hand it to the scaffold, which
 * owns the app bar, the drawer and the scrolling. A session store change replaces the model only
 * when the switching or connecting state differs. Tasks that wait on a stored preference look at a
 * guarded pointer before touching the page again, since it can be gone by then.
 */
#include "shell/views/select_environment_page.h"

#include "shell/views/drawers.h"

#include "api/signin/session_actions.h"
#include "api/signin/session_store.h"
#include "meta/results/err.h"
#include "meta/results/failure_queries.h"
#include "meta/results/http_service_error.h"
#include "shell/start_up.h"
#include "shell/views/device_scaffold.h"
#include "shell/views/local_data_notices.h"
#include "shell/views/shell_hooks.h"
#include "shell/views/shell_views.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/buttons/legacy_buttons.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/theme/theme_scope.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTouchEvent>
#include <QVBoxLayout>

namespace shell {

namespace {

// Widths and heights in pixels. The list height divided by the item height gives the number of
// rows a drop-down shows before it scrolls: 300 / 30 = 10.
constexpr int maxColumnWidth = 450;
constexpr int dropdownListHeight = 300;
constexpr int dropdownItemHeight = 30;
constexpr int dropdownIconSize = 18;

const QColor amber700 = QColor(0xFF, 0xA0, 0x00);
const QColor amber900 = QColor(0xFF, 0x6F, 0x00);
const QColor lightBlueAccent100 = QColor(0x80, 0xD8, 0xFF);
const QString slowServerText =
    QStringLiteral("The Server is taking a little while to respond...\nIt could be unavailable or getting ready.");

// Reads the installed theme at each call instead of keeping a constant, so a colour taken after a
// theme change is the new one.
QColor accentColour()
{
    return widgets::installedTheme().colorScheme.secondary;
}

// A translucent white box holding its elements in a column.
QWidget *panel(const QString &text, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("environmentPanel"));
    // The rule is bound to the object name, because a bare background rule would cascade to the
    // label inside and paint the translucent white twice.
    box->setStyleSheet(QStringLiteral("#environmentPanel { background: rgba(255, 255, 255, 180); border-radius: 4px; }"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 12, 16, 12);
    auto *label = new QLabel(text, box);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
    return box;
}

// A starred entry gets the amber star whatever glyph the caller passes; `otherwise` is used just
// for the rest, drawn at 80% opacity so that the starred ones stand out.
QIcon itemIcon(bool starred, char32_t otherwise)
{
    if (starred)
        return QIcon(widgets::glyphPixmap(widgets::fontAwesomeGlyph(0xF005), dropdownIconSize, amber700));
    QColor faded = lightBlueAccent100;
    faded.setAlphaF(0.8);
    return QIcon(widgets::glyphPixmap(widgets::fontAwesomeGlyph(otherwise), dropdownIconSize, faded));
}

// A drop-down of texts with icons; entries of the user's organisation in bold.
struct DropdownEntry {
    QString text;
    QIcon icon;
    bool bold = false;
};

// `selected` is an index into `entries`, or -1 for no choice. An inert drop-down is both dimmed
// and disabled, so it still shows the current choice while a request runs but cannot start another
// one.
QComboBox *dropdown(const QString &objectName, const QString &hint, const std::vector<DropdownEntry> &entries,
                    int selected, bool inert, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(objectName);
    combo->setPlaceholderText(hint);
    combo->setIconSize(QSize(dropdownIconSize, dropdownIconSize));
    // A list of its own (not the platform pop-up) so that the height limit holds.
    combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; background: #F2F2F2; border: none; "
                                        "border-bottom: 1px solid #9E9E9E; padding: 6px 8px; min-height: 24px; }"
                                        "QComboBox QAbstractItemView::item { min-height: %1px; }")
                             .arg(dropdownItemHeight));
    combo->setMaxVisibleItems(dropdownListHeight / dropdownItemHeight);
    for (const DropdownEntry &entry : entries) {
        combo->addItem(entry.icon, entry.text);
        if (entry.bold) {
            QFont f = combo->font();
            f.setBold(true);
            // `addItem` appends, so the entry just added is at `count() - 1`. The font is set per
            // item and leaves the other rows in the normal weight.
            combo->setItemData(combo->count() - 1, f, Qt::FontRole);
        }
    }
    // With -1 no row is current and the placeholder hint shows. This runs before the caller
    // connects to the combo, and the callers listen to `activated`, which a change made in code
    // does not raise, so building the view never triggers a selection.
    combo->setCurrentIndex(selected);
    // The closed box draws its text in the font of the combo itself, not in the item's font role,
    // so a bold choice needs the font set here too. The range check also covers -1.
    if (selected >= 0 && selected < int(entries.size()) && entries[selected].bold) {
        QFont f = combo->font();
        f.setBold(true);
        combo->setFont(f);
    }
    if (inert) {
        auto *effect = new QGraphicsOpacityEffect(combo);
        effect->setOpacity(0.5);
        combo->setGraphicsEffect(effect);
        combo->setEnabled(false);
    }
    return combo;
}

// An HTML page answered in place of the expected reply, also when wrapped by the operation.
bool isHtmlAnswer(const meta::FailurePtr &failure)
{
    // Walks down the chain of wrappers: each `Err` leads to its inner failure, and any other type
    // ends the loop. An HTTP error inside two `Err` layers is thus found on the third pass. A null
    // failure skips the loop and gives false.
    for (const meta::Failure *f = failure.get(); f;) {
        if (const auto *http = dynamic_cast<const meta::HttpServiceError *>(f); http && http->isHtml())
            return true;
        const auto *err = dynamic_cast<const meta::Err *>(f);
        f = err ? err->inner().get() : nullptr;
    }
    return false;
}

bool isConnecting(ConnectionStatus status)
{
    return status == ConnectionStatus::Connecting || status == ConnectionStatus::ConnectingIsSlow;
}

// True for a logged-in session that either already has both a database and an application, or has
// asked to switch while online. Offline, the request flag is ignored, so only the preselected pair
// counts.
bool isSwitching(const api::SessionModel &model, bool offline)
{
    if (model.status() != api::SessionStatus::logged_in)
        return false;
    const auto &api = model.apiSession();
    const bool preSelected = api && api->database() && api->application();
    return preSelected || (model.switchEnvironmentRequested() && !offline);
}

// The counterpart of `isSwitching` for a session that is authenticating: an online switch request
// takes precedence and gives false, and an authentication state that carries an error does not
// count as connecting.
bool isConnectingSession(const api::SessionModel &model, bool offline)
{
    if (model.status() != api::SessionStatus::logged_in)
        return false;
    if (model.switchEnvironmentRequested() && !offline)
        return false;
    return model.authenticationState() && !model.authenticationState()->error();
}

} // namespace

// Decides whether a new session state deserves a new model. For example, when a logged-in session
// without a preselected database turns its switch request on while online, `isSwitching` goes from
// false to true and the answer is true. When neither the status nor the two derived flags differ,
// the answer is false and the page keeps its model and the choices made in it.
bool switchingStatusChanged(const api::SessionModel &current, const api::SessionModel &next, bool offline)
{
    // Leaving the logged-in state is not reported, so on sign-out the page keeps what it shows.
    if (next.status() != api::SessionStatus::logged_in)
        return false;
    return current.status() != next.status() || isSwitching(current, offline) != isSwitching(next, offline) ||
           isConnectingSession(current, offline) != isConnectingSession(next, offline);
}

// ---- SelectEnvironmentScaffold ----

SelectEnvironmentScaffold::SelectEnvironmentScaffold(Parts parts, QWidget *parent)
    : QWidget(parent), m_parts(std::move(parts)), m_scroll(new QScrollArea(this)), m_drawer(new QFrame(this))
{
    // Builds the fixed frame: the bar on top and, below it, the drawer beside the scroll area. The
    // scroll area stays empty until `setBody` is called. The buttons in `m_parts` come without a
    // parent, and adding them to the bar's layouts makes the bar's widgets their owners.
    setObjectName(QStringLiteral("SelectEnvironmentScaffold"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("selectEnvironmentAppBar"));
    bar->setFixedHeight(56);
    bar->setStyleSheet(QStringLiteral("#selectEnvironmentAppBar { background: %1; }").arg(primaryColour().name()));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 0, 8, 0);
    if (m_parts.drawerButton)
        barLayout->addWidget(m_parts.drawerButton);
    auto *title = new QLabel(QStringLiteral("Select Environment"), bar);
    title->setObjectName(QStringLiteral("appBarTitle"));
    title->setStyleSheet(QStringLiteral("color: white; font-size: 20px; font-weight: 500;"));
    barLayout->addWidget(title);
    barLayout->addStretch();
    auto *actions = new QWidget(bar);
    actions->setObjectName(QStringLiteral("actionButtons"));
    auto *actionsLayout = new QHBoxLayout(actions);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *button : m_parts.actionButtons)
        actionsLayout->addWidget(button);
    barLayout->addWidget(actions);
    outer->addWidget(bar);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The drawer: the navigation panel menu under the pseudo app bar.
    m_drawer->setObjectName(QStringLiteral("selectEnvironmentDrawer"));
    m_drawer->setFixedWidth(280);
    auto *drawerColumn = new QVBoxLayout(m_drawer);
    drawerColumn->setContentsMargins(0, 0, 0, 0);
    drawerColumn->addWidget(new NavigationPanelMenu(m_drawer));
    m_drawer->setStyleSheet(QStringLiteral("#selectEnvironmentDrawer { background: white; border-right: 1px solid #DDDDDD; }"));
    // Hidden explicitly, so that `isVisibleTo` in `setDrawerOpen` reports it closed from the
    // start.
    m_drawer->hide();
    row->addWidget(m_drawer);
    m_scroll->setObjectName(QStringLiteral("selectEnvironmentScroll"));
    // Lets the body grow to the width of the viewport, which the centred column inside it relies
    // on.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Mouse and touch events of a scroll area arrive at its viewport, so the filter for the pull
    // gesture is installed there and not on the area itself.
    m_scroll->viewport()->installEventFilter(this);
    m_scroll->viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    row->addWidget(m_scroll, 1);
    outer->addLayout(row, 1);
}

void SelectEnvironmentScaffold::setBody(QWidget *body)
{
    // The old body must be taken out first, because `setWidget` deletes the widget it replaces at
    // once. A rebuild can start from a signal of a button or drop-down inside that body, so it is
    // deleted later, when control is back in the event loop.
    QWidget *old = m_scroll->takeWidget();
    m_body = body;
    m_scroll->setWidget(body);
    if (old)
        old->deleteLater();
}

void SelectEnvironmentScaffold::setDrawerOpen(bool open)
{
    // Asks for visibility relative to this widget, because `isVisible` would be false for an open
    // drawer as long as the window itself is not shown. When nothing changes, the callback is not
    // called.
    if (m_drawer->isVisibleTo(this) == open)
        return;
    m_drawer->setVisible(open);
    if (m_parts.onDrawerChanged)
        m_parts.onDrawerChanged(open);
}

// Caps the element at the column width and returns the same widget, so the call can be nested in
// `addWidget`. The side margins are added just for a modal context.
QWidget *SelectEnvironmentScaffold::withPadding(QWidget *element, QWidget *context)
{
    element->setMaximumWidth(maxColumnWidth);
    if (DeviceScaffold::isModal(context))
        element->setContentsMargins(16, 0, 16, 0);
    return element;
}

// Recognises a pull to refresh: a press made while the content is scrolled to its top, released at
// least `pullDistance` lower. A press at y = 40 and a release at y = 200 make a pull of 160; an
// upward move is negative and does not count. Mouse events pass on to the normal handling
// afterwards.
bool SelectEnvironmentScaffold::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_scroll->viewport())
        return QWidget::eventFilter(watched, event);
    const bool atTop = m_scroll->verticalScrollBar()->value() == m_scroll->verticalScrollBar()->minimum();
    std::optional<int> y;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (atTop)
            m_pullStart = qRound(static_cast<QMouseEvent *>(event)->position().y());
        break;
    case QEvent::TouchBegin: {
        const auto &points = static_cast<QTouchEvent *>(event)->points();
        if (atTop && !points.isEmpty())
            m_pullStart = qRound(points.first().position().y());
        // Qt sends the rest of a touch sequence only to a widget that accepted its beginning, so
        // without this the `TouchEnd` below would not arrive. Accepting it also keeps Qt from
        // making mouse events out of the same touch.
        event->accept();
        return true;
    }
    case QEvent::MouseButtonRelease:
        y = qRound(static_cast<QMouseEvent *>(event)->position().y());
        break;
    case QEvent::TouchEnd: {
        const auto &points = static_cast<QTouchEvent *>(event)->points();
        if (!points.isEmpty())
            y = qRound(points.first().position().y());
        break;
    }
    default:
        break;
    }
    // Both ends of the gesture are needed: a release without a recorded start is ignored. The
    // start is cleared before the callback runs, so one press gives at most one refresh.
    if (y && m_pullStart) {
        const int pulled = *y - *m_pullStart;
        m_pullStart.reset();
        if (pulled >= pullDistance && m_parts.onRefresh)
            m_parts.onRefresh();
    }
    return QWidget::eventFilter(watched, event);
}

// ---- SelectEnvironmentPage ----

SelectEnvironmentPage::SelectEnvironmentPage(Confirm onConnect, SelectEnvironmentOperations operations,
                                             QWidget *parent)
    : QWidget(parent), m_onConnect(std::move(onConnect)), m_operations(operations.withDefaults())
{
    // The order matters: `setSession` ends in `onModelChanged`, which recolours the toggle button
    // and gives the scaffold a body, so both must exist before it. The button callbacks name
    // `m_scaffold` and `m_model` before these are set, which works because they run only on a
    // click.
    setObjectName(QStringLiteral("SelectEnvironmentPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // The menu button shows whether the drawer is open.
    auto *drawerOpen = new widgets::ObservableFlag(false);
    // Owned by the page, because the drawer callback below keeps a plain pointer to the flag and
    // the menu button watches it.
    drawerOpen->setParent(this);
    auto *drawerButton = new DrawerButton(drawerOpen, [this] { m_scaffold->setDrawerOpen(!m_drawerOpen); });
    drawerButton->setObjectName(QStringLiteral("drawerButton"));
    m_toggleButton = new widgets::IconButton(widgets::fontAwesomeGlyph(0xF0C3), accentColour(),
                                             QStringLiteral("Toggle production instances"),
                                             [this] { runDetached(togglePreferredOnly()); });
    m_toggleButton->setObjectName(QStringLiteral("togglePreferredButton"));
    auto *refreshButton = new widgets::IconButton(widgets::materialIcon(QStringLiteral("refresh")), Qt::white,
                                                  QStringLiteral("Refresh"), [this] { runDetached(m_model->refresh()); });
    refreshButton->setObjectName(QStringLiteral("refreshButton"));

    SelectEnvironmentScaffold::Parts parts;
    parts.onRefresh = [this] { runDetached(m_model->refresh()); };
    parts.actionButtons = {m_toggleButton, refreshButton};
    parts.drawerButton = drawerButton;
    // The scaffold reports back here after the drawer has changed. This keeps `m_drawerOpen`,
    // which the menu button negates on the next click, and the flag it displays in step with what
    // is on screen.
    parts.onDrawerChanged = [this, drawerOpen](bool open) {
        m_drawerOpen = open;
        drawerOpen->set(open);
    };
    m_scaffold = new SelectEnvironmentScaffold(std::move(parts), this);
    layout->addWidget(m_scaffold);

    setSession(api::sessionStore().model());
    // The store outlives a page, so the page is given as the context object and Qt drops the
    // connection when the page is destroyed.
    connect(&api::sessionStore(), &meta::StoreBase::changed, this,
            [this] { sessionChanged(api::sessionStore().model()); });
    runDetached(initSession());
}

SelectEnvironmentPage::~SelectEnvironmentPage()
{
    // Set before the model is disposed, so that a change signalled during the disposal meets the
    // early return in `onModelChanged` instead of rebuilding a page that is going away.
    m_disposed = true;
    if (m_model)
        m_model->dispose();
}

// Replaces the model with one for `session`; choices held by the old model are not carried over
// here. The page becomes the parent of the new model.
void SelectEnvironmentPage::setSession(const api::SessionModel &session)
{
    if (m_disposed)
        return;
    if (m_model) {
        // The old model is stopped at once but deleted later, since a session change may be raised
        // while one of its own functions is still running.
        m_model->dispose();
        m_model->deleteLater();
    }
    // Connection failures show in the connection row: the callback does nothing.
    m_model = new SelectEnvironmentModel(session, [](SelectEnvironmentModel &) {}, m_operations, this);
    connect(m_model, &SelectEnvironmentModel::changed, this, [this] { onModelChanged(); });
    // Called by hand because the new model had no listener until the line above; this draws its
    // initial state.
    onModelChanged();
}

// Applies the stored filter at start-up, but only to a logged-in session. If the login comes
// later, `sessionChanged` does the same work.
QCoro::Task<void> SelectEnvironmentPage::initSession()
{
    if (m_model->sessionModel().status() != api::SessionStatus::logged_in)
        co_return;
    QCoro::Task<void> apply = readPreferenceAndApply();
    co_await std::move(apply);
}

QCoro::Task<void> SelectEnvironmentPage::readPreferenceAndApply()
{
    // The page can be closed while the preference is being read. The guarded pointer turns null in
    // that case, and the members are not touched after the wait.
    QPointer<SelectEnvironmentPage> self(this);
    QCoro::Task<std::optional<bool>> read = api::sessionStore().getPreference<bool>(onlyShowPreferredInstancesKey);
    const std::optional<bool> stored = co_await std::move(read);
    // A preference that was never stored counts as true, so only the preferred instances are asked
    // for until the user switches the filter off.
    if (self)
        setPreferredOnly(stored.value_or(true));
}

// Sets the filter and fetches again, so that the lists match it. Both the start-up path and the
// toggle button end here.
void SelectEnvironmentPage::setPreferredOnly(bool value)
{
    if (m_disposed)
        return;
    m_model->setPreferredOnly(value);
    runDetached(m_model->refresh());
}

QCoro::Task<void> SelectEnvironmentPage::togglePreferredOnly()
{
    // An unset filter is read as on, the same default as elsewhere, so the first press of the
    // button turns it off. The value is stored first and applied to the model once the write has
    // finished.
    const bool value = !m_model->preferredOnly().value_or(true);
    QPointer<SelectEnvironmentPage> self(this);
    QCoro::Task<void> write = api::sessionStore().setPreference(onlyShowPreferredInstancesKey, value);
    co_await std::move(write);
    if (self)
        setPreferredOnly(value);
}

// Compares the incoming session with the one the current model was made from. If a new model is
// needed, the filter preference has to be read again, as the new model has not been given it;
// applying it also starts the fetch.
void SelectEnvironmentPage::sessionChanged(const api::SessionModel &session)
{
    if (m_disposed || !switchingStatusChanged(m_model->sessionModel(), session, m_operations.offlineModeActive()))
        return;
    setSession(session);
    runDetached(readPreferenceAndApply());
}

void SelectEnvironmentPage::onModelChanged()
{
    if (m_disposed)
        return;
    // The header shows the selected organisation, else the user's own, else empty strings, which
    // leave the circle and the name blank.
    if (const auto organisation = m_model->selectedOrganisation()) {
        m_organisationInfo = api::OrganisationInfo{organisation->id, organisation->name, std::nullopt};
    } else {
        const auto own = m_model->userOrganisation();
        m_organisationInfo = api::OrganisationInfo{own ? own->id : std::string(), own ? own->name : std::string(),
                                                   std::nullopt};
    }
    // The accent colour marks the filter as on and white marks it as off, with an unset filter
    // shown as on.
    m_toggleButton->setIconColor(m_model->preferredOnly().value_or(true) ? accentColour() : QColor(Qt::white));
    rebuild();
}

// The view is never patched in place: it is made anew from the model, and the scaffold disposes of
// the previous one. Pointers to widgets inside the view therefore become stale after each rebuild.
// `rebuilt` is emitted once the new view is installed.
void SelectEnvironmentPage::rebuild()
{
    m_scaffold->setBody(buildView());
    Q_EMIT rebuilt();
}

// Returns a view without a parent, which the scroll area takes over in `setBody`. From top to
// bottom it holds the header, the drop-downs that offer a choice, and either the connect element
// or a panel that says what is missing.
QWidget *SelectEnvironmentPage::buildView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("selectEnvironmentView"));
    auto *outer = new QVBoxLayout(view);
    outer->setContentsMargins(0, 0, 0, 16);
    outer->setSpacing(12);

    // The organisation header: its initial in a circle and its name.
    auto *header = new QWidget(view);
    header->setObjectName(QStringLiteral("organisationHeader"));
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 24, 0, 8);
    const QString organisationName = QString::fromStdString(m_organisationInfo.name);
    auto *avatar = new QLabel(organisationName.isEmpty() ? QString() : organisationName.left(1).toUpper(), header);
    avatar->setObjectName(QStringLiteral("organisationAvatar"));
    avatar->setFixedSize(72, 72);
    avatar->setAlignment(Qt::AlignCenter);
    // The radius is half of the fixed size of 72, which makes the square label a circle.
    avatar->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 36px; font-size: 32px;")
                              .arg(primaryColour().name()));
    headerLayout->addWidget(avatar, 0, Qt::AlignHCenter);
    auto *nameLabel = new QLabel(organisationName, header);
    nameLabel->setObjectName(QStringLiteral("organisationName"));
    nameLabel->setAlignment(Qt::AlignCenter);
    nameLabel->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 500;"));
    headerLayout->addWidget(nameLabel);
    outer->addWidget(header);

    auto *column = new QWidget(view);
    column->setObjectName(QStringLiteral("selectEnvironmentColumn"));
    column->setMaximumWidth(maxColumnWidth);
    // The page width less 32, kept between 200 and 450: a page 400 wide gives 368, one of 1000
    // gives 450 and one of 150 gives 200. The width is taken at the time the view is built.
    column->setMinimumWidth(qBound(200, width() - 32, maxColumnWidth));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch();
    const auto add = [&](QWidget *element) { layout->addWidget(SelectEnvironmentScaffold::withPadding(element, this)); };

    SelectEnvironmentModel &model = *m_model;
    // While the model has a status message, the busy indicator stands in for all drop-downs and
    // the connect element; just the header stays above it.
    if (model.statusMessage()) {
        add(new BusyIndicator(*model.statusMessage(), {}, column));
        return view;
    }
    // Choices are locked during a request and while connecting, so that the selection cannot
    // change under an attempt in progress.
    const bool inert = model.busy() || isConnecting(model.connectionStatus());
    const auto own = model.userOrganisation();
    const auto isOwn = [&](const std::string &organisationId) { return own && own->id == organisationId; };

    const std::vector<OrganisationName> organisations = model.organisations();
    // A single organisation that is the user's own offers no choice and is left out. A single
    // foreign one is shown, and so is a single one when the user's own organisation is unknown.
    if (organisations.size() > 1 || (organisations.size() == 1 && !(own && organisations.front() == *own))) {
        std::vector<DropdownEntry> entries;
        int selected = -1;
        const auto chosen = model.selectedOrganisation();
        for (const OrganisationName &o : organisations) {
            // The entry is added after this check, so the current size is the index it will get: a
            // match on the third organisation gives 2. The two lists below find their selected row
            // in the same way.
            if (chosen && o == *chosen)
                selected = int(entries.size());
            entries.push_back({QString::fromStdString(o.name), itemIcon(isOwn(o.id), 0xF0C0), isOwn(o.id)});
        }
        QComboBox *combo = dropdown(QStringLiteral("organisationDropdown"), QStringLiteral("Select an Organisation"),
                                    entries, selected, inert, column);
        // The handler keeps its own copy of the list the rows were made from, so the index fits
        // even if the model's list changes before the user picks. The database selected at that
        // moment goes along with the new organisation.
        connect(combo, &QComboBox::activated, this, [this, organisations](int index) {
            SelectEnvironmentModel::Selection selection;
            selection.o = organisations.at(index);
            selection.db = m_model->selectedDatabase();
            selection.performAuth = true;
            runDetached(m_model->selectEnvironment(std::move(selection)));
        });
        add(combo);
    }

    const std::vector<api::RegisteredDatabase> databases = model.databases();
    // Unlike the other two lists, a list with a single database is shown as well.
    if (!databases.empty()) {
        std::vector<DropdownEntry> entries;
        int selected = -1;
        const auto chosen = model.selectedDatabase();
        for (const auto &d : databases) {
            if (chosen && d.id == chosen->id)
                selected = int(entries.size());
            entries.push_back({QString::fromStdString(d.connectionName),
                               itemIcon(d.isPreferredDatabase.value_or(false), 0xF1C0), isOwn(d.organisationId)});
        }
        QComboBox *combo =
            dropdown(QStringLiteral("databaseDropdown"), QStringLiteral("Select a Database"), entries, selected, inert, column);
        connect(combo, &QComboBox::activated, this, [this, databases](int index) {
            SelectEnvironmentModel::Selection selection;
            selection.db = databases.at(index);
            selection.performAuth = true;
            runDetached(m_model->selectEnvironment(std::move(selection)));
        });
        add(combo);
    }

    const std::vector<api::RegisteredApplication> applications = model.applications();
    // A single application leaves nothing to choose, so the drop-down needs at least two.
    if (applications.size() > 1) {
        std::vector<DropdownEntry> entries;
        int selected = -1;
        const auto chosen = model.selectedApplication();
        for (const auto &a : applications) {
            if (chosen && a.id == chosen->id)
                selected = int(entries.size());
            // An application without a name is listed under its resource server, so that no row is
            // blank.
            const std::string &text = a.name.empty() ? a.resourceServer : a.name;
            entries.push_back({QString::fromStdString(text), itemIcon(a.isPreferredInstance, 0xF0C2), isOwn(a.organisationId)});
        }
        QComboBox *combo = dropdown(QStringLiteral("applicationDropdown"), QStringLiteral("Select an Application"),
                                    entries, selected, inert, column);
        connect(combo, &QComboBox::activated, this, [this, applications](int index) {
            SelectEnvironmentModel::Selection selection;
            selection.app = applications.at(index);
            selection.performAuth = true;
            runDetached(m_model->selectEnvironment(std::move(selection)));
        });
        add(combo);
    }

    // The order of the branches matters: a selected application wins, then the absence of
    // databases, then the absence of applications. With applications present but none selected,
    // nothing is added below the drop-downs.
    if (const auto application = model.selectedApplication())
        add(connectToApplication(*application));
    else if (databases.empty() && model.error())
        // A failed fetch leaves no lists: its error button beside the panel says why, so a
        // lost server does not read as an account without databases.
        add(rowWithError(panel(QStringLiteral("No databases are registered for your use"), nullptr),
                         QStringLiteral("fetchErrorRow")));
    else if (databases.empty())
        add(panel(QStringLiteral("No databases are registered for your use"), column));
    else if (applications.empty())
        add(panel(QStringLiteral("No applications are registered for your use"), column));
    return view;
}

// Maps the connection status to one element. `NotReady` and `Available` return a bare button; the
// connecting states and `NotAvailable` go through `rowWithError`, which puts the error button
// beside them when the model has an error.
QWidget *SelectEnvironmentPage::connectToApplication(const api::RegisteredApplication &application)
{
    SelectEnvironmentModel &model = *m_model;
    QWidget *element = nullptr;
    switch (model.connectionStatus()) {
    case ConnectionStatus::NotReady: {
        QColor inactive(Qt::black);
        inactive.setAlphaF(0.12);
        auto *button = widgets::primaryButton(QStringLiteral("..."), {}, inactive);
        button->setObjectName(QStringLiteral("inactiveConnectButton"));
        return button;
    }
    case ConnectionStatus::Available: {
        // A warning does not block the start; it just turns the button amber. Without one, the
        // empty value leaves the colour to `primaryButton`.
        const std::optional<QColor> colour = model.warning() ? std::optional<QColor>(amber900) : std::nullopt;
        auto *button = widgets::primaryButton(
            QStringLiteral("Begin"),
            [this] {
                // The state is checked again at the click, as the model may have moved on since
                // the button was made.
                if (!m_model->nextSessionModel() || m_model->connectionStatus() != ConnectionStatus::Available)
                    return;
                // A copy, because `m_onConnect` may lead to a session change that replaces the
                // model this value belongs to.
                const api::SessionModel next = *m_model->nextSessionModel();
                m_onConnect(this, next);
            },
            colour);
        button->setObjectName(QStringLiteral("BeginButton"));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return button;
    }
    case ConnectionStatus::Connecting:
    case ConnectionStatus::ConnectingIsSlow: {
        const QString domain = QString::fromStdString(getOwnerOrAppDomain(application).value_or(std::string()));
        auto *subtitle = new QWidget;
        subtitle->setObjectName(QStringLiteral("applicationSubtitle"));
        auto *column = new QVBoxLayout(subtitle);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new BusyIndicator(domain, {}, subtitle));
        if (model.connectionStatus() == ConnectionStatus::ConnectingIsSlow) {
            auto *slow = new QLabel(slowServerText, subtitle);
            slow->setObjectName(QStringLiteral("slowServerText"));
            slow->setAlignment(Qt::AlignCenter);
            QFont f = slow->font();
            f.setItalic(true);
            slow->setFont(f);
            column->addWidget(slow);
        }
        element = subtitle;
        break;
    }
    case ConnectionStatus::NotAvailable:
        element = panel(QStringLiteral("Could not connect to database"), nullptr);
        break;
    }
    return rowWithError(element, QStringLiteral("connectionRow"));
}

// `element` must not be null; the row becomes its parent, which is why callers may create it
// without one. The error button is added only if the model holds a failure, so the same row serves
// both cases.
QWidget *SelectEnvironmentPage::rowWithError(QWidget *element, const QString &name)
{
    auto *row = new QWidget;
    row->setObjectName(name);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    element->setParent(row);
    layout->addWidget(element, 1, Qt::AlignTop);
    if (const meta::FailurePtr failure = m_model->error())
        layout->addWidget(buildError(failure), 0, Qt::AlignTop);
    layout->addStretch();
    return row;
}

// Picks the text and actions of the error button by the kind of failure: certificate errors first,
// then HTML answers, then the rest. `failure` must not be null, which `rowWithError` checks before
// the call.
QWidget *SelectEnvironmentPage::buildError(const meta::FailurePtr &failure)
{
    const QUrl endpoint = m_model->errorEndpoint();
    widgets::IconButton *button = nullptr;
    if (meta::isCertificateError(*failure)) {
        widgets::DialogActions actions;
        // The action can be chosen after the page has been rebuilt or closed, so it holds a
        // guarded pointer and its own copy of the endpoint instead of reading the model at that
        // time.
        actions.emplace_back(QStringLiteral("Add Certificate Chain"),
                             [page = QPointer<QWidget>(this), endpoint] {
                                 ShellHooks::current().addCertificate(page, endpoint);
                             });
        actions.emplace_back(QStringLiteral("Ok"), std::function<void()>());
        button = widgets::questionMarkButton(
            failure, QStringLiteral("The server certificate could not be validated for\n\n") + endpoint.toString(),
            std::move(actions), false);
    } else if (isHtmlAnswer(failure)) {
        button = widgets::questionMarkButton(
            failure, QStringLiteral("The server returned a strange response.\n\nTap this message to view the response"),
            {}, false);
    } else {
        widgets::DialogActions actions;
        actions.emplace_back(QStringLiteral("Close"), std::function<void()>());
        // Shared by both actions below: each does nothing if the page is gone. The refresh goes to
        // the model the page has when the action is chosen, not to the one that reported the
        // failure.
        QPointer<SelectEnvironmentPage> self(this);
        actions.emplace_back(QStringLiteral("Refresh Session"), [self] {
            if (self)
                runDetached(self->m_model->refresh());
        });
        actions.emplace_back(QStringLiteral("Sign out"), [self] {
            if (self)
                runDetached(signOutAsking(self));
        });
        button = widgets::questionMarkButton(failure, QStringLiteral("View error"), std::move(actions));
    }
    button->setObjectName(QStringLiteral("errorButton"));
    return button;
}

} // namespace shell

#include "moc_select_environment_page.cpp"
