/*
 * Keeps what one hierarchy browser shows in step with a tree held in a shared HierarchyStore, and
 * turns taps into focus changes, loads and opened objects. start() has to run first: it connects
 * the signals and loads the start key, and rebuild() does nothing before it. Loaded trees pass
 * through applyTree() into the list view, which lives in the store and is shared by browsers of
 * the same tree; rebuild() then derives the rows, hands them to the model and emits changed.
 * Coroutines and load callbacks may outlive the browser, so they test a QPointer before touching
 * members.
 */
#include "explorers/hierarchy_browser_state.h"

#include "explorers/hierarchy_browser_dependencies.h"
#include "explorers/hierarchy_store.h"
#include "explorers/object_list_editor_view_provider.h"
#include "lists/filtered_list_controller.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/async.h"
#include "meta/runtime/provider.h"
#include "meta/settings/settings_store.h"
#include "shell/start_up.h"
#include "widgets/display/clock_animation.h"
#include "widgets/icons/font_style_icon.h"

#include <QEasingCurve>

#include <utility>

namespace explorers {

using miravolt_api::ObjectHeader;
using miravolt_api::ObjectKey;
using miravolt_api::ObjectType;

namespace {

const HierarchyBrowserDependencies &deps()
{
    return HierarchyBrowserDependencies::current();
}

// The text form of a key is what indexes m_taps, m_turns, m_rootsOpened and m_missingAfterLoad, so
// two keys with the same text share one entry.
std::string idOf(const ObjectKey &key)
{
    return meta::objectKeyString(key);
}

// Compares the serialised bytes, so a key with id 5 and a string value differs from one with id 5
// alone.
bool sameKey(const ObjectKey &a, const ObjectKey &b)
{
    return a.SerializeAsString() == b.SerializeAsString();
}

bool expandedIn(const record::HierarchyListView &view, const ObjectHeader &header)
{
    return record::ObjectHeaderExtensions::isExpanded(header, view.hierarchy());
}

double restAngle(bool expanded)
{
    return expanded ? arrowDown : 0.0;
}

} // namespace

// m_storeKey is computed from m_options, as the parameter has been moved from by then; m_options
// must therefore be declared before it. Nothing is connected or loaded until start().
HierarchyBrowserState::HierarchyBrowserState(HierarchyBrowserOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options)),
      m_storeKey(record::HierarchyStoreKey::fromObjectKey(m_options.hierarchyKey)), m_store(&hierarchyStore()),
      m_model(new HierarchyRowModel(this))
{
    setObjectName(QStringLiteral("HierarchyBrowserState"));
}

HierarchyBrowserState::~HierarchyBrowserState() = default;

void HierarchyBrowserState::start()
{
    // A second call would connect the signals twice and start the focus load again.
    if (m_started)
        return;
    m_started = true;
    connect(m_store, &meta::StoreBase::changed, this, &HierarchyBrowserState::onUpdate);
    // Another browser of the same tree moved its focus or expansion.
    connect(m_store, &HierarchyStore::listViewChanged, this, [this](const record::HierarchyStoreKey &key) {
        // The browser's own writes are skipped, since the methods that make them rebuild
        // afterwards themselves.
        if (key == m_storeKey && !m_writingListView)
            rebuild();
    });
    // This browser's own load may have ended while another load of the tree still ran (one
    // begun after the session dropped the trees, say): it found the tree loading and showed
    // nothing. The tree is shown once the last load ends.
    // Looked at once the loads' own awaiters have gone on (the signal comes as the load ends).
    connect(m_store, &HierarchyStore::hierarchyLoaded, this, [this](const record::HierarchyStoreKey &key) {
        if (key != m_storeKey)
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (store().isLoadingHierarchyByKey(m_storeKey))
                    return;
                // A load someone else ran (the editor's load of a named root, say) ends without
                // a change of the store: the tree shown so far (the root alone) takes its nodes.
                if (const std::optional<record::HierarchyListView> shown = listView()) {
                    const std::optional<CachedHierarchy> cached = store().getHierarchyByKey(m_storeKey);
                    if (cached && !shown->hierarchy().isSameObject(cached->hierarchy))
                        applyTree(cached->hierarchy);
                    return;
                }
                reportCachedError();
                const std::optional<CachedHierarchy> cached = store().getHierarchyByKey(m_storeKey);
                if (!cached || !cached->hierarchy.get(startKey()))
                    return;
                // Held now, the key is focused without another load.
                m_missingAfterLoad.erase(idOf(startKey()));
                shell::runDetached(focusStartKey());
            },
            Qt::QueuedConnection);
    });
    connect(&meta::settingsStoreToken.store(), &meta::StoreBase::changed, this, &HierarchyBrowserState::rebuild);
    // QCoro tasks start as they are called, so the load may already run when rebuild() below draws
    // the first rows.
    shell::runDetached(focusStartKey());
    if (m_options.filteredListController)
        connect(m_options.filteredListController, &lists::FilteredListController::changed, this,
                &HierarchyBrowserState::rebuild);
    rebuild();
}

