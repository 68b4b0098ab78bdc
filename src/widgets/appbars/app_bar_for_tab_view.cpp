/*
 * Builds the row of the tabbed app bar: the logo stays, while the part to its right is deleted and
 * built again after a change of tab, builder, network status or session. Those changes go through
 * scheduleRebuild, which folds a burst of them into one deferred rebuild. The rebuild first works
 * out m_group, then buildConnectivityGroup turns it into widgets, and the current tab's builder
 * adds its actions behind them.
 */
#include "widgets/appbars/app_bar_for_tab_view.h"

#include "widgets/appbars/app_bar_hooks.h"
#include "widgets/appbars/bar_parts.h"
#include "widgets/appbars/environment_warning.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/tabs/tab_controller.h"
#include "widgets/theme/miravolt_theme.h"

#include "api/helpers/offline_mode.h"
#include "api/network/network_status.h"
#include "api/signin/session_store.h"

#include <QHBoxLayout>
#include <QLabel>
#include "meta/runtime/async.h"

namespace widgets {

namespace {

const QColor nonProductionAmber = QColor::fromRgba(0xFFFFC107);

bool apiHostConnected(const api::SessionModel &model)
{
    const std::optional<QString> host = model.apiHost();
    // A session without an API host counts as disconnected, which also keeps the "Non-Production"
    // indicator hidden.
    return host && api::networkStatus().connected(host->toStdString());
}

} // namespace

AppBarForTabView::AppBarForTabView(TabController *tabs, std::vector<TabAppBarBuildersBase *> builders, QWidget *parent)
    : QWidget(parent), m_tabs(tabs)
{
    setObjectName(QStringLiteral("appBarForTabView"));
    setFixedHeight(56);
    fillBackground(this, MiravoltTheme::of(parent).theme().primaryColor);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 8, 0);
    m_row->setSpacing(0);
    // The leading slot is 40 wide and the logo sits 7 into it.
    m_row->addSpacing(33);
    m_row->addWidget(brandLogo(30, this), 0, Qt::AlignVCenter);
    m_row->addStretch(1);

    if (tabs)
        connect(tabs, &TabController::changed, this, &AppBarForTabView::scheduleRebuild);
    for (TabAppBarBuildersBase *builder : builders) {
        // A null builder still takes its slot, since rebuild finds a builder by the tab's index.
        m_builders.emplace_back(builder);
        if (builder)
            connect(builder, &TabAppBarBuildersBase::changed, this, &AppBarForTabView::scheduleRebuild);
    }
    api::networkStatusToken.listen(this, [this] { scheduleRebuild(); });
    connect(&api::networkStatus(), &api::NetworkStatus::connectionChanged, this, &AppBarForTabView::scheduleRebuild);
    api::sessionStoreToken.listen(this, [this] { scheduleRebuild(); });
    rebuild();
}

void AppBarForTabView::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    meta::afterFrame(this, [this] { rebuild(); });
}

void AppBarForTabView::rebuild()
{
    // Cleared before the work starts, so a change signalled during the rebuild schedules another
    // one instead of being dropped.
    m_rebuildPending = false;
    ++m_builds;
    const api::SessionModel model = api::sessionStore().model();
    m_group = connectivityGroup(model, apiHostConnected(model), api::offlineModeActive());

    // Takes the old switch button and tab actions with it, because adding them to the row made
    // them children of this widget. Pointers got from switchButton() or tabActions() therefore
    // last only until the next rebuild.
    delete m_actions;
    m_actions = new QWidget(this);
    m_actions->setObjectName(QStringLiteral("actions"));
    auto *row = new QHBoxLayout(m_actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(buildConnectivityGroup(m_actions));
    m_tabActions.clear();
    // Without a tab controller the first builder is used. An index that is negative or past the
    // builders, or a builder since destroyed, leaves the connectivity group on its own.
    const int index = m_tabs ? m_tabs->index() : 0;
    if (index >= 0 && std::size_t(index) < m_builders.size() && m_builders[std::size_t(index)]) {
        m_tabActions = m_builders[std::size_t(index)]->buildActionBar(this);
        for (QWidget *action : m_tabActions)
            row->addWidget(action, 0, Qt::AlignVCenter);
    }
    m_row->addWidget(m_actions, 0, Qt::AlignVCenter);
}

QWidget *AppBarForTabView::buildConnectivityGroup(QWidget *parent)
{
    auto *group = new QWidget(parent);
    group->setObjectName(QStringLiteral("connectivityGroup"));
    auto *row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (m_group.showIndicator) {
        auto *icon = new GlyphIcon(materialIcon(QStringLiteral("warning")), 18, nonProductionAmber, group);
        icon->setObjectName(QStringLiteral("nonProductionIcon"));
        row->addWidget(icon, 0, Qt::AlignVCenter);
        row->addSpacing(4);
        QLabel *text = styledLabel(QStringLiteral("Non-Production"), TextStyle{12, 700, nonProductionAmber}, group);
        text->setObjectName(QStringLiteral("nonProduction"));
        row->addWidget(text, 0, Qt::AlignVCenter);
    }
    const Glyph glyph = materialIcon(m_group.connected ? QStringLiteral("swap_horiz") : QStringLiteral("cloud_off"));
    QPointer<AppBarForTabView> self(this);
    // The click reads the session again, so the dialog gets the model of that moment and not the
    // one this button was built from.
    m_switchButton = new IconButton(glyph, QColor::fromRgba(0xFFFFFFFF), QStringLiteral("Switch database"), [self] {
        if (self)
            showSwitchEnvironmentDialog(self, api::sessionStore().model());
    }, 25, group);
    m_switchButton->setObjectName(QStringLiteral("switchDatabase"));
    m_switchButton->setPadding(0);
    m_switchButton->setEnabled(m_group.switchEnabled);
    row->addWidget(m_switchButton, 0, Qt::AlignVCenter);
    return group;
}

} // namespace widgets

#include "moc_app_bar_for_tab_view.cpp"
