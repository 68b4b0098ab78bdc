/*
 * Holds the rules for editing the list of map layers kept in one record field, where each layer is
 * a view's filter id with zoom limits, order and flags. The binding reads the field, keeps a copy
 * of each layer plus the set of selected ids, and writes the selected layers back as a whole list.
 * The grid and the dialog state work on their own copies, which reach the field through the
 * binding's updateFilter or through storeLayer followed by updateSelection. When the field is
 * changed from elsewhere, fieldNotified rebuilds the binding's state from it.
 */
#include "map/layer_editor/map_view_filter_rules.h"

#include "meta/values/api_version_gate.h"

#include <google/protobuf/util/message_differencer.h>

#include <QRegularExpression>

#include <algorithm>
#include <charconv>

namespace map {

const std::vector<std::string> &viewContexts()
{
    static const std::vector<std::string> contexts{"Assets", "Actions", "Defects", "Requests", "Asset Inspections"};
    return contexts;
}

namespace {

// Zero stands for a limit that was not set and becomes the caller's default; other values are
// forced into the allowed range.
int clampZoom(int value, int absent)
{
    if (value == 0)
        return absent;
    return std::clamp(value, kMinLayerZoom, kMaxLayerZoom);
}

// The layer as the editors write it: Order 0 and SelectedByDefault false cleared.
MapViewFilter normalised(const MapViewFilter &layer)
{
    // MessageDifferencer::Equals tells a field that is present with its default value from one
    // that is absent, so both spellings are brought to the absent one before comparing.
    MapViewFilter copy = layer;
    if (copy.has_order() && copy.order() == 0)
        copy.clear_order();
    if (copy.has_selectedbydefault() && !copy.selectedbydefault())
        copy.clear_selectedbydefault();
    return copy;
}

} // namespace

// An unset pair of zoom limits becomes the full range, so rows and editors have real numbers to
// show. The argument is left as it is.
MapViewFilter prepareLayer(const MapViewFilter &layer)
{
    MapViewFilter copy = layer;
    copy.set_minzoomlevel(clampZoom(layer.minzoomlevel(), kMinLayerZoom));
    copy.set_maxzoomlevel(clampZoom(layer.maxzoomlevel(), kMaxLayerZoom));
    return copy;
}

MapViewFilter newLayer(int filterId)
{
    MapViewFilter layer;
    layer.set_filterid(filterId);
    layer.set_canselectitems(true);
    return layer;
}

std::optional<int> readZoomLevel(const QString &text)
{
    // The whole text has to be the number: std::from_chars skips no leading blanks and takes no
    // "+", and the check on ptr refuses leftovers, so " 5", "+5" and "5a" all give none. A number
    // too large for int is refused through ec.
    const std::string digits = text.toStdString();
    int value = 0;
    const char *end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    if (digits.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    if (value < kMinLayerZoom || value > kMaxLayerZoom)
        return std::nullopt;
    return value;
}

bool sameLayer(const MapViewFilter &a, const MapViewFilter &b)
{
    return google::protobuf::util::MessageDifferencer::Equals(normalised(a), normalised(b));
}

bool sameLayerList(const LayerList *a, const LayerList *b)
{
    // A missing list counts as an empty one. Once the sizes match, the loop dereferences the
    // pointers only when both lists have items. Position matters: the same layers in another
    // sequence are a different list.
    const int sizeA = a ? a->items_size() : 0;
    const int sizeB = b ? b->items_size() : 0;
    if (sizeA != sizeB)
        return false;
    for (int i = 0; i < sizeA; ++i)
        if (!sameLayer(a->items(i), b->items(i)))
            return false;
    return true;
}

// ---- binding

MapViewFilterBinding::MapViewFilterBinding(LayerFieldAccess access, WriteOrder order)
    : m_access(std::move(access)), m_order(order)
{
    // The baseline is kept so that updateSelection can recognise a return to the starting value.
    m_initial = m_access.initial ? m_access.initial() : nullptr;
    createSelectionController();
}

MapViewFilterBinding::~MapViewFilterBinding()
{
    if (m_selection)
        m_selection->dispose();
    for (auto &retired : m_retired)
        retired->dispose();
}

std::vector<MapViewFilter> MapViewFilterBinding::filters() const
{
    // Reads the field each time, so the result can differ from m_layers, which also keeps layers
    // that are no longer selected.
    const LayerListPtr current = m_access.current ? m_access.current() : nullptr;
    if (!current)
        return {};
    return {current->items().begin(), current->items().end()};
}

// The pointer leads into m_layers. Storing a layer with a new id can move the vector's contents,
// and fieldNotified clears it, so use or copy the result before either happens.
const MapViewFilter *MapViewFilterBinding::layerOf(int filterId) const
{
    const auto it = m_index.find(filterId);
    return it == m_index.end() ? nullptr : &m_layers[it->second];
}

void MapViewFilterBinding::storeLayer(const MapViewFilter &layer)
{
    // A known id is overwritten in place and a new one goes to the end, so the positions held in
    // m_index stay valid. Nothing is written to the field here; callers follow up with
    // updateSelection when they want that.
    const auto it = m_index.find(layer.filterid());
    if (it != m_index.end()) {
        m_layers[it->second] = layer;
        return;
    }
    m_index.emplace(layer.filterid(), m_layers.size());
    m_layers.push_back(layer);
}

bool MapViewFilterBinding::isSelected(int filterId) const
{
    return m_selection->isSelected(filterId);
}

void MapViewFilterBinding::createSelectionController()
{
    // Adds the field's layers to m_layers and then selects every stored id, which is why
    // fieldNotified empties m_layers before calling this.
    for (const MapViewFilter &layer : filters())
        storeLayer(layer);
    auto selection = std::make_unique<lists::SelectionController<int>>(true);
    std::vector<int> ids;
    for (const MapViewFilter &layer : m_layers)
        ids.push_back(layer.filterid());
    // Selected before anyone listens: building the selection writes nothing.
    selection->setSelection(std::move(ids));
    // From here on a selection made through the controller writes the field. The counter marks
    // that the listener is on the stack, because the write can lead back into fieldNotified, which
    // replaces this very controller.
    selection->subscribe([this](const lists::SelectionEvent<int> &event) {
        if (event.kind != lists::SelectionEvent<int>::Kind::ItemsSelected)
            return;
        ++m_delivering;
        updateSelection();
        --m_delivering;
    });
    if (m_selection) {
        // A controller whose listener is running goes once that listener has returned.
        if (m_delivering > 0)
            m_retired.push_back(std::move(m_selection));
        else
            m_selection->dispose();
    }
    m_selection = std::move(selection);
}

// `selected` is the state before the change, so passing the current state toggles it: true
// deselects and false selects. Without a value only the layer's settings change.
void MapViewFilterBinding::updateFilter(const MapViewFilter &layer, std::optional<bool> selected)
{
    if (selected) {
        if (*selected)
            m_selection->deselect(layer.filterid());
        else
            m_selection->select(layer.filterid());
    }
    // Changing the selection can already have written the list through the listener, with the
    // earlier copy of the layer. Storing and writing again puts the new settings in the field.
    storeLayer(layer);
    updateSelection();
}

std::vector<MapViewFilter> MapViewFilterBinding::selectedLayers() const
{
    std::vector<MapViewFilter> layers;
    // Deselected layers stay in m_layers and are only left out here, so their settings are still
    // there when the view is selected again.
    for (const MapViewFilter &layer : m_layers)
        if (m_selection->isSelected(layer.filterid()))
            layers.push_back(layer);
    // An unset order reads as 0 and sorts with the zeros; the stable sort leaves layers of equal
    // order as they were stored.
    if (m_order == WriteOrder::ByOrder)
        std::stable_sort(layers.begin(), layers.end(),
                         [](const MapViewFilter &a, const MapViewFilter &b) { return a.order() < b.order(); });
    return layers;
}

void MapViewFilterBinding::updateSelection()
{
    // Retired controllers are destroyed only when no listener is running; otherwise the callback
    // being executed could be destroyed under its own feet.
    if (m_delivering == 0)
        m_retired.clear();
    auto list = std::make_shared<LayerList>();
    for (const MapViewFilter &layer : selectedLayers())
        *list->add_items() = layer;
    // A list that only differs from the stored one in how a 0 or false is written is the
    // stored one: writing it leaves the record without a pending change.
    LayerListPtr written = list;
    // The original pointer is handed back, not merely an equal list.
    if (m_initial && sameLayerList(list.get(), m_initial.get()))
        written = m_initial;
    if (m_access.write)
        m_access.write(written);
    if (onChanged)
        onChanged();
}

// Tells the binding's own pending edit from a change made elsewhere. A field that differs from the
// baseline and has pending changes is taken as an edit, and the state is kept. If it equals the
// baseline, or nothing is pending, everything is rebuilt from the field and true is returned.
bool MapViewFilterBinding::fieldNotified()
{
    const LayerListPtr current = m_access.current ? m_access.current() : nullptr;
    const std::optional<std::size_t> changes = m_access.nChanges ? m_access.nChanges() : std::nullopt;
    // An unknown number of changes counts as pending, so local edits are not dropped for lack of
    // that information.
    const bool pending = !changes || *changes != 0;
    if (!sameLayerList(current.get(), m_initial.get()) && pending)
        return false;
    // Both go together, since m_index holds positions in m_layers.
    m_layers.clear();
    m_index.clear();
    createSelectionController();
    // Later writes are compared with this new baseline.
    m_initial = m_access.initial ? m_access.initial() : nullptr;
    if (onReset)
        onReset();
    if (onChanged)
        onChanged();
    return true;
}

// ---- rows

MapViewFilterDataModel::MapViewFilterDataModel(MapViewFilter layer, Filter view)
    : m_layer(std::move(layer)), m_view(std::move(view))
{
}

void MapViewFilterDataModel::notify()
{
    if (changed)
        changed();
}

void MapViewFilterDataModel::setMinZoomLevel(int value)
{
    // Setting the same value is not a change, so listeners are not called; the cluster and
    // default-selection setters below follow the same rule.
    if (m_layer.minzoomlevel() == value)
        return;
    m_layer.set_minzoomlevel(value);
    notify();
}

void MapViewFilterDataModel::setMaxZoomLevel(int value)
{
    if (m_layer.maxzoomlevel() == value)
        return;
    m_layer.set_maxzoomlevel(value);
    notify();
}

void MapViewFilterDataModel::setClusterUntil(int value)
{
    if (m_layer.clusteruntil() == value)
        return;
    m_layer.set_clusteruntil(value);
    notify();
}

void MapViewFilterDataModel::setSelectedByDefault(bool value)
{
    if (m_layer.selectedbydefault() == value)
        return;
    // False is stored as an absent field, the form that normalised() also produces.
    if (value)
        m_layer.set_selectedbydefault(true);
    else
        m_layer.clear_selectedbydefault();
    notify();
}

void MapViewFilterDataModel::setOrder(int value)
{
    // Order 0 is stored as absent and still reads back as 0. There is no check for an equal value
    // here, so each call notifies; reorderFilters compares beforehand.
    if (value == 0)
        m_layer.clear_order();
    else
        m_layer.set_order(value);
    notify();
}

// ---- grid

MapViewFilterGridRules::MapViewFilterGridRules(MapViewFilterBinding &binding, std::vector<Filter> views)
    : m_binding(binding), m_views(std::move(views))
{
    buildPreparedFilters();
}

const Filter *MapViewFilterGridRules::viewOf(int filterId) const
{
    const auto it = std::find_if(m_views.begin(), m_views.end(),
                                 [&](const Filter &view) { return view.filterid() == filterId; });
    return it == m_views.end() ? nullptr : &*it;
}

void MapViewFilterGridRules::buildPreparedFilters()
{
    m_rows.clear();
    // A row needs both a view in m_views and a selected id, so a selected layer whose view is not
    // in the list gets no row. Rows of equal order keep the sequence of the views.
    for (const Filter &view : m_views) {
        if (!m_binding.isSelected(view.filterid()))
            continue;
        const MapViewFilter *layer = m_binding.layerOf(view.filterid());
        m_rows.emplace_back(prepareLayer(layer ? *layer : newLayer(view.filterid())), view);
    }
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const MapViewFilterDataModel &a, const MapViewFilterDataModel &b) {
        return a.order() < b.order();
    });
}

