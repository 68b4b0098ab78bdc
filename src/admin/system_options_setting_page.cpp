/*
 * Shows one part at a time in an outer stack: a progress indicator, the search box above the card
 * grid or the results, or the view of one card. Taps and typing change only the
 * SystemOptionsState; its changed signal leads to refresh(), which reads the state again and picks
 * the part. Views are made on first opening and kept by title, so edits in them survive a return
 * to the grid. Closing therefore has to consider hidden views too, and is handed to a view that
 * implements TabClosedPage before the page closes itself.
 */
#include "admin/system_options_setting_page.h"

#include "admin/breadcrumb_title.h"
#include "admin/settings_page.h"

#include "form/shared_field_filter.h"
#include "meta/keys/object_key.h"
#include "pages/object_page.h"
#include "shell/start_up.h"
#include "widgets/dialogs/common_dialog.h"
#include "widgets/display/progress_circle.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/theme/miravolt_theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace admin {

namespace {

// The cards whose view is the Settings record's object page ("Trim Options" even when its card
// is absent).
const QStringList &settingsRecordViews()
{
    // ensureView() compares titles with this list exactly. A card of the record whose title is
    // missing here gets no view, and its tap leaves the grid showing.
    static const QStringList titles { QStringLiteral("Personal Preferences"), QStringLiteral("System Options"),
        QStringLiteral("Actions, Defects and Requests"), QStringLiteral("User Fields"),
        QStringLiteral("Calendar Options"), QStringLiteral("Trim Options") };
    return titles;
}

// The grid's spacing and the height computed in layoutCards() both use these values, so the two
// stay in step.
constexpr int cardsPerRow = 3;
constexpr int cardSpacing = 16;
constexpr int cardIconSize = 24;

// The Material Icons glyph of each card.
widgets::Glyph cardGlyph(SettingsCardIcon icon)
{
    // The Extensions case below keeps this value. The switch has no default, so a compiler can
    // warn when a new icon gets no case.
    char32_t codePoint = 0xe87b; // extension
    switch (icon) {
    case SettingsCardIcon::Person:
        codePoint = 0xe7ff; // person_outline
        break;
    case SettingsCardIcon::Devices:
        codePoint = 0xe1b1; // devices
        break;
    case SettingsCardIcon::Computer:
        codePoint = 0xe30a; // computer
        break;
    case SettingsCardIcon::Build:
        codePoint = 0xe869; // build
        break;
    case SettingsCardIcon::List:
        codePoint = 0xe896; // list
        break;
    case SettingsCardIcon::Calendar:
        codePoint = 0xe935; // calendar_today
        break;
    case SettingsCardIcon::Trim:
        codePoint = 0xe873; // description: the records-management product's logo is not shipped
        break;
    case SettingsCardIcon::Extensions:
        break;
    }
    return { widgets::IconFont::Material, codePoint };
}

// A widget that calls back on a left click released over it.
class Tappable : public QFrame {
public:
    Tappable(std::function<void()> onTap, QWidget *parent)
        : QFrame(parent)
        , m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the widget when the pointer enters or leaves, which the :hover rules in
        // the style sheets of cards and rows rely on.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The position is relative to this widget, so a press that is dragged outside before the
        // release does not count as a tap. Such releases and other buttons get the default
        // handling.
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
            return QFrame::mouseReleaseEvent(event);
        event->accept();
        // The tap may replace what shows, this widget among it.
        const std::function<void()> tap = m_onTap;
        // The local copy keeps the callback and its captures alive even if this widget is deleted
        // during the call. For the same reason no member may be used after it.
        tap();
    }

private:
    std::function<void()> m_onTap;
};

