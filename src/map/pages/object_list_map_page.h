#pragma once

// The objects of a list on a map instead of in rows. The page owns the list's map data
// sources; an asset list offers "Tag as Inspected" in its drawer.

#include "query/context_query.h"

#include "miravolt_software/api_v4/enums.pb.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;

namespace map {

class InteractiveMap;
class MapDataSource;
class MapViewDataSource;
class MapViewFilterState;
class MapViewPageAppBarBuilder;

class ObjectListMapPage final : public QWidget {
    Q_OBJECT

public:
    ObjectListMapPage(query::ContextQuery query, QString title, std::optional<miravolt_api::ObjectType> objectType,
                      QWidget *parent = nullptr);
    ~ObjectListMapPage() override;

    bool isAssetObjectType() const;
    QString title() const;
    MapDataSource &dataSource() const { return *m_source; }
    InteractiveMap *map() const;
    // None unless the list is of assets.
    QWidget *tasksButton() const { return m_tasks; }
    QWidget *endDrawer() const { return m_drawer; }

private:
    void buildEndDrawer();

    QString m_title;
    std::optional<miravolt_api::ObjectType> m_objectType;
    MapViewDataSource *m_view;
    MapDataSource *m_source;
    std::unique_ptr<MapViewFilterState> m_filterState;
    std::unique_ptr<MapViewPageAppBarBuilder> m_builder;
    QLabel *m_titleLabel;
    QPointer<QWidget> m_tasks;
    QPointer<QWidget> m_drawer;
    QPointer<InteractiveMap> m_map;
};

} // namespace map