// Rows come out in the sequence of the ids, not sorted by order, and ids without a view are
// skipped. Settings are read from the binding, so edits on a row that were not committed do not
// carry over.
std::vector<MapViewFilterDataModel> MapViewFilterGridRules::convertFiltersToModels(const std::vector<int> &ids) const
{
    std::vector<MapViewFilterDataModel> rows;
    for (const int id : ids) {
        const Filter *view = viewOf(id);
        if (!view)
            continue;
        const MapViewFilter *layer = m_binding.layerOf(id);
        rows.emplace_back(prepareLayer(layer ? *layer : newLayer(id)), *view);
    }
    return rows;
}

void MapViewFilterGridRules::toggleCurrent(int filterId)
{
    // Choosing the current row again clears the choice. Both this 0 and the -1 set by reset() mean
    // no current row, as currentPosition() ignores ids below 1.
    m_current = m_current == filterId ? 0 : filterId;
}

bool MapViewFilterGridRules::isCurrent(std::size_t row) const
{
    return row < m_rows.size() && m_rows[row].filterID() == m_current;
}

std::optional<std::size_t> MapViewFilterGridRules::currentPosition() const
{
    if (m_current < 1)
        return std::nullopt;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].filterID() == m_current)
            return i;
    return std::nullopt;
}