const ObjectKey &HierarchyBrowserState::startKey() const
{
    return meta::isEmptyObjectKey(m_options.selectedItem) ? m_options.hierarchyKey : m_options.selectedItem;
}

QCoro::Task<void> HierarchyBrowserState::focusStartKey()
{
    // setRootFocus is passed for the tree's own key alone. When it is false the tree is still
    // loaded and applied, but the focus stays where it is.
    if (meta::isEmptyObjectKey(m_options.selectedItem))
        return setFocus(m_options.hierarchyKey, true, m_options.setRootFocus);
    return setFocus(m_options.selectedItem, true);
}

void HierarchyBrowserState::setInDialog(bool inDialog)
{
    if (m_inDialog == inDialog)
        return;
    m_inDialog = inDialog;
    // Rows do not hold their insets; wideInsets() reads m_inDialog when asked, so the signal is
    // enough and the rows need no recomputing.
    Q_EMIT changed();
}

// Can be empty, so callers test it. The view is returned by value: a changed one counts only after
// setListView() has written it back.
std::optional<record::HierarchyListView> HierarchyBrowserState::listView() const
{
    return store().listView(m_storeKey);
}

void HierarchyBrowserState::setListView(record::HierarchyListView view)
{
    // The flag stays up just for the store call, so a listViewChanged sent during it is recognised
    // as the browser's own.
    m_writingListView = true;
    store().setListView(m_storeKey, std::move(view));
    m_writingListView = false;
}

bool HierarchyBrowserState::isLoading() const
{
    return store().isLoadingHierarchyByKey(m_storeKey);
}

bool HierarchyBrowserState::rootSelected() const
{
    const std::optional<record::HierarchyListView> view = listView();
    return view && !meta::isRootObjectKey(view->focus().objectkey());
}

// The key is taken by value since it must outlive the suspensions below. Loading comes first, then
// the tree is applied, then the focus moves, because only a node the shown tree holds can be
// focused.
QCoro::Task<void> HierarchyBrowserState::setFocus(ObjectKey key, bool collapseAllBranch, bool setFocus)
{
    QPointer<HierarchyBrowserState> self(this);
    const auto holdsKey = [this, &key] {
        if (!store().hasLoadedHierarchyByKey(m_storeKey))
            return false;
        const std::optional<CachedHierarchy> cached = store().getHierarchyByKey(m_storeKey);
        return cached && cached->hierarchy.get(key) != nullptr;
    };
    bool loaded = holdsKey();
    const std::string id = idOf(key);
    // A node one load did not bring is not asked for again from the focus stream: the
    // browser's own onFocusChanged feeds that stream after every load.
    if (!loaded && !m_missingAfterLoad.contains(id)) {
        // The task starts at this call, before it is awaited, so rebuild() can already show that a
        // load is running.
        QCoro::Task<void> loading = loadNode(key, false, m_options.onFocusChanged);
        rebuild();
        co_await std::move(loading);
        // The browser may be gone after the wait; no member may be touched before this test.
        if (!self)
            co_return;
        // A clear (the drawer's "Accounts and Permissions" drops the user tree as it opens the
        // explorer) dropped the tree while it loaded, and its answer with it: asked once more,
        // else the browser would wait for a load nobody runs.
        if (!store().hasHierarchyByKey(m_storeKey)) {
            QCoro::Task<void> again = loadNode(key, false, m_options.onFocusChanged);
            rebuild();
            co_await std::move(again);
            if (!self)
                co_return;
        }
        // Asked again because the load may have brought the tree but not the node. A missing node
        // is remembered until the set is cleared in onUpdate() or a later load turns out to hold
        // it.
        loaded = holdsKey();
        if (!loaded)
            m_missingAfterLoad.insert(id);
        reportCachedError();
    }
    if (loaded) {
        if (const std::optional<CachedHierarchy> cached = store().getHierarchyByKey(m_storeKey))
            applyTree(cached->hierarchy);
    }
    std::optional<record::HierarchyListView> view = listView();
    // setFocus is the parameter here and hides the method of that name. With false the tree is
    // shown and the focus is left alone.
    if (!view || !setFocus) {
        rebuild();
        co_return;
    }
    // Looked up in the shown tree, not in the cached one: in the attribute set picker the shown
    // tree is cut down to one group and may lack the node.
    const record::HeaderPtr node = view->hierarchy().get(key);
    if (!node) {
        rebuild();
        co_return;
    }
    // The picker's open branches are closed here, roots excepted, and the ancestors of the node
    // are opened again below, so the path to it is what stays open.
    if (m_options.isPicker && collapseAllBranch) {
        std::vector<ObjectKey> open;
        for (const record::HeaderPtr &header : view->treeView())
            if (!meta::isRootObjectKey(header->objectkey()))
                open.push_back(header->objectkey());
        view = record::HierarchyListView(view->hierarchy().collapseListed(open), view->focusPtr());
    }
    view = view->changeFocus(*node);
    if (!view->areAncestorsExpanded(*node))
        view = view->expandAncestors(*node);
    setListView(std::move(*view));
    rebuild();
}