// Builds one card of the grid. The tap callback copies the title, because the card is only
// borrowed for this call, and holds the state by plain pointer, since the state is a child of the
// page that also holds the card.
QWidget *cardView(const SettingsCard &card, SystemOptionsState *state, QWidget *parent)
{
    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(parent);
    auto *frame = new Tappable([state, title = card.title] { state->onSettingCardTap(title); }, parent);
    frame->setObjectName(QStringLiteral("settingsCard"));
    // cardTitles() and card() find cards by this property, not by the text of the label.
    frame->setProperty("cardTitle", card.title);
    frame->setStyleSheet(
        QStringLiteral("QFrame#settingsCard { background: white; border: 1px solid %1; border-radius: 8px; }"
                       "QFrame#settingsCard:hover { background: %2; }")
            .arg(theme.borderColor().name(QColor::HexArgb), theme.hoveredItemColor().name(QColor::HexArgb)));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto *icon = new QLabel(frame);
    icon->setObjectName(QStringLiteral("cardIcon"));
    icon->setFixedSize(cardIconSize, cardIconSize);
    icon->setPixmap(widgets::glyphPixmap(cardGlyph(card.icon), cardIconSize, theme.theme().colorScheme.primary));
    icon->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    column->addWidget(icon);
    auto *title = new QLabel(card.title, frame);
    title->setObjectName(QStringLiteral("cardTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(16);
    titleFont.setWeight(QFont::Medium);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    column->addWidget(title);
    auto *description = new QLabel(card.description, frame);
    description->setObjectName(QStringLiteral("cardDescription"));
    QFont descriptionFont = description->font();
    descriptionFont.setPixelSize(12);
    description->setFont(descriptionFont);
    description->setWordWrap(true);
    // At most two lines.
    description->setMaximumHeight(QFontMetrics(descriptionFont).lineSpacing() * 2);
    description->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    column->addWidget(description);
    // The height is fixed later by layoutCards(), so the stretch takes the spare room and keeps
    // the icon and texts at the top.
    column->addStretch(1);
    return frame;
}

// Builds one row of the search results. The callback keeps a copy of the whole entry, because a
// tap makes that entry the only one in the field filter.
QWidget *resultRow(const QVariantMap &entry, SystemOptionsState *state, QWidget *parent)
{
    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(parent);
    auto *row = new Tappable([state, entry] { state->onResultTap(entry); }, parent);
    row->setObjectName(QStringLiteral("searchResult"));
    row->setStyleSheet(QStringLiteral("QFrame#searchResult:hover { background: %1; }")
                           .arg(theme.hoveredItemColor().name(QColor::HexArgb)));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 8, 16, 8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *caption = new QLabel(entry.value(QStringLiteral("caption")).toString(), row);
    caption->setObjectName(QStringLiteral("resultCaption"));
    QFont captionFont = caption->font();
    captionFont.setPixelSize(16);
    caption->setFont(captionFont);
    texts->addWidget(caption);
    auto *where = new QLabel(QStringLiteral("Found in: ") + entry.value(QStringLiteral("cardTitle")).toString(), row);
    where->setObjectName(QStringLiteral("resultCard"));
    QPalette palette = where->palette();
    palette.setColor(QPalette::WindowText, theme.blurredTextColor());
    where->setPalette(palette);
    texts->addWidget(where);
    // The stretch gives the texts the free width and so pushes the arrow to the right edge.
    layout->addLayout(texts, 1);
    auto *arrow = new QLabel(row);
    arrow->setPixmap(
        widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("arrow_forward")), 20, theme.blurredTextColor()));
    layout->addWidget(arrow);
    return row;
}

} // namespace

// The device settings need neither record nor filter, so they are made first and separately. The
// other two kinds are object pages that differ in the type their key is made for:
// ExtensionConfiguration for the extensions, Settings for the rest.
QWidget *SystemOptionsSettingPage::defaultView(const ViewRequest &request, QWidget *parent)
{
    if (request.kind == ViewKind::DevicePreferences)
        return new SettingsPage(request.titleView, parent);
    const miravolt_api::ObjectType type = request.kind == ViewKind::ExtensionConfigurations
        ? miravolt_api::ObjectType_ExtensionConfiguration
        : miravolt_api::ObjectType_Settings;
    pages::ObjectPageArguments arguments { .recordKey
        = meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(type)) };
    arguments.initialSource = request.record;
    arguments.titleView = request.titleView;
    arguments.sharedFieldFilter = request.filter;
    return new pages::ObjectPage(std::move(arguments), parent);
}