MoveButtons MapViewFilterGridRules::moveButtons() const
{
    const std::optional<std::size_t> position = currentPosition();
    if (!position)
        return {};
    // The orders are compared, not the positions. With orders 0, 1, 2 the middle row can go both
    // ways; if all rows still have order 0, neither button is on.
    const int order = m_rows[*position].order();
    return {.up = m_rows.front().order() < order, .down = order < m_rows.back().order()};
}

void MapViewFilterGridRules::afterMove(std::size_t moved)
{
    // The id is taken before reorderFilters because that ends in the binding's write and change
    // callbacks; it is set again afterwards so the moved row stays current.
    const int id = m_rows[moved].filterID();
    reorderFilters();
    m_current = id;
}

void MapViewFilterGridRules::moveToTop()
{
    const std::optional<std::size_t> a = currentPosition();
    if (!a || *a == 0)
        return;
    // Rotating moves one row and keeps the others in sequence: A B C D with C current becomes C A
    // B D.
    std::rotate(m_rows.begin(), m_rows.begin() + *a, m_rows.begin() + *a + 1);
    afterMove(0);
}

void MapViewFilterGridRules::moveUp()
{
    const std::optional<std::size_t> a = currentPosition();
    if (!a || *a == 0)
        return;
    std::swap(m_rows[*a], m_rows[*a - 1]);
    afterMove(*a - 1);
}