QCoro::Task<void> HierarchyBrowserState::loadNode(const ObjectKey &node, bool purgeExisting,
                                                  std::function<void(const ObjectKey &)> onLoaded)
{
    // The load may end after this browser has gone (its owner with it): nothing is told then.
    auto guarded = [self = QPointer<HierarchyBrowserState>(this), onLoaded = std::move(onLoaded)](const ObjectKey &key) {
        if (self && onLoaded)
            onLoaded(key);
    };
    // objectKey names the tree and nodeKey the node to load in it. Siblings are asked for in the
    // wide layout, where items() lists the tree rather than the focused branch.
    return store().loadHierarchyNode({.objectKey = m_options.hierarchyKey,
                                      .nodeKey = node,
                                      .includeSiblings = m_options.isWide,
                                      .purgeExisting = purgeExisting,
                                      .onLoaded = std::move(guarded),
                                      .includeFiles = m_options.includeFiles,
                                      .includeInactiveItems = m_options.includeInactiveItems});
}

void HierarchyBrowserState::followFocusKey(const ObjectKey &key)
{
    // Runs detached, so the caller does not wait. A key still remembered as missing after an
    // earlier load does not start a new one.
    shell::runDetached(setFocus(key));
}

void HierarchyBrowserState::applyTree(const record::Hierarchy &tree)
{
    if (m_options.hierarchyKey.objecttype() == miravolt_api::ObjectType_AttributeSet && m_options.fieldOwnerType)
        updateHierarchyForAttributeSetSelectorDialog(tree);
    else
        updateListView(tree);
}

void HierarchyBrowserState::updateListView(const record::Hierarchy &tree)
{
    // A tree that is still loading is not taken over; the hierarchyLoaded handler in start() looks
    // again when a load ends.
    if (isLoading())
        return;
    std::optional<record::HierarchyListView> view = listView();
    if (!view) {
        // A view needs a focus. If the store lacks the selected item, a bare header is made with
        // just its key and the tree's key as parent.
        record::HeaderPtr focus = store().getNodeByKey(m_options.selectedItem);
        if (!focus) {
            auto made = std::make_shared<ObjectHeader>();
            *made->mutable_objectkey() = m_options.selectedItem;
            *made->mutable_parentkey() = m_options.hierarchyKey;
            focus = std::move(made);
        }
        view = record::HierarchyListView(tree, std::move(focus));
    } else if (!m_purgePending) {
        view = view->applyExistingExpandedState(tree);
    } else {
        // A purging load that lost the focused node focuses the root.
        if (const record::HeaderPtr focused = tree.get(view->focus().objectkey()))
            view = record::HierarchyListView(tree, focused).expand(*focused);
        else
            view = record::HierarchyListView(tree, tree.rootPtr());
        // Cleared once used, so that the next ordinary update keeps the open nodes again.
        m_purgePending = false;
    }
    // Copied before the view is moved into the store, as view must not be read after that. The
    // filter thus gets the tree as shown.
    const record::Hierarchy shown = view->hierarchy();
    setListView(std::move(*view));
    renewFilterRows(shown);
    rebuild();
}