// Builds the fixed parts, connects the state and only then starts the load. An empty view factory
// is replaced by defaultView(), so m_makeView can be called without a test.
SystemOptionsSettingPage::SystemOptionsSettingPage(
    SystemOptionsState::Services services, ViewFactory views, QWidget *parent)
    : QWidget(parent)
    , m_state(new SystemOptionsState(std::move(services), this))
    , m_makeView(views ? std::move(views) : ViewFactory(&SystemOptionsSettingPage::defaultView))
{
    setObjectName(QStringLiteral("SystemOptionsSettingPage"));
    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(parent);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    m_progress = new QWidget(m_stack);
    m_progress->setObjectName(QStringLiteral("settingsProgress"));
    auto *progressLayout = new QVBoxLayout(m_progress);
    progressLayout->addWidget(
        new widgets::ProgressCircle(36, 3, theme.theme().colorScheme.primary, m_progress), 0, Qt::AlignCenter);
    m_stack->addWidget(m_progress);

    m_column = new QWidget(m_stack);
    m_column->setObjectName(QStringLiteral("settingsGridColumn"));
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    m_search = new QLineEdit(m_column);
    m_search->setObjectName(QStringLiteral("settingsSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search for settings fields..."));
    m_search->addAction(
        QIcon(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("search")), 20, theme.blurredTextColor())),
        QLineEdit::LeadingPosition);
    m_search->setStyleSheet(QStringLiteral("QLineEdit#settingsSearch { border: 1px solid %1; border-radius: 4px; "
                                           "padding: 6px; background: white; }")
                                .arg(theme.borderColor().name(QColor::HexArgb)));
    column->addWidget(m_search);
    // Each edit of the text goes to the state, which signals the change back, so the results are
    // rebuilt while the user types.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { m_state->setSearchText(text); });

    // The order in which the two areas are added matters: refresh() and shownPart() use index 0
    // for the grid and 1 for the results.
    m_below = new QStackedWidget(m_column);
    auto *gridArea = new QScrollArea(m_below);
    gridArea->setObjectName(QStringLiteral("settingsCardGrid"));
    gridArea->setFrameShape(QFrame::NoFrame);
    gridArea->setWidgetResizable(true);
    gridArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_gridHolder = new QWidget;
    m_gridHolder->setObjectName(QStringLiteral("settingsCards"));
    auto *grid = new QGridLayout(m_gridHolder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(cardSpacing);
    grid->setAlignment(Qt::AlignTop);
    gridArea->setWidget(m_gridHolder);
    // Card heights depend on the width of the holder, which is known only once it is laid out and
    // changes with the window, so its resize events are watched.
    m_gridHolder->installEventFilter(this);
    m_below->addWidget(gridArea);

    auto *resultsArea = new QScrollArea(m_below);
    resultsArea->setObjectName(QStringLiteral("settingsSearchResults"));
    resultsArea->setFrameShape(QFrame::NoFrame);
    resultsArea->setWidgetResizable(true);
    m_results = new QWidget;
    m_resultsLayout = new QVBoxLayout(m_results);
    m_resultsLayout->setContentsMargins(0, 0, 0, 0);
    m_resultsLayout->setSpacing(0);
    m_noResults = new QLabel(QStringLiteral("No matching settings fields found"), m_results);
    m_noResults->setObjectName(QStringLiteral("noMatchingSettings"));
    m_noResults->setAlignment(Qt::AlignCenter);
    // This label stays at index 0 and the stretch below stays last. rebuildResults() inserts its
    // rows between them and only shows or hides the label.
    m_resultsLayout->addWidget(m_noResults);
    m_resultsLayout->addStretch(1);
    resultsArea->setWidget(m_results);
    m_below->addWidget(resultsArea);
    column->addWidget(m_below, 1);
    m_stack->addWidget(m_column);

    // Only the change counts: invertTabClosed() flips the flag, and the handler does not read its
    // value.
    connect(&m_closeRequest, &widgets::ObservableFlag::changed, this, [this] { onCloseRequested(); });
    // The state emits recordLoaded before it sets the cards and emits changed, so the flag set by
    // buildViews() is in place when refresh() runs.
    connect(m_state, &SystemOptionsState::recordLoaded, this, [this] { buildViews(); });
    // The page keeps its progress indicator (the user can still close it) and says why.
    connect(m_state, &SystemOptionsState::loadFailed, this,
        [this](const meta::FailurePtr &failure) { shell::runDetached(widgets::showError(this, failure)); });
    connect(m_state, &SystemOptionsState::changed, this, [this] { refresh(); });
    // Nothing is loaded yet, so this call selects the progress indicator.
    refresh();
    // Must follow the connections: the load begins inside this call, and if its answer is there at
    // once, its signals are emitted before the call returns.
    m_state->start();
}

SystemOptionsSettingPage::~SystemOptionsSettingPage() = default;

// Makes no view itself. It only allows ensureView() to be used from now on, and needs no refresh
// because the changed signal follows.
void SystemOptionsSettingPage::buildViews()
{
    m_viewsReady = true;
}

