#pragma once

// The one shape of every source of drawable items on a map (the objects of a map view or a
// list, the geometry of the record being edited, the result of an address search), so that
// the map data source can compose them; and the default camera position of a map.

#include "map/geometry/map_position.h"
#include "map/geometry/mapped_item.h"

#include <QCoroTask>
#include <QObject>

#include <optional>
#include <string>
#include <vector>

namespace map {

// Tells its listeners of every change through changed().
class MapGeometryDataSource : public QObject {
    Q_OBJECT
public:
    explicit MapGeometryDataSource(QObject *parent = nullptr);
    ~MapGeometryDataSource() override;

    // What identifies the source among those of one map.
    virtual std::string key() const = 0;
    // The display name; none unless the source has one.
    virtual std::optional<std::string> name() const { return std::nullopt; }
    // The items to draw.
    virtual std::vector<MappedItemPtr> mappedItems() const = 0;
    // Nothing to show.
    virtual bool isEmpty() const = 0;
    // (Re)loads the source; `reload` asks for fresh data.
    virtual QCoro::Task<void> load(bool reload = false) = 0;
    // Lets go of the source's listeners and resources.
    virtual void dispose() = 0;

Q_SIGNALS:
    void changed();
};

// The position of a map that has none yet: centred on the centre of the organisation's
// default extent when it is set, else on the device's last position when one is given, else
// on a fixed point in Adelaide; zoom 16, no bounds.
MapPosition defaultLocation(std::optional<meta::LatLng> location = std::nullopt);

} // namespace map