void HierarchyBrowserState::updateHierarchyForAttributeSetSelectorDialog(const record::Hierarchy &tree)
{
    int group = 0;
    // The field's owner type picks one of four groups, which the tree marks with negative ids: for
    // an asset type group is -1, and the picker shows the tree cut down for that node. An owner
    // type not listed leaves the view unchanged. applyTree() has already checked that the optional
    // holds a value.
    switch (*m_options.fieldOwnerType) {
    case miravolt_api::ObjectType_AssetType:
        group = -1;
        break;
    case miravolt_api::ObjectType_StandardDefect:
        group = -2;
        break;
    case miravolt_api::ObjectType_ActionCategory:
        group = -3;
        break;
    case miravolt_api::ObjectType_StandardInspection:
        group = -4;
        break;
    default:
        return;
    }
    for (const record::HierarchyEntries::Item *item : tree.entries().ordered()) {
        const ObjectKey &key = item->second->header->objectkey();
        if (!key.has_stringvalue() && !key.has_timestampvalue() && key.int32value() == group) {
            updateListView(tree.attributeSetHierarchyForField(*item->second->header));
            return;
        }
    }
    // Without its group the picker has nothing to offer: it shows no rows.
}

void HierarchyBrowserState::onUpdate()
{
    // What the store no longer holds may be asked for again.
    m_missingAfterLoad.clear();
    const std::optional<CachedHierarchy> cached = store().getHierarchyByKey(m_storeKey);
    if (cached && cached->error)
        reportError(cached->error);
    if (cached)
        applyTree(cached->hierarchy);
    // applyTree() can return without drawing, for instance during a load, and there may be no
    // cached tree at all, so the rows are rebuilt here in either case.
    rebuild();
}

void HierarchyBrowserState::reportCachedError()
{
    const std::optional<CachedHierarchy> cached = store().getHierarchyByKey(m_storeKey);
    if (cached && cached->error)
        reportError(cached->error);
}

void HierarchyBrowserState::reportError(const meta::FailurePtr &failure)
{
    // Each failed load is told once, however often the store notifies while it stays cached.
    if (failure == m_shownError)
        return;
    // The pointer is compared, not the text, so a new failure object with the same message is told
    // again. A document location that is not found clears the preferred one and shows no error.
    m_shownError = failure;
    if (isErrDocumentLocationNotFound(*failure))
        deps().clearPreferredDocumentLocation();
    else
        deps().showError(m_context, failure);
}

void HierarchyBrowserState::renewFilterRows(const record::Hierarchy &tree)
{
    // Shared with the model's keys function, so a model still in use goes on reading its own list
    // after a newer one replaces m_filterEntries.
    auto entries = std::make_shared<std::vector<record::HeaderPtr>>();
    entries->reserve(tree.entries().size());
    for (const record::HierarchyEntries::Item *item : tree.entries().ordered())
        entries->push_back(item->second->header);
    m_filterEntries = entries;
    if (!m_options.filteredListController)
        return;
    auto model = std::make_shared<lists::FilteredListModel>();
    // Item numbers are positions in entries. With three entries the fetch returns 0, 1 and 2
    // whatever text is passed; the names to match come from keys below.
    model->fetch = [count = entries->size()](QString) -> QCoro::Task<std::vector<lists::TrigramIndex::ItemNumber>> {
        std::vector<lists::TrigramIndex::ItemNumber> numbers(count);
        for (std::size_t i = 0; i < count; ++i)
            numbers[i] = lists::TrigramIndex::ItemNumber(i);
        co_return numbers;
    };
    model->keys = [entries](lists::TrigramIndex::ItemNumber number) {
        return std::vector<QString>{number < entries->size() ? QString::fromStdString((*entries)[number]->objectname())
                                                             : QString()};
    };
    m_filterModel = model;
    shell::runDetached(fetchFilter(std::move(model)));
}

QCoro::Task<void> HierarchyBrowserState::fetchFilter(std::shared_ptr<lists::FilteredListModel> model)
{
    QPointer<lists::FilteredListController> controller = m_options.filteredListController;
    if (!controller)
        co_return;
    if (controller->model() != model)
        controller->setModel(std::move(model));
    co_await controller->fetch();
}

std::vector<HierarchyListItemData> HierarchyBrowserState::items() const
{
    const std::optional<record::HierarchyListView> view = listView();
    if (!view)
        return {};
    const std::vector<record::HeaderPtr> &headers = m_options.isWide ? view->treeView() : view->branchViewForFocus();
    const ObjectKey &focus = view->focus().objectkey();
    // Rows before the focused one are its ancestors; none when the root has the focus.
    bool before = !meta::isRootObjectKey(focus);
    std::vector<HierarchyListItemData> out;
    out.reserve(headers.size());
    for (const record::HeaderPtr &header : headers) {
        // The flag drops on the focused row itself: with root, plant and pump listed and pump
        // focused, before is true, true, false. The test stands ahead of the hiding check so that
        // a hidden focused row still ends the run.
        if (before && sameKey(header->objectkey(), focus))
            before = false;
        if (record::ObjectHeaderExtensions::shouldHideItem(*header))
            continue;
        out.push_back({before, header, record::ObjectHeaderExtensions::calculateDepth(*header, view->hierarchy())});
    }
    return out;
}

