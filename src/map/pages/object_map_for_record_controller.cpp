/*
 * Shows an interactive map for the record being edited once its controller is ready. The
 * constructor builds at once when no load is under way, and otherwise leaves that to a coroutine
 * that waits for the load. The build step gives OnRecordControllerLoaded a factory, which makes
 * the Loaded widget with its data sources and wraps it in RecordWillPop. The accessors reach the
 * map and its source through m_loaded, which is null until the factory has run.
 */
#include "map/pages/object_map_for_record_controller.h"

#include "form/record_form.h"
#include "form/record_page.h"
#include "form/record_scaffold.h"
#include "form/record_will_pop.h"
#include "map/data/map_view_data_source.h"
#include "map/editing/map_editing_layer_data_source.h"
#include "map/layers/map_data_source.h"
#include "map/view/interactive_map.h"
#include "record/record_controller.h"

#include <QVBoxLayout>

namespace map {

// The map once the controller has loaded: it owns the editing, view and map data sources.
class ObjectMapForRecordController::Loaded final : public QWidget {
public:
    // Without a context query no view source is made, and the map source gets a null pointer in
    // its place.
    Loaded(const record::RecordController::Ptr &controller, const std::optional<query::ContextQuery> &contextQuery,
           QWidget *parent)
        : QWidget(parent), m_edits(new MapEditingLayerDataSource(controller, this)),
          m_view(contextQuery ? new MapViewDataSource(*contextQuery, this) : nullptr),
          m_source(new MapDataSource(m_view, {.edits = m_edits, .isFromObjectMapPage = true,
                                              .objectType = controller->recordKey().objectKey().objecttype()},
                                     this))
    {
        setObjectName(QStringLiteral("ObjectMapForRecordControllerLoaded"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_map = new InteractiveMap(*m_source, this);
        m_map->setObjectName(QStringLiteral("ObjectMap"));
        layout->addWidget(m_map);
    }
    ~Loaded() override
    {
        // The map goes first because it was made over *m_source. The sources follow in reverse
        // order of construction, so m_source is disposed before the view and the edits it was
        // built from.
        delete m_map.data();
        m_source->dispose();
        if (m_view)
            m_view->dispose();
        m_edits->dispose();
    }

    InteractiveMap *map() const { return m_map; }
    MapDataSource *source() const { return m_source; }

private:
    // Members are initialised in this order, and m_source takes m_edits and m_view as arguments,
    // so it must stay below both.
    MapEditingLayerDataSource *m_edits;
    MapViewDataSource *m_view;
    MapDataSource *m_source;
    QPointer<InteractiveMap> m_map;
};

ObjectMapForRecordController::ObjectMapForRecordController(std::shared_ptr<record::RecordController> controller,
                                                           std::optional<query::ContextQuery> contextQuery,
                                                           QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ObjectMapForRecordController"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A load under way holds the copy it started from (a tab restored at start holds the stashed
    // copy of the last run, which the server's record may have overtaken): the map takes its
    // first place once, when it is ready, so it is made from the record the load gives.
    const meta::Completion<> loading = controller->refreshDone();
    // The task's result is dropped in the second branch: the coroutine runs on by itself and
    // reports to nobody.
    if (loading.isCompleted())
        build(std::move(controller), std::move(contextQuery));
    else
        static_cast<void>(buildAfter(loading, this, std::move(controller), std::move(contextQuery)));
}

// Static and with its arguments by value, so the coroutine frame holds all it needs and the wait
// does not depend on the page. If the page is deleted or the controller disposed before the load
// ends, nothing is built.
QCoro::Task<void> ObjectMapForRecordController::buildAfter(meta::Completion<> loading,
                                                           QPointer<ObjectMapForRecordController> self,
                                                           std::shared_ptr<record::RecordController> controller,
                                                           std::optional<query::ContextQuery> contextQuery)
{
    co_await loading;
    if (self && !controller->disposed())
        self->build(std::move(controller), std::move(contextQuery));
}

void ObjectMapForRecordController::build(std::shared_ptr<record::RecordController> controller,
                                         std::optional<query::ContextQuery> contextQuery)
{
    // The factory holds the page through a QPointer, so a call made after the page is gone leaves
    // m_loaded untouched.
    QPointer<ObjectMapForRecordController> self(this);
    auto *loader = new form::OnRecordControllerLoaded(
        controller,
        [self, controller, contextQuery](QWidget *parent) -> QWidget * {
            auto *loaded = new Loaded(controller, contextQuery, nullptr);
            if (self)
                self->m_loaded = loaded;
            std::weak_ptr<record::RecordController> weak = controller;
            return new form::RecordWillPop(
                controller,
                [weak] {
                    // Held weakly, so this callback alone does not keep the controller alive. A
                    // controller that is gone gives {true, false}, and a live, loaded one gives
                    // {false, true}.
                    const auto held = weak.lock();
                    return form::LeaveFacts{!held || held->disposed(), held && held->loaded()};
                },
                loaded, {}, parent);
        },
        this);
    layout()->addWidget(loader);
}

ObjectMapForRecordController::~ObjectMapForRecordController() = default;

InteractiveMap *ObjectMapForRecordController::map() const
{
    // m_loaded is a QPointer, so the answer also turns null again once the Loaded widget is
    // deleted.
    return m_loaded ? m_loaded->map() : nullptr;
}

MapDataSource *ObjectMapForRecordController::dataSource() const
{
    return m_loaded ? m_loaded->source() : nullptr;
}

} // namespace map

#include "moc_object_map_for_record_controller.cpp"
