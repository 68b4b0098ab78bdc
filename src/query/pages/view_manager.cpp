/*
 * Keeps the panel in step with two sources: a change of the global view context and a change of
 * the settings both lead to the same refresh, which reads the tiles and the context anew. The
 * header text and menu are rebuilt on each pass, but the list widget is replaced only when the
 * context differs from the stored one, so a settings change leaves the current list and its choice
 * in place.
 */
#include "query/pages/view_manager.h"

#include "meta/settings/settings_store.h"
#include "query/global_view_context.h"
#include "query/pages/view_list.h"
#include "query/view_manager_rules.h"

#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace query {

ViewManager::ViewManager(QWidget *parent)
    : QWidget(parent), m_column(new QVBoxLayout(this)), m_header(new QToolButton(this)),
      m_newView(new QPushButton(QStringLiteral("New view"), this))
{
    setObjectName(QStringLiteral("viewManager"));
    m_header->setObjectName(QStringLiteral("viewTypeHeader"));
    m_header->setToolTip(viewTypeTooltip);
    m_header->setPopupMode(QToolButton::InstantPopup);
    m_header->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_header->setFixedHeight(46);
    m_header->setMenu(new QMenu(m_header));
    m_newView->setObjectName(QStringLiteral("newViewButton"));
    m_column->addWidget(m_header);
    m_column->addStretch(1);
    m_column->addWidget(m_newView);
    // Reads m_viewContext at the moment of the click, so the button follows later context changes.
    connect(m_newView, &QPushButton::clicked, this, [this] { newView(m_viewContext); });
    connect(&GlobalViewContext::current(), &GlobalViewContext::changed, this, &ViewManager::refresh);
    connect(&meta::SettingsStore::instance(), &meta::StoreBase::changed, this, &ViewManager::refresh);
    // Must come after setMenu, as refresh uses the header's menu without a null check.
    refresh();
}

void ViewManager::refresh()
{
    const std::vector<ViewTypeTile> tiles = availableViewTypeTiles();
    const std::string context = currentViewContext();
    const std::optional<ViewTypeTile> current = currentViewTypeTile(tiles, context);

    QFont bold = m_header->font();
    bold.setBold(true);
    m_header->setFont(bold);
    m_header->setText(current ? current->title : QString());
    QMenu *menu = m_header->menu();
    menu->clear();
    for (const ViewTypeTile &tile : tiles) {
        QAction *action = menu->addAction(tile.title, this, [tile] { chooseViewTypeTile(tile); });
        if (current && current->title == tile.title) {
            QFont font = action->font();
            font.setBold(true);
            action->setFont(font);
        }
    }
    m_newView->setVisible(showNewViewButton(context));

    // The null test makes the first pass build a list even for an empty context, which would equal
    // the initial m_viewContext. Deleting the old list also takes it out of the layout, so index 1
    // is again the place between header and stretch.
    if (!m_list || context != m_viewContext) {
        m_viewContext = context;
        delete m_list;
        miravolt_api::ListFiltersQuery query;
        query.set_context(context);
        m_list = new ViewList(query, {}, this);
        m_column->insertWidget(1, m_list, 1);
    }
}

} // namespace query

#include "moc_view_manager.cpp"
