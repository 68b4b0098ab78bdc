/*
 * Keeps one graphics item per layer id and brings the canvas's scene in line with a list of
 * layers. setLayers finds or makes the item for an id, moves the layer's data into it, and orders
 * the items by their place in the list. Items whose ids are missing from the list are hidden but
 * stay in the table, so their state is there when the id returns. The table shares ownership of
 * the items with the scene, which is why clear looks at whether the scene is still there.
 */
#include "map/canvas/layers/map_layer_stack.h"

#include "map/canvas/layers/marker_cluster_layer_item.h"
#include "map/canvas/layers/marker_layer_item.h"
#include "map/canvas/layers/polygon_layer_item.h"
#include "map/canvas/layers/polyline_layer_item.h"
#include "map/canvas/map_canvas.h"

#include <QGraphicsScene>
#include <QSet>
#include <QHash>
#include <QPointer>

namespace map {

namespace {

// Depends on the type, so the static_assert below fires only if a variant alternative has no
// branch.
template <class> inline constexpr bool kAlwaysFalse = false;

// The kind of item a description is drawn with: both forms of the cluster options share one.
std::size_t itemKind(const LayerDescription &layer)
{
    // The assert ties this index to the order of the variant. SharedClusterOptions has index 4 but
    // yields 3, so changing between the two forms keeps the item and its groups.
    constexpr std::size_t kClusterOptions = 3;
    static_assert(std::is_same_v<std::variant_alternative_t<kClusterOptions, LayerDescription>, MarkerClusterLayerOptions>);
    return std::holds_alternative<SharedClusterOptions>(layer) ? kClusterOptions : layer.index();
}

} // namespace

struct MapLayerStack::Private {
    struct Entry {
        QGraphicsItem *item = nullptr;
        std::size_t kind = 0;
    };
    explicit Private(MapCanvas &canvas) : canvas(canvas), scene(canvas.scene()) {}
    MapCanvas &canvas;
    // The items go with the scene when the canvas goes first.
    QPointer<QGraphicsScene> scene;
    // Holds the hidden items too, until clear.
    QHash<QString, Entry> items;
};

MapLayerStack::MapLayerStack(MapCanvas &canvas) : d(std::make_unique<Private>(canvas)) {}

MapLayerStack::~MapLayerStack()
{
    clear();
}

void MapLayerStack::clear()
{
    // A scene deletes its items when it ends, so with the scene gone the pointers are dead and may
    // only be forgotten.
    if (d->scene)
        for (const Private::Entry &entry : std::as_const(d->items))
            delete entry.item;
    d->items.clear();
}

QGraphicsItem *MapLayerStack::item(const QString &id) const
{
    const auto found = d->items.find(id);
    return found == d->items.end() ? nullptr : found->item;
}

void MapLayerStack::setLayers(std::vector<StackedLayer> layers)
{
    QSet<QString> given;
    for (std::size_t position = 0; position < layers.size(); ++position) {
        StackedLayer &layer = layers[position];
        given.insert(layer.id);
        // A new id gets an empty entry here. An id given twice in one list updates the same item
        // again and ends at the later position.
        Private::Entry &entry = d->items[layer.id];
        const std::size_t kind = itemKind(layer.layer);
        // An item of another class cannot take the new data, and the static casts below rely on
        // the kind matching.
        if (entry.item && entry.kind != kind) {
            delete entry.item;
            entry.item = nullptr;
        }
        entry.kind = kind;
        std::visit(
            [&](auto &&value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, MarkerLayer>) {
                    if (!entry.item)
                        entry.item = new MarkerLayerItem(d->canvas);
                    static_cast<MarkerLayerItem *>(entry.item)->setLayer(std::move(value));
                } else if constexpr (std::is_same_v<T, PolylineLayer>) {
                    if (!entry.item)
                        entry.item = new PolylineLayerItem(d->canvas);
                    static_cast<PolylineLayerItem *>(entry.item)->setLayer(std::move(value));
                } else if constexpr (std::is_same_v<T, PolygonLayer>) {
                    if (!entry.item)
                        entry.item = new PolygonLayerItem(d->canvas);
                    static_cast<PolygonLayerItem *>(entry.item)->setLayer(std::move(value));
                } else if constexpr (std::is_same_v<T, MarkerClusterLayerOptions> || std::is_same_v<T, SharedClusterOptions>) {
                    if (!entry.item)
                        entry.item = new MarkerClusterLayerItem(d->canvas);
                    static_cast<MarkerClusterLayerItem *>(entry.item)->setOptions(std::move(value));
                } else {
                    static_assert(kAlwaysFalse<T>);
                }
            },
            layer.layer);
        if (!entry.item->scene())
            d->canvas.scene()->addItem(entry.item);
        // The third layer in the list gets kBaseZ + 2 and so lies above the first two.
        entry.item->setZValue(kBaseZ + double(position));
        entry.item->setVisible(true);
    }
    for (auto it = d->items.begin(); it != d->items.end(); ++it)
        if (!given.contains(it.key()))
            it->item->setVisible(false);
}

} // namespace map
