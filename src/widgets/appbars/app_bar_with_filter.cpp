/*
 * Shows a list's title bar, with actions rebuilt from a snapshot of the current state, and the
 * text field that filters the list. Signals from the controller or record set run modelUpdated,
 * which refreshes the loaded flag; a selection change goes straight to rebuildActions. There
 * currentState gathers the inputs, filterBarActions picks the actions and their order, and
 * actionWidget makes a widget for each. The first showEvent settles what depends on the bar's
 * place among its parents.
 */
#include "widgets/appbars/app_bar_with_filter.h"

#include "widgets/appbars/app_bar_hooks.h"
#include "widgets/appbars/bar_parts.h"
#include "widgets/appbars/list_interfaces.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/display/display_panels.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/navigation/navigator.h"
#include "widgets/observable_values.h"
#include "widgets/theme/miravolt_theme.h"

#include "api/helpers/offline_mode.h"
#include "api/session/version_gates.h"
#include "meta/runtime/provider.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace widgets {

namespace {

constexpr int barHeight = 45;
const QColor white = QColor::fromRgba(0xFFFFFFFF);
const QColor black = QColor::fromRgba(0xFF000000);

bool settingOn(meta::SettingFactory<bool> setting)
{
    // A setting without a value counts as off.
    return meta::getSetting(setting).value_or(false);
}

} // namespace

// With a record set the bar starts as not loaded, so the first rebuildActions call shows no
// actions; they appear once modelUpdated finds the set loaded. Without a record set there is
// nothing to wait for. The options are moved into m_options before m_loaded reads them, an order
// that the member declarations must keep.
AppBarWithFilter::AppBarWithFilter(QColor color, FilteredListControllerBase *controller, const QString &title,
                                   AppBarWithFilterOptions options, QWidget *parent)
    : QWidget(parent), m_color(std::move(color)), m_controller(controller), m_options(std::move(options)),
      m_insideObjectPage(insideObjectPage(parent)), m_loaded(!m_options.modelForSortButton)
{
    setObjectName(QStringLiteral("appBarWithFilter"));
    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("filterAppBar"));
    m_bar->setFixedHeight(barHeight);
    fillBackground(m_bar, m_color);
    m_row = new QHBoxLayout(m_bar);
    m_row->setContentsMargins(0, 0, 4, 0);
    m_row->setSpacing(4);

    const bool workstation = workstationMode().value();
    if (workstation) {
        m_leading = new QWidget(m_bar);
        // Workstation mode has no back button; this empty widget only sets the title's left
        // margin, 0 with the desktop layout and 16 without.
        m_leading->setFixedWidth(settingOn(&meta::enableDesktopLayout) ? 0 : 16);
    } else {
        QPointer<AppBarWithFilter> self(this);
        m_back = new IconButton(materialIcon(QStringLiteral("arrow_back")), white, QStringLiteral("Back"), [self] {
            if (!self)
                return;
            // The state is worked out at the click, not taken from m_state. Leaving a saved view
            // also clears the active pinned item, and this happens before the pop, while the bar
            // is still in place.
            if (filterBarViewButtonEnabled(self->currentState()))
                setActivePinnedItemInactive();
            Navigator *navigator = Navigator::of(self);
            if (navigator->canPop())
                navigator->pop();
        }, 24, m_bar);
        m_back->setObjectName(QStringLiteral("backButton"));
        m_leading = m_back;
    }
    m_leading->setObjectName(QStringLiteral("leading"));
    m_row->addWidget(m_leading, 0, Qt::AlignVCenter);
    m_title = styledLabel(title, MiravoltTheme::of(parent).theme().appBar.title, m_bar);
    m_title->setObjectName(QStringLiteral("title"));
    // Stays on the label for good: setTitle animates the opacity of this effect.
    m_title->setGraphicsEffect(new QGraphicsOpacityEffect(m_title));
    m_row->addWidget(m_title, 1, Qt::AlignVCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);

    if (controller)
        connect(controller, &FilteredListControllerBase::changed, this, &AppBarWithFilter::modelUpdated);
    if (m_options.modelForSortButton)
        connect(m_options.modelForSortButton, &RecordSetBase::changed, this, &AppBarWithFilter::modelUpdated);
    if (m_options.selection)
        connect(m_options.selection, &MultipleSelectionBase::changed, this, &AppBarWithFilter::rebuildActions);
    rebuildActions();
}

