#include "app/map_wiring.h"
#include "map/controls/map_hud.h"

#include "map/data/map_view_data_source.h"
#include "map/data/map_view_info_model.h"
#include "map/layers/map_data_source.h"
#include "map/view/interactive_map.h"
#include "query/context_query.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"

#include <QPointer>
#include <QVBoxLayout>

namespace app {

namespace {

// One map over the objects of a map view or list: the page owns the view's data source, the
// map's data source and the map, and releases them in that order's reverse.
class InteractiveMapPage final : public QWidget {
public:
    explicit InteractiveMapPage(query::ContextQuery query, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_view(new map::MapViewDataSource(std::move(query), this))
        , m_source(new map::MapDataSource(m_view, {}, this))
    {
        setObjectName(QStringLiteral("InteractiveMapPage"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        shell::runDetached(start(this));
    }
    ~InteractiveMapPage() override
    {
        delete m_map.data();
        m_source->dispose();
        m_view->dispose();
    }

private:
    // A map view opens at its default extent: its record is read before the first load.
    static QCoro::Task<void> start(QPointer<InteractiveMapPage> page)
    {
        if (page->m_view->contextQuery().mapViewID())
            co_await page->m_view->infoModel().load();
        if (!page)
            co_return;
        if (const auto &extent = page->m_view->infoModel().defaultExtent())
            page->m_source->setPosition(map::MapPosition { extent->center(), extent,
                                            double(page->m_view->infoModel().defaultZoomLevel().value_or(16)) },
                true);
        page->m_map = new map::InteractiveMap(*page->m_source, page);
        page->layout()->addWidget(page->m_map);
    }

    map::MapViewDataSource *m_view;
    map::MapDataSource *m_source;
    QPointer<map::InteractiveMap> m_map;
};

} // namespace

void installInteractiveMaps()
{
    shell::PageFactories pages = shell::PageFactories::current();
    pages.mapViewPage = [](QWidget *, int mapViewId, widgets::ObservableFlag *) -> QWidget * {
        auto *page = new InteractiveMapPage(query::ContextQuery({ .mapViewID = mapViewId }));
        page->setObjectName(QStringLiteral("/mapview"));
        return page;
    };
    pages.listMapPage = [](QWidget *, const shell::PageFactories::ListPageArguments &arguments) -> QWidget * {
        return new InteractiveMapPage(arguments.query);
    };
    shell::PageFactories::install(std::move(pages));
    // Every map shows the control panel over it once its controller is ready.
    map::InteractiveMap::setHudFactory(
        [](map::MapViewController &controller, QWidget *parent) { return new map::MapHUD(controller, parent); });
}

} // namespace app
