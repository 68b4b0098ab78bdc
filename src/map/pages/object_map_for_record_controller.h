#pragma once

// The map tab of an object page: the interactive map around the geometry of the record the
// page edits, with the objects of a context query around it where the page gives one. What
// the user draws changes the record's location through the editing layer; leaving with an
// unsaved change asks as the record's form does. The tab releases its three data sources
// when it is removed.

#include "meta/runtime/async.h"
#include "query/context_query.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace record {
class RecordController;
}

namespace map {

class InteractiveMap;
class MapDataSource;

class ObjectMapForRecordController final : public QWidget {
    Q_OBJECT

public:
    ObjectMapForRecordController(std::shared_ptr<record::RecordController> controller,
                                 std::optional<query::ContextQuery> contextQuery, QWidget *parent = nullptr);
    ~ObjectMapForRecordController() override;

    // None before the controller has loaded.
    InteractiveMap *map() const;
    MapDataSource *dataSource() const;

private:
    class Loaded;
    void build(std::shared_ptr<record::RecordController> controller, std::optional<query::ContextQuery> contextQuery);
    static QCoro::Task<void> buildAfter(meta::Completion<> loading, QPointer<ObjectMapForRecordController> self,
                                        std::shared_ptr<record::RecordController> controller,
                                        std::optional<query::ContextQuery> contextQuery);
    QPointer<Loaded> m_loaded;
};

} // namespace map