void MapViewFilterGridRules::moveDown()
{
    const std::optional<std::size_t> a = currentPosition();
    if (!a || *a + 1 >= m_rows.size())
        return;
    std::swap(m_rows[*a], m_rows[*a + 1]);
    afterMove(*a + 1);
}

void MapViewFilterGridRules::moveToBottom()
{
    const std::optional<std::size_t> a = currentPosition();
    if (!a || *a + 1 >= m_rows.size())
        return;
    // The mirror of moveToTop: A B C D with B current becomes A C D B.
    std::rotate(m_rows.begin() + *a, m_rows.begin() + *a + 1, m_rows.end());
    afterMove(m_rows.size() - 1);
}

void MapViewFilterGridRules::reorderFilters()
{
    // Makes each order equal to the row's position, so gaps and ties among the rows disappear: 0,
    // 2, 2 becomes 0, 1, 2. All rows are stored first and the field is written once at the end, so
    // no half-renumbered list gets out.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        MapViewFilterDataModel &row = m_rows[i];
        if (row.order() != static_cast<int>(i))
            row.setOrder(static_cast<int>(i));
        m_binding.storeLayer(row.layer());
    }
    m_binding.updateSelection();
}

void MapViewFilterGridRules::editMinimum(std::size_t row, const QString &text)
{
    const std::optional<int> z = readZoomLevel(text);
    if (!z || row >= m_rows.size())
        return;
    // The maximum is pushed up when needed so that the range does not turn around: 5 to 10 with 12
    // typed becomes 12 to 12. The edit stays in the row until commit() passes it to the binding.
    m_rows[row].setMinZoomLevel(*z);
    m_rows[row].setMaxZoomLevel(std::max(m_rows[row].maxZoomLevel(), *z));
}