const std::vector<HierarchyBrowserRow> &HierarchyBrowserState::rows() const
{
    return m_model->rows();
}

bool HierarchyBrowserState::showsEmptyTreeText() const
{
    const std::optional<record::HierarchyListView> view = listView();
    return view && view->hierarchy().entries().empty();
}

// Works in three steps: pick the items, either filter matches or the tree's own; mark each one as
// selected, hovered, expanded or hidden; then close the list with a spacer, or with one status row
// if it is empty.
std::vector<HierarchyBrowserRow> HierarchyBrowserState::computeRows()
{
    const std::optional<record::HierarchyListView> view = listView();
    std::vector<HierarchyListItemData> shown;
    lists::FilteredListController *filter = m_options.filteredListController;
    if (filter && !filter->filterToken().isEmpty()) {
        // The matches of the whole loaded tree, flat, collapsed ones too, unnamed ones not.
        const std::vector<lists::TrigramIndex::ItemNumber> &numbers = filter->filtered();
        // The numbers come from the controller and may belong to an older, longer list, hence the
        // bounds test. Matches carry depth 0, so they are not indented by level.
        if (m_filterEntries)
            for (const lists::TrigramIndex::ItemNumber number : numbers)
                if (number < m_filterEntries->size() && !(*m_filterEntries)[number]->objectname().empty())
                    shown.push_back({true, (*m_filterEntries)[number], 0});
    } else {
        shown = items();
    }
    const std::optional<std::string> organisation = deps().organisationName();
    std::vector<HierarchyBrowserRow> rows;
    rows.reserve(shown.size() + 1);
    for (HierarchyListItemData &item : shown) {
        HierarchyBrowserRow row;
        row.item = std::move(item);
        const ObjectHeader &header = *row.item.header;
        row.selected = view && sameKey(header.objectkey(), view->focus().objectkey());
        row.hovered = m_hoveredKey && sameKey(*m_hoveredKey, header.objectkey());
        row.expanded = view && expandedIn(*view, header);
        // Hidden rows stay in the list with a kind of their own; expandHiddenOrganisationRoots()
        // relies on finding them there.
        if (m_options.shouldHideSelectedNode && sameKey(header.objectkey(), m_options.selectedItem))
            row.kind = HierarchyBrowserRow::Kind::Hidden;
        else if (m_options.shouldHideDeletedNode && isDeletedNode(header))
            row.kind = HierarchyBrowserRow::Kind::Hidden;
        else if (hidesOrganisationRoot(header, organisation, m_options.shouldShowOrganizationRoot))
            row.kind = m_options.isWide ? HierarchyBrowserRow::Kind::Hidden : HierarchyBrowserRow::Kind::GoBack;
        rows.push_back(std::move(row));
    }
    if (rows.empty()) {
        HierarchyBrowserRow status;
        status.kind = isLoading() ? HierarchyBrowserRow::Kind::Loading : HierarchyBrowserRow::Kind::NoChildren;
        rows.push_back(std::move(status));
    } else {
        HierarchyBrowserRow spacer;
        spacer.kind = HierarchyBrowserRow::Kind::Spacer;
        rows.push_back(std::move(spacer));
    }
    return rows;
}

void HierarchyBrowserState::rebuild()
{
    if (!m_started)
        return;
    // The model is filled first, since expandHiddenOrganisationRoots() reads the rows from it;
    // changed comes last so that listeners see the new rows.
    m_model->setRows(computeRows());
    expandHiddenOrganisationRoots();
    Q_EMIT changed();
}

void HierarchyBrowserState::expandHiddenOrganisationRoots()
{
    if (!m_options.isWide)
        return;
    const std::optional<std::string> organisation = deps().organisationName();
    for (const HierarchyBrowserRow &row : m_model->rows()) {
        // Rows are hidden for other reasons as well, so the organisation test is repeated here.
        if (row.kind != HierarchyBrowserRow::Kind::Hidden || !row.item.header ||
            !hidesOrganisationRoot(*row.item.header, organisation, m_options.shouldShowOrganizationRoot))
            continue;
        const std::string id = idOf(row.item.key());
        // Marked before the load is scheduled. loadBranch() calls rebuild(), which comes back
        // here, and without the mark the same root would be scheduled again and again.
        if (!m_rootsOpened.insert(id).second)
            continue;
        // Once, after the frame: a collapsed root opens and loads its children; an open one
        // only loads.
        meta::afterFrame(this, [this, item = row.item] {
            const std::optional<record::HierarchyListView> view = listView();
            if (!view)
                return;
            loadBranch(item, false, !expandedIn(*view, *item.header));
        });
    }
}

