/*
 * Builds a page that shows the objects of a query on an interactive map under a title bar, with a
 * task drawer beside it for asset lists only. The query goes into the view source, the map source
 * reads through that, and the map is made over the map source, whose signals bring the title and
 * the drawer up to date. Destruction runs the other way: the map goes first, then the app bar
 * builder, then the two sources.
 */
#include "map/pages/object_list_map_page.h"

#include "map/data/map_view_data_source.h"
#include "map/layers/map_data_source.h"
#include "map/pages/map_view_filter_state.h"
#include "map/pages/map_view_page_rules.h"
#include "map/pages/map_view_page_tasks.h"
#include "map/view/interactive_map.h"
#include "form/task_drawer_model.h"
#include "shell/views/device_scaffold.h"
#include "shell/views/drawers.h"
#include "widgets/navigation/drawer_width.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace map {

ObjectListMapPage::ObjectListMapPage(query::ContextQuery query, QString title,
                                     std::optional<miravolt_api::ObjectType> objectType, QWidget *parent)
    : QWidget(parent), m_title(std::move(title)), m_objectType(objectType),
      m_view(new MapViewDataSource(std::move(query), this)),
      m_source(new MapDataSource(m_view, {.objectType = objectType}, this)),
      m_filterState(std::make_unique<MapViewFilterState>(0))
{
    setObjectName(QStringLiteral("ObjectListMapPage"));
    m_builder = std::make_unique<MapViewPageAppBarBuilder>(*m_filterState, this, m_source, 0);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget(body);
    bar->setObjectName(QStringLiteral("ObjectListMapPageAppBar"));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 4, 4, 4);
    m_titleLabel = new QLabel(this->title(), bar);
    m_titleLabel->setObjectName(QStringLiteral("ObjectListMapPageTitle"));
    QFont font = m_titleLabel->font();
    font.setPointSize(14);
    font.setBold(true);
    m_titleLabel->setFont(font);
    barRow->addWidget(m_titleLabel, 1);
    if (isAssetObjectType()) {
        // The drawer is looked up at each press, since buildEndDrawer replaces the widget and a
        // captured pointer would go stale.
        m_builder->openDrawer = [this] {
            if (m_drawer)
                m_drawer->setVisible(m_drawer->isHidden());
        };
        m_tasks = m_builder->tasksButton();
        m_tasks->setParent(bar);
        barRow->addWidget(m_tasks);
    }
    column->addWidget(bar);
    m_map = new InteractiveMap(*m_source, body);
    m_map->setObjectName(QStringLiteral("ObjectListMapPageMap"));
    column->addWidget(m_map, 1);
    row->addWidget(body, 1);
    // The title is worked out from the source's name as well as the given title, so it has to be
    // computed again when the source changes.
    connect(m_source, &MapDataSource::changed, this, [this] { m_titleLabel->setText(this->title()); });
    connect(m_source, &MapDataSource::selectedMultipleItemsChanged, this, &ObjectListMapPage::buildEndDrawer);
    connect(&form::kTaskDrawerWidth(), &widgets::ObservableReal::changed, this, &ObjectListMapPage::buildEndDrawer);
    buildEndDrawer();
}

ObjectListMapPage::~ObjectListMapPage()
{
    // The map was made over *m_source. Left to the QWidget destructor, it would outlive the
    // dispose calls below.
    delete m_map.data();
    m_builder.reset();
    m_source->dispose();
    m_view->dispose();
}

InteractiveMap *ObjectListMapPage::map() const
{
    return m_map;
}

bool ObjectListMapPage::isAssetObjectType() const
{
    // An empty optional compares unequal, so a list without a type is no asset list.
    // buildEndDrawer relies on this when it dereferences m_objectType.
    return m_objectType == miravolt_api::ObjectType_Asset;
}

QString ObjectListMapPage::title() const
{
    return QString::fromStdString(listMapPageTitle(m_source->name(), m_title.toStdString()));
}

void ObjectListMapPage::buildEndDrawer()
{
    if (!isAssetObjectType())
        return;
    // Left open by the user, whether or not the page is on screen now.
    const bool visible = !m_drawer || !m_drawer->isHidden();
    // Visibility is read above because this delete clears m_drawer. The width is rounded to whole
    // pixels below: 360.4 gives 360.
    delete m_drawer.data();
    auto *drawer = new shell::EndDrawer({}, m_builder->buildSubTaskBar(*m_objectType, nullptr), this);
    drawer->setObjectName(QStringLiteral("ObjectListMapPageDrawer"));
    drawer->setFixedWidth(qRound(form::kTaskDrawerWidth().value()));
    m_drawer = drawer;
    static_cast<QHBoxLayout *>(layout())->addWidget(drawer);
    drawer->setVisible(visible);
}

} // namespace map

#include "moc_object_list_map_page.cpp"