void MapViewFilterGridRules::editMaximum(std::size_t row, const QString &text)
{
    const std::optional<int> z = readZoomLevel(text);
    if (!z || row >= m_rows.size())
        return;
    m_rows[row].setMaxZoomLevel(*z);
    // Here the minimum gives way: 5 to 10 with 3 typed becomes 3 to 3.
    m_rows[row].setMinZoomLevel(std::min(m_rows[row].minZoomLevel(), *z));
}

void MapViewFilterGridRules::editClusterUntil(std::size_t row, const QString &text)
{
    // Takes 0 to 99 and does not apply the layer zoom limits that readZoomLevel checks.
    static const QRegularExpression twoDigits(QStringLiteral("^\\d{1,2}$"));
    if (row >= m_rows.size() || !twoDigits.match(text).hasMatch())
        return;
    m_rows[row].setClusterUntil(text.toInt());
}

void MapViewFilterGridRules::toggleSelectedByDefault(std::size_t row)
{
    if (row >= m_rows.size())
        return;
    m_rows[row].setSelectedByDefault(!m_rows[row].selectedByDefault());
    // Unlike the typed fields, the toggle is written at once.
    commit(row);
}

void MapViewFilterGridRules::commit(std::size_t row)
{
    // No selection state is passed, so the layer is stored and written while the selection stays
    // as it is.
    if (row < m_rows.size())
        m_binding.updateFilter(m_rows[row].layer());
}

void MapViewFilterGridRules::removeRow(std::size_t row)
{
    if (row >= m_rows.size())
        return;
    // A copy, because the row it comes from is erased below.
    const MapViewFilter layer = m_rows[row].layer();
    // Passing the present state of a selected layer deselects it. The binding keeps its settings
    // for a later return.
    m_binding.updateFilter(layer, m_binding.isSelected(layer.filterid()));
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(row));
    std::vector<int> ids;
    for (const MapViewFilterDataModel &remaining : m_rows)
        ids.push_back(remaining.filterID());
    // The remaining rows are read afresh from the binding in their present sequence. Their orders
    // are not renumbered: taking the middle of 0, 1, 2 leaves 0 and 2.
    m_rows = convertFiltersToModels(ids);
}

void MapViewFilterGridRules::reset()
{
    buildPreparedFilters();
    m_current = -1;
}