// The order matters: the toggle and m_purgePending come before the load starts, because
// updateListView() depends on both when the new tree arrives.
void HierarchyBrowserState::loadBranch(const HierarchyListItemData &item, bool purgeExisting, bool toggleExpansion)
{
    if (!listView())
        return;
    if (toggleExpansion)
        this->toggleExpansion(item);
    m_purgePending = purgeExisting;
    rebuild();
    const std::optional<record::HierarchyListView> view = listView();
    // A complete tree has nothing left to load, so opening a node ends here.
    if (!view || view->hierarchy().complete())
        return;
    QPointer<HierarchyBrowserState> self(this);
    shell::runDetached(loadNode(item.key(), purgeExisting, [self](const ObjectKey &key) {
        if (!self)
            return;
        if (self->m_options.onFocusChanged)
            self->m_options.onFocusChanged(key);
        if (const std::optional<CachedHierarchy> cached = self->store().getHierarchyByKey(self->m_storeKey))
            self->applyTree(cached->hierarchy);
        self->reportCachedError();
        self->rebuild();
    }));
    rebuild();
}

void HierarchyBrowserState::toggleExpansion(const HierarchyListItemData &item)
{
    std::optional<record::HierarchyListView> view = listView();
    if (!view)
        return;
    const ObjectHeader &header = *item.header;
    setListView(expandedIn(*view, header) ? view->collapse(header, m_options.collapseChildren) : view->expand(header));
    rebuild();
}

void HierarchyBrowserState::changeFocus(const HierarchyListItemData &item)
{
    // The view is written before the callbacks run, so that they find the new focus in place. They
    // run even when there is no view.
    if (const std::optional<record::HierarchyListView> view = listView()) {
        setListView(view->changeFocus(*item.header));
        rebuild();
    }
    if (m_options.onFocusChanged)
        m_options.onFocusChanged(item.key());
    if (m_options.onSelectionChanged)
        m_options.onSelectionChanged(*item.header);
}

QCoro::Task<void> HierarchyBrowserState::refresh()
{
    const std::optional<record::HierarchyListView> view = listView();
    const ObjectKey focus = view ? view->focus().objectkey() : m_options.hierarchyKey;
    QPointer<HierarchyBrowserState> self(this);
    QCoro::Task<void> loading = loadNode(focus, false, m_options.onFocusChanged);
    rebuild();
    co_await std::move(loading);
    if (!self)
        co_return;
    reportCachedError();
    rebuild();
}

void HierarchyBrowserState::tap(const HierarchyListItemData &item)
{
    // The focus follows the first tap at once; just the opening waits to see whether a second tap
    // comes.
    changeFocus(item);
    const std::string id = idOf(item.key());
    TapState &state = m_taps[id];
    ++state.count;
    if (state.count == 1) {
        // The first tap takes the count from 0 to 1 and starts the timer. If nothing follows
        // within doubleTapWindow, the count returns to 0 and singleTap() runs. A second tap makes
        // it 2, cancels the timer and toggles the node instead. The item is captured by value, so
        // the rows may be rebuilt meanwhile.
        state.timer = meta::runAfter(doubleTapWindow, this, [this, id, item] {
            TapState &current = m_taps[id];
            if (current.count != 1)
                return;
            current.count = 0;
            singleTap(item);
        });
        return;
    }
    // A second tap within the window toggles the node and opens nothing.
    if (state.timer)
        state.timer->cancel();
    // Back to 0, so a third quick tap counts as a new first one.
    state.count = 0;
    changeFocus(item);
    loadBranch(item, false, true);
}

void HierarchyBrowserState::longPress(const HierarchyListItemData &item)
{
    changeFocus(item);
    loadBranch(item, false, false);
}

void HierarchyBrowserState::narrowTap(const HierarchyListItemData &item)
{
    changeFocus(item);
    // The narrow layout lists the branch of the focused node, so moving the focus is what opens
    // it, without a toggle; the load fetches what is missing.
    loadBranch(item, false, false);
}

void HierarchyBrowserState::tapExpander(const HierarchyListItemData &item)
{
    changeFocus(item);
    const std::optional<record::HierarchyListView> before = listView();
    const bool wasExpanded = before && expandedIn(*before, *item.header);
    // A turn under way continues from its current angle: an arrow tapped again at 0.8 on its way
    // to 1.57 goes back to 0 from 0.8, without a jump. expanderTurning() has found the entry, so
    // the lookup inserts nothing.
    const double from = expanderTurning(item.key()) ? m_turns[idOf(item.key())]->value() : restAngle(wasExpanded);
    loadBranch(item, false, true);
    const std::optional<record::HierarchyListView> after = listView();
    // The end angle is read from the view after the toggle rather than assumed, so the arrow comes
    // to rest matching the node's state.
    turnArrow(item.key(), from, restAngle(after && expandedIn(*after, *item.header)));
}

