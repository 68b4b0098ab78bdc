/*
 * Turns a key (a code id, a hierarchy node or an object key) into text shown in a loadable text
 * field. Each display class gives its display state a table of functions that find, load and word
 * the value; the state reports changes to refresh(), which copies it into a newly made field. A
 * field is put up at construction, but loading starts only at the first show event. Hierarchy
 * displays share one process-wide store, and the fallback store used when none is installed reads
 * and fills the shared header collection.
 */
#include "form/display_fields.h"

#include "form/simple_text_editing_input.h"

#include "api/signin/current_api_client.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/provider.h"
#include "api/view_service_client.h"
#include "record/header_collection.h"
#include "record/header_service.h"
#include "record/offline_data.h"
#include "widgets/display/loadable_text_field.h"

#include "miravolt_software/api_v4/view.pb.h"

#include <QVBoxLayout>

namespace form {

namespace {

// The presence of a timestamp is compared besides its parts, because reading an unset protobuf
// message gives its defaults: a key without a timestamp and a key with an explicit zero one would
// both read 0 seconds and 0 nanos.
bool sameObjectKey(const miravolt_api::ObjectKey &a, const miravolt_api::ObjectKey &b)
{
    return a.objecttype() == b.objecttype() && a.int32value() == b.int32value() &&
           a.stringvalue() == b.stringvalue() && a.has_timestampvalue() == b.has_timestampvalue() &&
           a.timestampvalue().seconds() == b.timestampvalue().seconds() &&
           a.timestampvalue().nanos() == b.timestampvalue().nanos();
}

// Hierarchies keyed by a path text: their nodes are shown by that path.
bool isPathKeyed(const miravolt_api::ObjectKey &node)
{
    switch (node.objecttype()) {
    case miravolt_api::ObjectType_DocumentContainer:
    case miravolt_api::ObjectType_Filter:
    case miravolt_api::ObjectType_User:
    case miravolt_api::ObjectType_Query:
        return true;
    default:
        return false;
    }
}

// Until a store of whole trees is installed, a node is known by its own header: loading it
// asks the server for that header (the header service's collection keeps it), and the node
// is then found in a cached hierarchy or, failing that, among the loaded headers.
class HeaderHierarchyStore final : public HierarchyStore {
public:
    // The root is not used, since a single header is enough here. The node is taken by value so
    // that it lives in the coroutine frame across the waits.
    QCoro::Task<meta::Result<bool>> load(miravolt_api::ObjectKey, miravolt_api::ObjectKey node) override
    {
        // The server gives no header of a folder or another node keyed by a path: those come
        // from the node's look-up in its tree, which the header collection then keeps.
        if (isPathKeyed(node) && !record::offlineModeActive())
            co_return co_await loadPathNode(node);
        // The reload is forced, unlike the first load of an object display, which passes false.
        const meta::FutureValue<record::HeaderCollectionRef> value =
            record::HeaderService(api::currentApiClient()).load(node, {.reload = true});
        const auto state = co_await value.stateWithValue();
        if (state->result() && state->result()->isFailure())
            co_return meta::Result<bool>(state->result()->error());
        // Only success is reported, not the header: the caller reads that afterwards through
        // getNodeByKey.
        co_return meta::Result<bool>::success(true);
    }
    std::optional<miravolt_api::ObjectHeader> getNodeByKey(const miravolt_api::ObjectKey &node) const override
    {
        // A look-up in memory only; a node that was not loaded before gives nullopt and starts no
        // request.
        return record::HeaderService::getHeader(node);
    }
    // Nothing to do: this store keeps no tree of its own whose branch could be reloaded.
    void refresh(const miravolt_api::ObjectKey &, const miravolt_api::ObjectKey &) override {}

private:
    // Puts every header of the answer, the node's children included, into the shared collection,
    // where getNodeByKey looks. Success means that the call worked, not that the node was among
    // the headers.
    static QCoro::Task<meta::Result<bool>> loadPathNode(miravolt_api::ObjectKey node)
    {
        miravolt_api::ListHierarchyNodesQuery query;
        *query.mutable_objectkey() = node;
        query.set_includechildren(true);
        // The lambda may refer to the query because the coroutine frame holds it until the call
        // has been awaited.
        const meta::Result<miravolt_api::FindObjectHeadersResult> answer = co_await api::currentApiClient().call(
            [&query](const api::Api &api) { return api.view().listHierarchyNodes(query); });
        if (answer.isFailure())
            co_return answer.castError<bool>();
        // A successful answer can still carry no value; then nothing is stored and the load counts
        // as done.
        if (answer.value())
            for (const miravolt_api::ObjectHeader &header : answer.value()->headers())
                record::headerCollection().put(header);
        co_return meta::Result<bool>::success(true);
    }
};

// Handed out by reference so that setHierarchyStore can replace the pointer in place. It starts as
// null, which hierarchyStore() reads as "use the fallback".
std::shared_ptr<HierarchyStore> &installedStore()
{
    static std::shared_ptr<HierarchyStore> store;
    return store;
}

// A template because the three display states are different types with the same accessors. The
// result is a snapshot that does not follow the state, so each change needs a new call.
template <typename State>
widgets::LoadableTextFieldState fieldStateOf(const State &state)
{
    widgets::LoadableTextFieldState field;
    field.unset = state.unset();
    field.text = state.text();
    field.loading = state.loading();
    field.notFound = state.notFound();
    field.notFoundTooltip = state.status();
    // The weight is set only when there is a text for it; an empty one leaves the field's weight
    // as it was made, without a value.
    const QString weight = state.weightText();
    if (!weight.isEmpty())
        field.weightValueText = weight;
    field.error = state.error();
    return field;
}

// The callback holds the state weakly, so a field waiting for its deletion does not keep the state
// alive. Once locked, the state stays alive for the whole load, and after it is gone a click does
// nothing.
template <typename State>
std::function<void()> retryOf(const std::shared_ptr<State> &state)
{
    return [weak = std::weak_ptr<State>(state)] {
        if (auto held = weak.lock())
            held->load(true);
    };
}

} // namespace

// Returns shared ownership, so a caller that keeps the pointer keeps its store even if another is
// installed meanwhile. The fallback is made at the first call and reused.
std::shared_ptr<HierarchyStore> hierarchyStore()
{
    static const auto none = std::make_shared<HeaderHierarchyStore>();
    return installedStore() ? installedStore() : none;
}

// Returns the store installed before, or null if the fallback was in use. Passing that result back
// later restores the earlier situation in both cases, since null brings the fallback back.
std::shared_ptr<HierarchyStore> setHierarchyStore(std::shared_ptr<HierarchyStore> store)
{
    std::shared_ptr<HierarchyStore> previous = std::move(installedStore());
    installedStore() = std::move(store);
    return previous;
}

LoadableDisplayFieldState::LoadableDisplayFieldState(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

// Builds a new field for each state instead of updating the old one, so a pointer taken from
// field() is out of date after the next change.
void LoadableDisplayFieldState::showField(widgets::LoadableTextFieldState state, std::function<void()> onRefresh)
{
    auto *next = new widgets::LoadableTextField(std::move(state), std::move(onRefresh), false, this);
    next->setObjectName(QStringLiteral("loadableTextField"));
    if (m_field) {
        // A new field comes where the old one was in the Tab order, not at the window's end.
        placeAfterInFocusChain(m_field, next);
        layout()->replaceWidget(m_field, next);
        // replaceWidget only takes the old field out of the layout; it stays a child of this
        // widget and would still be painted if it were not hidden.
        m_field->hide();
        // The change can come out of the old field's own refresh callback, so the field may still
        // be on the call stack; it is deleted only when the event loop gets to it.
        m_field->deleteLater();
    } else {
        layout()->addWidget(next);
    }
    m_field = next;
}

// Qt sends a show event each time the widget appears again, for instance on return to a tab; the
// flag lets only the first one start the load. The flag is set before firstShown(), so a show
// event raised from within it does not start a second load.
void LoadableDisplayFieldState::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    firstShown();
}

// Codes.

CodeIdDisplay::Functions CodeIdDisplayField::functions(bool isParamField,
                                                       std::function<std::shared_ptr<record::CodeFieldService>()> service)
{
    CodeIdDisplay::Functions f;
    f.getService = std::move(service);
    // Ids start at 1. A missing item or an id of 0 gives no key, the same rule the constructor and
    // setCodeId apply.
    f.keyOfValue = [](const record::CodeListItemPtr &item) -> std::optional<std::int32_t> {
        if (!item || item->codeid() < 1)
            return std::nullopt;
        return item->codeid();
    };
    f.sameKey = [](std::int32_t a, std::int32_t b) { return a == b; };
    // A null item is turned into "no value" here, because textOf and weightTextOf dereference the
    // item without a check.
    f.cachedValue = [](std::int32_t id, record::CodeFieldService &codes) -> std::optional<record::CodeListItemPtr> {
        record::CodeListItemPtr item = codes.getItem(id);
        if (!item)
            return std::nullopt;
        return item;
    };
    f.textOf = [](std::int32_t, const record::CodeListItemPtr &item) { return QString::fromStdString(item->description()); };
    // The weight belongs to Param fields only; an empty text makes fieldStateOf leave it out.
    f.weightTextOf = [isParamField](std::int32_t, const record::CodeListItemPtr &item) {
        if (!isParamField || !item->has_weight())
            return QString();
        return QString::number(item->weight().value());
    };
    f.loader = [](std::int32_t id, record::CodeFieldService &codes, bool retry) {
        return codes.loadItem(id).notCached(retry);
    };
    f.keyText = [](std::int32_t id) { return QString::number(id); };
    return f;
}

CodeIdDisplayField::CodeIdDisplayField(std::int32_t codeId, bool isParamField, QWidget *parent)
    : LoadableDisplayFieldState(parent)
{
    setObjectName(QStringLiteral("CodeIdDisplayField"));
    // The service look-up is kept inside the state, which is shared and may outlive the widget.
    // The guarded pointer turns null with the widget, and the look-up then gives no service.
    QPointer<CodeIdDisplayField> self(this);
    m_state = CodeIdDisplay::create(
        functions(isParamField,
                  [self]() -> std::shared_ptr<record::CodeFieldService> {
                      record::CodeFieldService *service = self ? meta::find<record::CodeFieldService>(self.data()) : nullptr;
                      // Not owned: the provider keeps it.
                      return service ? std::shared_ptr<record::CodeFieldService>(service, [](auto *) {}) : nullptr;
                  }),
        codeId >= 1 ? std::optional<std::int32_t>(codeId) : std::nullopt);
    // The callback holds a bare `this`, which is why the destructor disposes the state.
    m_state->setOnChanged([this] { refresh(); });
    // Puts a first field in place, so field() is not null before the widget is ever shown.
    refresh();
}

CodeIdDisplayField::~CodeIdDisplayField() { m_state->dispose(); }

void CodeIdDisplayField::setCodeId(std::int32_t codeId)
{
    // An id below 1 clears the display: 0 becomes no key, 7 becomes the key 7.
    m_state->setKey(codeId >= 1 ? std::optional<std::int32_t>(codeId) : std::nullopt);
}

// False marks the ordinary first load; the field's retry passes true.
void CodeIdDisplayField::firstShown() { m_state->load(false); }

void CodeIdDisplayField::refresh() { showField(fieldStateOf(*m_state), retryOf(m_state)); }

// Hierarchies.

std::optional<HierarchyKey> HierarchyDisplayField::keyOf(const miravolt_api::ObjectKey &root,
                                                         const miravolt_api::ObjectKey &node, bool showRootObjectName)
{
    if (!meta::isObjectKeyValid(node))
        return std::nullopt;
    // A valid but empty node key is shown only on request; otherwise the display has no key, just
    // as for an invalid node.
    if (meta::isEmptyObjectKey(node) && !showRootObjectName)
        return std::nullopt;
    return HierarchyKey{root, node};
}

QString HierarchyDisplayField::hierarchyHeaderText(const miravolt_api::ObjectKey &node,
                                                   const miravolt_api::ObjectHeader &header)
{
    // For a node keyed by a path the header is not read at all, so its object name never replaces
    // the path.
    return isPathKeyed(node) ? QString::fromStdString(node.stringvalue()) : QString::fromStdString(header.objectname());
}

HierarchyDisplay::Functions HierarchyDisplayField::functions(miravolt_api::ObjectKey root)
{
    HierarchyDisplay::Functions f;
    f.getService = [] { return hierarchyStore(); };
    // A header carries only its own key, so the root is captured to complete the pair.
    f.keyOfValue = [root](const miravolt_api::ObjectHeader &header) -> std::optional<HierarchyKey> {
        const miravolt_api::ObjectKey &key = header.objectkey();
        // Assets are exempt from the check: an asset header gives a key even if that key is empty
        // or invalid.
        if (key.objecttype() != miravolt_api::ObjectType_Asset &&
            (!meta::isObjectKeyValid(key) || meta::isEmptyObjectKey(key)))
            return std::nullopt;
        return HierarchyKey{root, key};
    };
    // The root is left out of the comparison. Within one display it cannot differ, since setNode
    // changes only the node.
    f.sameKey = [](const HierarchyKey &a, const HierarchyKey &b) { return sameObjectKey(a.node, b.node); };
    f.cachedValue = [](const HierarchyKey &key, HierarchyStore &store) { return store.getNodeByKey(key.node); };
    f.textOf = [](const HierarchyKey &key, const miravolt_api::ObjectHeader &header) {
        return hierarchyHeaderText(key.node, header);
    };
    // The load yields a flag instead of a header, so the text comes from cachedValue, which asks
    // the store for the node once it is loaded.
    f.loader = [](const HierarchyKey &key, HierarchyStore &, bool retry) {
        // Copies for the closure below, which can run after the key passed in by reference is
        // gone. The closure also asks for the store anew, so it uses the one installed when it
        // runs.
        const miravolt_api::ObjectKey root = key.root;
        const miravolt_api::ObjectKey node = key.node;
        meta::FutureValue<bool> value(
            "Hierarchy(" + meta::objectKeyString(node) + ")",
            [root, node](std::optional<bool>) { return hierarchyStore()->load(root, node); });
        return value.notCached(retry);
    };
    // A node of a tree keyed by path is known by its path before its header is found; the
    // others by their id.
    f.keyText = [](const HierarchyKey &key) {
        if (isPathKeyed(key.node))
            return QString::fromStdString(key.node.stringvalue());
        return QString::number(key.node.int32value());
    };
    return f;
}

// The root is fixed for the life of the display: one copy sits in the functions, another in m_root
// for the keys that setNode builds.
HierarchyDisplayField::HierarchyDisplayField(miravolt_api::ObjectKey root, miravolt_api::ObjectKey node,
                                             bool showRootObjectName, QWidget *parent)
    : LoadableDisplayFieldState(parent), m_root(root), m_showRootObjectName(showRootObjectName),
      m_state(HierarchyDisplay::create(functions(root), keyOf(root, node, showRootObjectName)))
{
    setObjectName(QStringLiteral("HierarchyDisplayField"));
    m_state->setOnChanged([this] { refresh(); });
    refresh();
}

HierarchyDisplayField::~HierarchyDisplayField() { m_state->dispose(); }

void HierarchyDisplayField::setNode(miravolt_api::ObjectKey node)
{
    m_state->setKey(keyOf(m_root, node, m_showRootObjectName));
}

void HierarchyDisplayField::firstShown() { m_state->load(false); }

void HierarchyDisplayField::refresh() { showField(fieldStateOf(*m_state), retryOf(m_state)); }

// Objects.

std::optional<miravolt_api::ObjectKey> ObjectDisplayField::keyOf(const miravolt_api::ObjectKey &key)
{
    // Stricter than the hierarchy display: an empty key never counts, whatever the caller wants
    // shown.
    if (!meta::isObjectKeyValid(key) || meta::isEmptyObjectKey(key))
        return std::nullopt;
    return key;
}

ObjectDisplay::Functions ObjectDisplayField::functions(std::optional<QString> emptyText)
{
    ObjectDisplay::Functions f;
    // A service is made at each call, so it uses the API client that is current then. Cached
    // headers are found through a static look-up and do not depend on this instance.
    f.getService = [] { return std::make_shared<record::HeaderService>(api::currentApiClient()); };
    f.emptyText = std::move(emptyText);
    f.keyOfValue = [](const miravolt_api::ObjectHeader &header) { return keyOf(header.objectkey()); };
    f.sameKey = sameObjectKey;
    f.cachedValue = [](const miravolt_api::ObjectKey &key, record::HeaderService &) {
        return record::HeaderService::getHeader(key);
    };
    f.textOf = [](const miravolt_api::ObjectKey &, const miravolt_api::ObjectHeader &header) {
        return QString::fromStdString(header.objectname());
    };
    f.loader = [](const miravolt_api::ObjectKey &key, record::HeaderService &headers, bool retry) {
        // Only a retry forces a reload; a first load leaves it to the header service whether a
        // header it has will do.
        return headers.load(key, {.reload = retry});
    };
    f.keyText = [](const miravolt_api::ObjectKey &key) { return QString::fromStdString(meta::objectKeyString(key)); };
    return f;
}

ObjectDisplayField::ObjectDisplayField(miravolt_api::ObjectKey key, std::optional<QString> emptyText, QWidget *parent)
    : LoadableDisplayFieldState(parent), m_state(ObjectDisplay::create(functions(std::move(emptyText)), keyOf(key)))
{
    setObjectName(QStringLiteral("ObjectDisplayField"));
    m_state->setOnChanged([this] { refresh(); });
    refresh();
}

ObjectDisplayField::~ObjectDisplayField() { m_state->dispose(); }

void ObjectDisplayField::setObjectKey(miravolt_api::ObjectKey key) { m_state->setKey(keyOf(key)); }

void ObjectDisplayField::firstShown() { m_state->load(false); }

void ObjectDisplayField::refresh() { showField(fieldStateOf(*m_state), retryOf(m_state)); }

} // namespace form

#include "moc_display_fields.cpp"