void MapViewFilterGridRules::applyDialogResult(const DialogResult &result)
{
    const auto contains = [](const std::vector<int> &ids, int id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    // Rows that stay keep their grid sequence and the added views follow at the end.
    std::vector<int> ids;
    for (const MapViewFilterDataModel &row : m_rows)
        if (contains(result.selected, row.filterID()) && !contains(result.added, row.filterID()))
            ids.push_back(row.filterID());
    ids.insert(ids.end(), result.added.begin(), result.added.end());

    // One past the highest order in the grid, counting rows about to be removed; 0 for an empty
    // grid. Orders 0 and 4 give 5 to the first changed layer.
    int next = 0;
    for (const MapViewFilterDataModel &row : m_rows)
        next = std::max(next, row.order() + 1);
    std::vector<int> changed = result.added;
    changed.insert(changed.end(), result.removed.begin(), result.removed.end());
    // Each id is toggled from its present state, so added views become selected and removed ones
    // deselected. Removed layers take a number too: with next at 2, one added and one removed
    // layer get 2 and 3. An id without settings in the result is skipped and uses up no number.
    for (const int id : changed) {
        const auto found = result.filters.find(id);
        if (found == result.filters.end())
            continue;
        MapViewFilter layer = found->second;
        if (next == 0)
            layer.clear_order();
        else
            layer.set_order(next);
        ++next;
        m_binding.updateFilter(layer, m_binding.isSelected(id));
    }
    m_rows = convertFiltersToModels(ids);
}

// ---- "User Views" dialog

UserViewsDialogState::UserViewsDialogState(MapViewFilterBinding &binding, std::vector<Filter> views)
    : m_views(std::move(views)), m_starting(binding.selectedIds()), m_working(m_starting)
{
    // The field's present layers replace the binding's copies first, so the dialog starts from
    // what is stored in the record. This writes nothing.
    for (const MapViewFilter &layer : binding.filters())
        binding.storeLayer(layer);
    for (const Filter &view : m_views) {
        const MapViewFilter *layer = binding.layerOf(view.filterid());
        // Every view gets an entry, ticked or not. These are copies, so changes in the dialog stay
        // out of the binding until its result is applied.
        m_layers[view.filterid()] = layer ? *layer : newLayer(view.filterid());
    }
}

bool UserViewsDialogState::isTicked(int filterId) const
{
    return std::find(m_working.begin(), m_working.end(), filterId) != m_working.end();
}

MapViewFilter UserViewsDialogState::layerOf(int filterId) const
{
    const auto it = m_layers.find(filterId);
    return prepareLayer(it == m_layers.end() ? newLayer(filterId) : it->second);
}

void UserViewsDialogState::toggle(int filterId, const MapViewFilter &layer)
{
    // The settings are kept on unticking as well, because applyDialogResult looks up removed ids
    // in the same map. A new tick goes to the end, which decides the sequence of the added views.
    m_layers[filterId] = layer;
    const auto it = std::find(m_working.begin(), m_working.end(), filterId);
    if (it != m_working.end())
        m_working.erase(it);
    else
        m_working.push_back(filterId);
}

MapViewFilterGridRules::DialogResult UserViewsDialogState::result() const
{
    MapViewFilterGridRules::DialogResult result{.selected = m_working, .filters = m_layers};
    const auto contains = [](const std::vector<int> &ids, int id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    // Only the net change counts: starting with 1 and 2 and ending with 2 and 3 gives 3 added and
    // 1 removed. A view unticked and ticked again is in neither list.
    for (const int id : m_working)
        if (!contains(m_starting, id))
            result.added.push_back(id);
    for (const int id : m_starting)
        if (!contains(m_working, id))
            result.removed.push_back(id);
    return result;
}

// ---- list and layer dialog

std::vector<MapViewFilterListRow> listRows(const MapViewFilterBinding &binding, const std::vector<Filter> &views)
{
    std::vector<MapViewFilterListRow> rows;
    // Unlike the grid, the list has a row for every view, with default settings where the binding
    // holds no layer.
    for (const Filter &view : views) {
        const MapViewFilter *layer = binding.layerOf(view.filterid());
        rows.push_back({.view = view,
            .layer = prepareLayer(layer ? *layer : newLayer(view.filterid())),
            .selected = binding.isSelected(view.filterid())});
    }
    return rows;
}

QString zoomSubtitle(const MapViewFilter &layer)
{
    // Shows the limits as they stand, so an unset limit would read as 0 unless the layer went
    // through prepareLayer, as the layers from listRows have.
    return QStringLiteral("visible at zoom %1 to %2").arg(layer.minzoomlevel()).arg(layer.maxzoomlevel());
}

bool rowOpensEditor(bool selected, bool isFromDialog)
{
    return selected && !isFromDialog && meta::apiVersionAtLeast("4.1.9");
}

MapViewFilterEditorRules::MapViewFilterEditorRules(const MapViewFilter &layer) : m_filter(layer) {}

// Returns false and leaves the layer untouched when the text is not an allowed zoom. Otherwise the
// maximum follows upwards: 4 to 8 with 9 typed becomes 9 to 9.
bool MapViewFilterEditorRules::updateMinZoom(const QString &text)
{
    const std::optional<int> z = readZoomLevel(text);
    if (!z)
        return false;
    m_filter.set_minzoomlevel(*z);
    m_filter.set_maxzoomlevel(std::max(m_filter.maxzoomlevel(), *z));
    return true;
}

bool MapViewFilterEditorRules::updateMaxZoom(const QString &text)
{
    const std::optional<int> z = readZoomLevel(text);
    if (!z)
        return false;
    // The minimum is lowered to the new maximum if it lies above it: 4 to 8 with 2 typed becomes 2
    // to 2.
    m_filter.set_minzoomlevel(std::min(m_filter.minzoomlevel(), *z));
    m_filter.set_maxzoomlevel(*z);
    return true;
}

} // namespace map