void AppBarWithFilter::setTitle(const QString &title)
{
    // An unchanged title returns early, so repeated calls do not restart the fade.
    if (title == m_title->text())
        return;
    m_title->setText(title);
    auto *fade = new QPropertyAnimation(m_title->graphicsEffect(), "opacity", m_title);
    fade->setDuration(100);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // The animation deletes itself when it ends, and as a child of the label it also goes if the
    // label is destroyed first.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

QString AppBarWithFilter::title() const
{
    return m_title->text();
}

QSize AppBarWithFilter::sizeHint() const
{
    return {QWidget::sizeHint().width(), barHeight};
}

void AppBarWithFilter::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later shows skip the rest; running it again would wrap the bar in a second page.
    if (m_placed)
        return;
    m_placed = true;
    // The constructor could test only the parent it was given. The bar may have been placed inside
    // an object page since then, so the test is repeated from the bar itself; a true result is
    // kept.
    m_insideObjectPage = m_insideObjectPage || insideObjectPage(this);
    rebuildActions();
    // Outside the top route the bar is the app bar of a page of its own.
    if (!isCurrentDialogShowing(this)) {
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("filterAppBarPage"));
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        // Adding the bar here moves it out of this widget's own layout and into the page. m_bar
        // and m_row stay valid, so later rebuilds work the same in either place.
        column->addWidget(m_bar);
        column->addStretch(1);
        layout()->addWidget(new ApplyConditionalPadding(page, this));
    }
}

void AppBarWithFilter::modelUpdated()
{
    m_loaded = !m_options.modelForSortButton || m_options.modelForSortButton->loaded();
    rebuildActions();
}

FilterBarState AppBarWithFilter::currentState() const
{
    // Looked up on each call, so the answer follows the bar's present parents. When no controller
    // is found, the drawer counts as not locked open.
    const AppControllerBase *app = meta::find<AppControllerBase>(this);
    return FilterBarState{
        .loaded = m_loaded,
        .offlineMode = api::offlineModeActive(),
        .workstationMode = workstationMode().value(),
        .mapViewsEnabled = settingOn(&meta::enableMapViews),
        .hasFilterModel = m_controller && m_controller->hasModel(),
        .hasRecordSet = m_options.modelForSortButton != nullptr,
        .insideObjectPage = m_insideObjectPage,
        .openInNewTab = m_options.selection && m_options.selection->openInNewTab(),
        .filterId = m_options.filterId,
        .serverOlderThan402 = api::olderThanApiVersion("4.0.2"),
        .hasCallerActions = m_options.actions != nullptr,
        .showHomeButton = m_options.showHomeButton,
        .drawerLockedOpen = app && app->drawerLockedOpen(),
    };
}

QColor AppBarWithFilter::iconColor() const
{
    return workstationMode().value() ? black : white;
}

void AppBarWithFilter::rebuildActions()
{
    // m_state and m_shown are replaced together, so the list of actions matches the state it was
    // derived from.
    m_state = currentState();
    m_shown = filterBarActions(m_state);
    // The caller's actions outlive the action area they are shown in.
    if (m_options.actions) {
        // Must come before the delete below: as a child of the old action area, the caller's
        // widget would be destroyed with it. It stays hidden here until CallerActions is among the
        // shown actions again.
        m_options.actions->setParent(this);
        m_options.actions->hide();
    }
    delete m_actionArea;
    // Reset because the early return below leaves no area, and the next rebuild deletes this
    // pointer again.
    m_actionArea = nullptr;
    if (m_shown.empty())
        return;
    m_actionArea = new QWidget(m_bar);
    m_actionArea->setObjectName(QStringLiteral("actions"));
    auto *row = new QHBoxLayout(m_actionArea);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // An action whose widget comes back null is left out of the row but stays in m_shown, for
    // example Map when no map button factory was given.
    for (FilterBarAction action : m_shown)
        if (QWidget *widget = actionWidget(action, m_actionArea))
            row->addWidget(widget, 0, Qt::AlignVCenter);
    m_row->addWidget(m_actionArea, 0, Qt::AlignVCenter);
}