int HierarchyBrowserState::tapCount(const ObjectKey &key) const
{
    const auto found = m_taps.find(idOf(key));
    return found == m_taps.end() ? 0 : found->second.count;
}

void HierarchyBrowserState::turnArrow(const ObjectKey &key, double from, double to)
{
    const std::string id = idOf(key);
    // A reference to the map's slot, so the assignment below stores the new animation. A node
    // turned again before its animation has finished reuses it along with its connections.
    widgets::ClockAnimation *&turn = m_turns[id];
    if (!turn) {
        turn = new widgets::ClockAnimation(this);
        connect(turn, &widgets::ClockAnimation::valueChanged, this, [this, key] {
            m_model->touch(m_model->indexOf(key));
        });
        connect(turn, &widgets::ClockAnimation::finished, this, [this, id] {
            const auto found = m_turns.find(id);
            if (found == m_turns.end())
                return;
            // Deleted later, not at once, because this runs inside the animation's own signal.
            found->second->deleteLater();
            m_turns.erase(found);
        });
    }
    turn->jumpTo(from);
    turn->animateTo(to, arrowTurnTime, QEasingCurve(QEasingCurve::Linear));
}

bool HierarchyBrowserState::expanderTurning(const ObjectKey &key) const
{
    const auto found = m_turns.find(idOf(key));
    return found != m_turns.end() && found->second->running();
}

void HierarchyBrowserState::singleTap(const HierarchyListItemData &item)
{
    // This runs after the double tap window, when the row may be gone; a row no longer in the
    // model counts as unmounted.
    const bool mounted = m_model->indexOf(item.key()) >= 0;
    const SingleTapPlan plan = singleTapPlan(*item.header, !m_options.isPicker, mounted, deps().offlineModeActive());
    if (plan.kind == SingleTapPlan::Kind::Nothing)
        return;
    shell::runDetached(runSingleTap(item, plan));
}

QCoro::Task<void> HierarchyBrowserState::runSingleTap(HierarchyListItemData item, SingleTapPlan plan)
{
    QPointer<HierarchyBrowserState> self(this);
    const ObjectHeader header = *item.header;
    const ObjectKey &key = header.objectkey();
    switch (plan.kind) {
    case SingleTapPlan::Kind::Nothing:
        break;
    case SingleTapPlan::Kind::EditorRecordKey:
        // After the frame: never while the rows are being drawn.
        meta::afterFrame(this, [this, editorKey = plan.editorKey] {
            if (ObjectListEditorViewProvider *provider = editorProvider())
                provider->setCurrentHierarchicalViewRecordKey(editorKey);
        });
        break;
    case SingleTapPlan::Kind::OpenStashed: {
        const std::optional<StashedObject> stashed = co_await deps().stashedObject(key);
        if (!self || !stashed)
            co_return;
        // The stash entry's own title and record key are used, not the node's; an entry without a
        // title shows its key as text.
        const QString title = QString::fromStdString(
            stashed->title.value_or(meta::objectKeyString(stashed->recordKey.objectKey())));
        deps().showObject(m_context, title, stashed->recordKey, std::nullopt);
        break;
    }
    case SingleTapPlan::Kind::ShowView:
        // A map view takes the id alone, while a list gets a query with that filter id and without
        // the default criteria, under the node's name.
        if (plan.mapView) {
            deps().showMapView(m_context, int(plan.filterId));
        } else {
            query::ContextQuery query(query::ContextQuery::Parts{.filterID = std::int32_t(plan.filterId),
                                                                 .withoutDefaultCriteria = true});
            deps().showList(m_context, QString::fromStdString(header.objectname()), std::move(query),
                            shell::ListRouteOptions{.filterContext = header.context(), .filterMode = true});
        }
        break;
    case SingleTapPlan::Kind::ShowQueryFilter:
        deps().showFilterBuilderPage(
            m_context, QString(),
            shell::FilterBuilderRouteOptions{
                .filterId = int(plan.filterId),
                .objectKey = meta::objectKeyFor(miravolt_api::ObjectType_Filter, {.id = std::int32_t(plan.filterId)}),
                .filterType = miravolt_api::QueryBuilderFilter});
        break;
    case SingleTapPlan::Kind::OpenIfDownloaded: {
        const bool available = co_await deps().isAvailableInLocalDB(key);
        if (!self)
            co_return;
        if (!available) {
            deps().showInformation(QString::fromLatin1(notDownloadedText));
            co_return;
        }
        openObject(header);
        break;
    }
    case SingleTapPlan::Kind::OpenObject:
        openObject(header);
        break;
    }
}