// Returns the kept view or makes one. A view that was destroyed in the meantime reads as null
// through its QPointer and is made anew under the same title. "Settings" matches no case and gives
// null, which refresh() takes as the grid.
QWidget *SystemOptionsSettingPage::ensureView(const QString &title)
{
    if (QWidget *made = view(title))
        return made;
    ViewKind kind = ViewKind::SettingsRecord;
    if (title == QStringLiteral("Device Preferences"))
        kind = ViewKind::DevicePreferences;
    else if (title == QStringLiteral("Extensions"))
        kind = ViewKind::ExtensionConfigurations;
    else if (!settingsRecordViews().contains(title))
        return nullptr;
    // The breadcrumb's callback is handed to the view, so it checks that the state still exists
    // before using it.
    QPointer<SystemOptionsState> state(m_state);
    // The filter is the one object that the state changes in place, so views made earlier and
    // later share the same entries.
    ViewRequest request { title, kind, m_state->initialRecord(), m_state->fieldFilter(),
        [state, title](QWidget *parent) -> QWidget * {
            return new BreadcrumbTitle(
                title,
                [state] {
                    if (state)
                        state->backToGrid();
                },
                parent);
        } };
    QWidget *made = m_makeView(request, m_stack);
    // The close handling reads the title back from this property to select the view again. The
    // factory must return a widget, since the result is used without a test.
    made->setProperty("cardTitle", title);
    m_stack->addWidget(made);
    m_views[title] = made;
    return made;
}

// Decides what shows, in a fixed order: the selected card's view, then progress while the cards or
// the ready flag are missing, then the grid or the results. It can run at any time, as it derives
// everything from the state.
void SystemOptionsSettingPage::refresh()
{
    if (QWidget *selectedView = m_viewsReady ? ensureView(m_state->selected()) : nullptr) {
        m_stack->setCurrentWidget(selectedView);
        return;
    }
    if (!m_state->cards() || !m_viewsReady) {
        m_stack->setCurrentWidget(m_progress);
        return;
    }
    if (m_search->text() != m_state->searchText()) {
        // The text comes from the state here, for example when backToGrid() has cleared it, so the
        // box must not report it back as typing.
        const QSignalBlocker blocker(m_search);
        m_search->setText(m_state->searchText());
    }
    // The cards are built once and then kept. A later change in what visibleCards() returns does
    // not alter a grid that already has cards.
    if (m_cards.empty())
        rebuildCards();
    if (m_state->searchText().isEmpty()) {
        m_below->setCurrentIndex(0);
    } else {
        rebuildResults();
        m_below->setCurrentIndex(1);
    }
    m_stack->setCurrentWidget(m_column);
}

// Fills the grid row by row from the state's visible cards. With three per row, index 4 goes to
// row 4 / 3 = 1 and column 4 % 3 = 1.
void SystemOptionsSettingPage::rebuildCards()
{
    auto *grid = static_cast<QGridLayout *>(m_gridHolder->layout());
    int index = 0;
    for (const SettingsCard &card : m_state->visibleCards()) {
        QWidget *view = cardView(card, m_state, m_gridHolder);
        grid->addWidget(view, index / cardsPerRow, index % cardsPerRow);
        m_cards.push_back(view);
        ++index;
    }
    // Equal stretch on all three columns gives them equal shares of the width, even when there are
    // fewer than three cards to place.
    for (int c = 0; c < cardsPerRow; ++c)
        grid->setColumnStretch(c, 1);
    // The holder may already have its final width, in which case no resize event would set the
    // heights of the new cards.
    layoutCards();
}

// Derives the card height from the holder's width less the two gaps. At 640 pixels this is (640 -
// 32) / 3 = 202 after rounding down, so each card becomes 101 high.
void SystemOptionsSettingPage::layoutCards()
{
    // Three to a row, each twice as wide as high.
    const int width = (m_gridHolder->width() - cardSpacing * (cardsPerRow - 1)) / cardsPerRow;
    // Happens while the holder has no usable width, for example below 35 pixels. The cards then
    // keep their height until the next resize.
    if (width <= 0)
        return;
    for (const QPointer<QWidget> &card : m_cards)
        if (card)
            card->setFixedHeight(width / 2);
}

bool SystemOptionsSettingPage::eventFilter(QObject *watched, QEvent *event)
{
    // Setting the heights can resize the holder again, but they depend on its width alone, so a
    // further pass at the same width changes nothing.
    if (watched == m_gridHolder && event->type() == QEvent::Resize)
        layoutCards();
    // The event is only observed, and the holder still receives it.
    return QWidget::eventFilter(watched, event);
}