QWidget *AppBarWithFilter::actionWidget(FilterBarAction action, QWidget *parent)
{
    // The button callbacks run long after this call, so they hold a guarded pointer and do nothing
    // once the bar is gone.
    QPointer<AppBarWithFilter> self(this);
    // Captures by reference, which works because the helper is used only within this call; the
    // callbacks passed to it capture self by value.
    const auto button = [&](const char *name, const QString &toolTip, const QString &icon, QColor color,
                            std::function<void()> onPressed) {
        auto *b = new TertiaryCommonButton({.toolTip = toolTip, .icon = materialIcon(icon), .iconColor = color},
                                           std::move(onPressed), parent);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    switch (action) {
    case FilterBarAction::Refresh: {
        const QColor primary = MiravoltTheme::of(this).theme().primaryColor;
        // On a bar in the theme's primary colour the icon is white even in workstation mode, where
        // iconColor() would give black.
        const QColor color = m_color.rgba() == primary.rgba() ? white : iconColor();
        return button("refresh", QStringLiteral("Refresh"), QStringLiteral("refresh"), color, [self] {
            if (self && self->m_options.refresh)
                self->m_options.refresh(true);
        });
    }
    case FilterBarAction::Expand:
    case FilterBarAction::Collapse: {
        // One button serves both directions: the icon and text follow the current mode, and the
        // click toggles it. The selection's change signal then rebuilds the actions.
        const bool collapse = action == FilterBarAction::Collapse;
        return button(collapse ? "collapse" : "expand", collapse ? QStringLiteral("Collapse") : QStringLiteral("Expand"),
                      collapse ? QStringLiteral("fullscreen_exit") : QStringLiteral("open_in_full"), iconColor(), [self] {
                          if (self && self->m_options.selection)
                              self->m_options.selection->toggleOpenInNewMode();
                      });
    }
    case FilterBarAction::Map:
        // The factory runs on every rebuild that lists this action, and the widget it returns is
        // deleted with the action area. It must therefore hand over a new widget each time; the
        // same holds for the two factories below.
        return m_options.mapButton ? m_options.mapButton() : nullptr;
    case FilterBarAction::Favourite:
        return m_options.favouriteButton ? m_options.favouriteButton() : nullptr;
    case FilterBarAction::MobileView:
        return m_options.mobileViewButton ? m_options.mobileViewButton() : nullptr;
    case FilterBarAction::CallerActions:
        // This action is listed only when the caller gave a widget, so no null test is needed. The
        // explicit show undoes the hide in rebuildActions.
        m_options.actions->setParent(parent);
        m_options.actions->show();
        return m_options.actions;
    case FilterBarAction::Home:
        return button("home", QStringLiteral("Home"), QStringLiteral("home"), iconColor(), [self] {
            if (self)
                showHome(self);
        });
    }
    return nullptr;
}

FilteredListTextInput::FilteredListTextInput(FilteredListControllerBase *controller, const QString &styleSheet,
                                             QWidget *parent)
    : QLineEdit(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("filteredListTextInput"));
    if (!styleSheet.isEmpty())
        setStyleSheet(styleSheet);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The current token is filled in before textChanged is connected, so opening the field does
    // not send the same filter back to the controller.
    if (controller)
        setText(controller->filterToken());
    setFocus();
    connect(this, &QLineEdit::textChanged, this, &FilteredListTextInput::updateFilter);
}

void FilteredListTextInput::updateFilter(const QString &text)
{
    // A text of one or two characters changes nothing, so the list keeps the last filter that
    // applied: going from "abc" to "ab" still filters by "abc".
    if (!m_controller || !filterTextApplies(text))
        return;
    // Matches cached for the old token are cleared before the new one is set, so they are gone by
    // the time the controller handles it.
    m_controller->clearCachedMatches();
    m_controller->setFilterToken(text);
}

} // namespace widgets

#include "moc_app_bar_with_filter.cpp"

#include "moc_list_interfaces.cpp"