void HierarchyBrowserState::openObject(const ObjectHeader &header)
{
    // A header whose icon data describes no icon passes none at all, rather than an empty spec.
    const widgets::IconSpec icon = widgets::parseIconData(QString::fromStdString(header.icondata()), 18);
    deps().showObject(m_context, QString::fromStdString(header.objectname()),
                      meta::RecordKey(meta::RecordType::Object, header.objectkey(), std::nullopt, std::nullopt, ""),
                      icon.kind == widgets::IconSpec::Kind::None ? std::nullopt : std::optional(icon));
}

ObjectListEditorViewProvider *HierarchyBrowserState::editorProvider() const
{
    return m_context ? meta::find<ObjectListEditorViewProvider>(m_context) : nullptr;
}

void HierarchyBrowserState::setHoveredItemKey(const std::optional<ObjectKey> &key)
{
    const bool same = (!key && !m_hoveredKey) || (key && m_hoveredKey && sameKey(*key, *m_hoveredKey));
    if (same)
        return;
    // Stored before the rows are touched, and read by computeRows() too, so a later rebuild gives
    // the same hover marks.
    const std::optional<ObjectKey> previous = std::exchange(m_hoveredKey, key);
    // Only the rows the pointer left and entered change.
    for (const std::optional<ObjectKey> &touched : {previous, key}) {
        if (!touched)
            continue;
        const int row = m_model->indexOf(*touched);
        if (row < 0)
            continue;
        HierarchyBrowserRow changedRow = m_model->row(row);
        // Moving from one row to another gives false for the old and true for the new. When the
        // pointer leaves, key is empty and the old row gets false.
        changedRow.hovered = key && sameKey(*key, *touched);
        m_model->replaceRow(row, std::move(changedRow));
    }
}

void HierarchyBrowserState::setHoveredArrow(const std::optional<ObjectKey> &key)
{
    const bool same = (!key && !m_hoveredArrow) || (key && m_hoveredArrow && sameKey(*key, *m_hoveredArrow));
    if (same)
        return;
    const std::optional<ObjectKey> previous = std::exchange(m_hoveredArrow, key);
    for (const std::optional<ObjectKey> &touched : {previous, key}) {
        if (!touched)
            continue;
        // The arrow's hover is not part of a row's data; arrowHovered() works it out when asked,
        // so touching the two rows is enough.
        m_model->touch(m_model->indexOf(*touched));
    }
}

bool HierarchyBrowserState::arrowHovered(const HierarchyBrowserRow &row) const
{
    return m_hoveredArrow && row.item.header && sameKey(*m_hoveredArrow, row.item.key());
}

ExpanderLook::Kind HierarchyBrowserState::expanderKindOf(const HierarchyBrowserRow &row) const
{
    const std::optional<record::HierarchyListView> view = listView();
    if (!view || !row.item.header)
        return ExpanderLook::Kind::Blank;
    return expanderKind(*row.item.header, *view, deps().apiAtLeast("4.3.1"));
}

double HierarchyBrowserState::expanderAngle(const HierarchyBrowserRow &row) const
{
    if (expanderKindOf(row) == ExpanderLook::Kind::StillArrow)
        return 0;
    const auto found = m_turns.find(idOf(row.item.key()));
    // A running turn wins over row.expanded, which already has its final value while the arrow is
    // still moving.
    if (found != m_turns.end() && found->second->running())
        return found->second->value();
    return restAngle(row.expanded);
}

QMargins HierarchyBrowserState::wideInsets(const HierarchyBrowserRow &row) const
{
    return wideRowInsets(row.item.key().objecttype(), row.item.depth, deps().workstation(), m_inDialog,
                         m_options.shouldShowOrganizationRoot);
}

QMargins HierarchyBrowserState::narrowInsets() const
{
    return narrowRowInsets(deps().workstation());
}

QString HierarchyBrowserState::tooltip(const HierarchyBrowserRow &row) const
{
    // Narrow rows have no tooltip, nor do hidden, go-back, status and spacer rows.
    if (row.kind != HierarchyBrowserRow::Kind::Node || !row.item.header || !m_options.isWide)
        return {};
    return treeItemTooltip(*row.item.header);
}

} // namespace explorers

#include "moc_hierarchy_browser_state.cpp"