void SystemOptionsSettingPage::rebuildResults()
{
    // Deleting a row at once also takes it out of the layout, so the insert positions below count
    // from the label again. The list holds plain pointers and must be cleared together with the
    // rows.
    for (QWidget *row : m_resultRows)
        delete row;
    m_resultRows.clear();
    const QList<QVariantMap> entries = m_state->searchResults();
    m_noResults->setVisible(entries.isEmpty());
    // Index 0 belongs to the label for an empty result, so the first row goes to 1, the next to 2,
    // and the stretch moves down behind them.
    int at = 1;
    for (const QVariantMap &entry : entries) {
        QWidget *row = resultRow(entry, m_state, m_results);
        m_resultsLayout->insertWidget(at++, row);
        m_resultRows.push_back(row);
    }
}

// For the grid and the results this gives the widget inside the scroll area, not the column or the
// area around it.
QWidget *SystemOptionsSettingPage::shownPart() const
{
    QWidget *current = m_stack->currentWidget();
    if (current == m_column)
        return m_below->currentIndex() == 0 ? m_gridHolder : m_results;
    return current;
}

// Only looks up and never creates, so it can be used to ask whether a card was opened. A destroyed
// view also gives null.
QWidget *SystemOptionsSettingPage::view(const QString &title) const
{
    const auto found = m_views.find(title);
    return found == m_views.end() ? nullptr : found->second.data();
}

QStringList SystemOptionsSettingPage::cardTitles() const
{
    // Read from the widgets rather than the state, so the list is empty until the grid was first
    // built.
    QStringList titles;
    for (const QPointer<QWidget> &card : m_cards)
        if (card)
            titles << card->property("cardTitle").toString();
    return titles;
}

QWidget *SystemOptionsSettingPage::card(const QString &title) const
{
    for (const QPointer<QWidget> &card : m_cards)
        if (card && card->property("cardTitle").toString() == title)
            return card;
    return nullptr;
}

QList<QWidget *> SystemOptionsSettingPage::resultRows() const
{
    // The rows of the last search stay in the list while the grid shows. Their pointers become
    // invalid when the next refresh rebuilds the results.
    return m_resultRows;
}

// Goes through the views in the map's order, by title, and returns the first match. The cast gives
// null for a destroyed view and for one without close rules of its own, so both are skipped.
QWidget *SystemOptionsSettingPage::hiddenViewWithEdits() const
{
    for (const auto &[title, view] : m_views) {
        const auto *rules = dynamic_cast<const shell::TabClosedPage *>(view.data());
        if (rules && rules->hasUnsavedChanges() && title != m_state->selected())
            return view;
    }
    return nullptr;
}

// Unlike hiddenViewWithEdits(), this counts the shown view as well.
bool SystemOptionsSettingPage::hasUnsavedChanges() const
{
    for (const auto &[title, view] : m_views)
        if (const auto *rules = dynamic_cast<const shell::TabClosedPage *>(view.data());
            rules && rules->hasUnsavedChanges())
            return true;
    return false;
}

void SystemOptionsSettingPage::onCloseRequested()
{
    // An object page shown handles the close as it does for its own tab, asking about its
    // unsaved edits; so does one left with edits behind the grid, shown again first.
    QWidget *target = view(m_state->selected());
    // On the grid the lookup gives null, and a card's view may lack close rules. Both cases go on
    // to look for edits in a hidden view.
    if (!dynamic_cast<shell::TabClosedPage *>(target)) {
        target = hiddenViewWithEdits();
        // The tap runs through changed and refresh() before it returns, so the view is already
        // visible when it is asked to close.
        if (target)
            m_state->onSettingCardTap(target->property("cardTitle").toString());
    }
    if (auto *rules = dynamic_cast<shell::TabClosedPage *>(target)) {
        rules->invertTabClosed();
        return;
    }
    // Reached when no view has to be asked, so the page itself is closed.
    widgets::handleCloseNavigation(this);
}

// Picks the view as onCloseRequested() does, but waits for its answer and returns it instead of
// starting a close.
QCoro::Task<bool> SystemOptionsSettingPage::leaveByOwnRules()
{
    QWidget *target = view(m_state->selected());
    if (!dynamic_cast<shell::TabClosedPage *>(target)) {
        target = hiddenViewWithEdits();
        if (target)
            m_state->onSettingCardTap(target->property("cardTitle").toString());
    }
    if (auto *rules = dynamic_cast<shell::TabClosedPage *>(target)) {
        QCoro::Task<bool> asking = rules->leaveByOwnRules();
        const bool mayGo = co_await std::move(asking);
        // After the wait only this local value is used, so the result does not depend on the page
        // or the view still being there.
        co_return mayGo;
    }
    // With no view to ask, leaving is allowed.
    co_return true;
}

} // namespace admin

#include "moc_system_options_setting_page.cpp"
