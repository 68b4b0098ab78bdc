/*
 * Shows a hierarchy editor: a column of trees, one per root, above an action bar on the left, and
 * the page of the controller's details key on the right. The controller's updated signal, store
 * changes and focus events all end in rebuild, which remakes the trees or the page only when the
 * roots or the key differ from those last shown. A focus change in a tree goes to the controller's
 * changeFocus, and comes back here as an event of the application's hierarchy focus.
 */
#include "explorers/object_hierarchy_editor_view.h"

#include "explorers/hierarchy_browser.h"
#include "explorers/hierarchy_store.h"
#include "explorers/object_list_editor_view.h"
#include "explorers/object_list_editor_view_provider.h"

#include "lists/filtered_list_controller.h"
#include "lists/multiple_selection_controller.h"
#include "lists/object_selector.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/provider.h"
#include "pages/object_page.h"
#include "record/current_object.h"
#include "record/hierarchy.h"
#include "record/hierarchy_store_key.h"
#include "shell/start_up.h"

#include "miravolt_software/api_v4/user_hierarchy.pb.h"

#include <QLabel>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <utility>

namespace explorers {

using miravolt_api::ObjectHeader;
using miravolt_api::ObjectKey;

namespace {

// The key is taken by value because this runs detached, and the header it came from can be
// replaced while the load is under way.
QCoro::Task<void> loadRoot(ObjectKey root)
{
    co_await hierarchyStore().load(root, root);
}

} // namespace

// Made on the first call and never deleted. All editors that filter share it, so its state carries
// over from one view to the next.
lists::FilteredListController &hierarchyEditorFilter()
{
    static auto *filter = new lists::FilteredListController;
    return *filter;
}

ObjectHierarchyEditorView::ObjectHierarchyEditorView(std::shared_ptr<MultiHierarchyController> controller,
                                                     std::vector<PopupButtonOptions> options, QWidget *parent)
    : QWidget(parent), m_controller(std::move(controller)),
      m_selection(std::make_unique<lists::MultipleSelectionController>()), m_refresh(new RefreshCounter(this))
{
    setObjectName(QStringLiteral("ObjectHierarchyEditorView"));
    meta::provide(this, m_selection.get());
    meta::provide(this, m_refresh);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_pane = new EditorLeftPane(objectHierarchyEditorDrawerWidth(), this);
    // The trees get a container and layout of their own, so rebuildTrees can empty that column
    // without touching the action bar below.
    auto *trees = new QWidget(m_pane);
    m_treeColumn = new QVBoxLayout(trees);
    m_treeColumn->setContentsMargins(0, 0, 0, 0);
    m_pane->column()->addWidget(trees, 1);
    EditorActions entries;
    for (PopupButtonOptions &option : options)
        entries.emplace_back(option.caption, std::move(option.callback));
    m_bar = buildEditorActionBar(this, m_refresh, entries, m_pane, true);
    m_pane->column()->addWidget(m_bar);
    row->addWidget(m_pane);
    m_right = new QVBoxLayout;
    m_right->setContentsMargins(0, 0, 0, 0);
    row->addLayout(m_right, 1);

    MultiHierarchyController *shown = m_controller.get();
    connect(shown, &MultiHierarchyController::updated, this, [this] {
        if (!m_disposed)
            rebuild();
    });
    connect(&hierarchyStore(), &HierarchyStore::changed, this, [this] {
        if (m_disposed)
            return;
        // This wait is not awaited: populateHierarchies emits updated at its end, which brings
        // another rebuild.
        if (!m_controller->currentFocusKey())
            shell::runDetached(m_controller->populateHierarchies());
        // A tree the store dropped (the session's clear, say) is loaded again from its root.
        for (const ObjectHeader &header : m_controller->rootHeaders())
            if (!hierarchyStore().hasHierarchyByKey(record::HierarchyStoreKey::fromObjectKey(header.objectkey())))
                shell::runDetached(loadRoot(header.objectkey()));
        // Runs without waiting for the loads started above, so it shows what the controller and
        // store hold now.
        rebuild();
    });
    connect(&record::currentHierarchyFocus(), &record::CurrentObject::event, this, [this] {
        if (m_disposed)
            return;
        // Each tree is asked for its own key. When the focus moves to a node under root -7, only
        // that tree follows it; the tree of -9 gets none, and rebuild then clears the focus it
        // had. A pointer is null once its browser has been deleted.
        for (const QPointer<HierarchyBrowser> &tree : m_trees)
            if (tree)
                if (const std::optional<ObjectKey> key = m_controller->focusForRoot(tree->state()->options().hierarchyKey))
                    tree->followFocusKey(*key);
        rebuild();
    });
    connect(m_refresh, &RefreshCounter::changed, this, [this] { shell::runDetached(m_controller->refreshAll()); });
    // Without roots this first pass shows the "No hierarchies found" label. The populate call
    // comes after the connections because, for types other than hierarchies, it emits updated
    // without waiting for anything.
    rebuild();
    shell::runDetached(m_controller->populateHierarchies());
}

ObjectHierarchyEditorView::~ObjectHierarchyEditorView()
{
    // The members are destroyed before QObject drops the connections, so a signal sent in between
    // could still reach the handlers; those that test this flag then do nothing.
    m_disposed = true;
}

void ObjectHierarchyEditorView::rebuild()
{
    m_controller->clearFocusOfOtherHierarchies();
    // Whole headers are compared, not just keys, so a renamed root also remakes the trees. On the
    // first pass both lists can be empty and equal; m_treesBuilt makes sure the label is built
    // even then.
    std::vector<std::string> roots;
    for (const ObjectHeader &header : m_controller->rootHeaders())
        roots.push_back(header.SerializeAsString());
    if (roots != m_shownRoots || !m_treesBuilt) {
        m_treesBuilt = true;
        rebuildTrees();
    }
    m_shownRoots = std::move(roots);
    rebuildDetails();
}

void ObjectHierarchyEditorView::rebuildTrees()
{
    // takeAt hands over the layout item but not its widget, so each needs its own deletion. The
    // widget goes by deleteLater because a rebuild can start within a callback of one of these
    // trees.
    while (QLayoutItem *item = m_treeColumn->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // Emptied before building, because buildTree takes the current size as the index of the new
    // tree.
    m_trees.clear();
    const std::vector<ObjectHeader> &headers = m_controller->rootHeaders();
    if (headers.empty()) {
        auto *none = new QLabel(QStringLiteral("No hierarchies found"));
        none->setObjectName(QStringLiteral("noHierarchiesFound"));
        none->setAlignment(Qt::AlignCenter);
        m_treeColumn->addWidget(none, 1);
        return;
    }
    for (const ObjectHeader &header : headers)
        m_treeColumn->addWidget(buildTree(header, nullptr), 1);
}

QWidget *ObjectHierarchyEditorView::buildTree(const ObjectHeader &header, QWidget *parent)
{
    const record::HierarchyStoreKey storeKey = record::HierarchyStoreKey::fromObjectKey(header.objectkey());
    if (!header.objectname().empty()) {
        // A user hierarchy shows its name as the root caption before its nodes load.
        const std::optional<CachedHierarchy> cached = hierarchyStore().getHierarchyByKey(storeKey);
        // A cached tree whose root already has the right name keeps its nodes. If the cache says
        // "Plants" and the header "Sites", an empty hierarchy under "Sites" replaces it and is
        // loaded. Roots of other types have no name and skip this.
        if (!cached || cached->hierarchy.root().objectname() != header.objectname()) {
            hierarchyStore().updateHierarchyByKey(storeKey, record::Hierarchy::empty(header));
            // The named root stands there until its nodes are loaded.
            shell::runDetached(loadRoot(header.objectkey()));
        }
    }
    const bool userHierarchies = m_controller->objectType() == miravolt_api::ObjectType_Hierarchy;
    // User hierarchy trees go without a filter; all others use the shared one.
    lists::FilteredListController *filter = userHierarchies ? nullptr : &hierarchyEditorFilter();
    const ObjectKey empty = m_controller->emptyObjectKey();

    lists::ObjectSelectorOptions selector;
    selector.isSelectorDialog = false;
    selector.objectType = m_controller->objectType();
    selector.selectedItem = empty;
    selector.filteredListController = filter;
    // An empty widget takes the place of the selector's action bar, since the editor has its own
    // below the trees.
    selector.actionBar = new QWidget;
    selector.selectActionIsEnabled = [](const QVariant &item, const QString &) {
        return editorNodeSelectable(item.value<ObjectKey>());
    };
    // Results are ignored: the editor follows the focus through onFocusChanged, not a finished
    // choice.
    selector.onResult = [](lists::SelectorResult) {};
    HierarchyBrowserOptions options{
        .selectedItem = empty,
        .hierarchyKey = header.objectkey(),
        .isWide = true,
        .filteredListController = filter,
        .isPicker = true,
        .setRootFocus = false,
    };
    // The callbacks below are kept by widgets and do not own the controller, so they hold a
    // guarded pointer and do nothing once it is gone.
    QPointer<MultiHierarchyController> controller(m_controller.get());
    QPointer<ObjectHierarchyEditorView> self(this);
    // The slot is reserved now, as the browser is only made when the selector calls buildList; the
    // fixed index lets a later list of the same root take the same slot.
    const std::size_t index = m_trees.size();
    m_trees.emplace_back();
    selector.buildList = [this, index, options, controller](std::function<void(QVariant)> select, QWidget *listParent) {
        // Copied on each call, because the copy is moved into the browser and buildList can run
        // more than once.
        HierarchyBrowserOptions made = options;
        made.onFocusChanged = [controller](const ObjectKey &key) {
            if (controller)
                controller->changeFocus(key);
        };
        made.onSelectionChanged = [select](const ObjectHeader &node) { select(QVariant::fromValue(node.objectkey())); };
        auto *browser = new HierarchyBrowser(std::move(made), listParent);
        // The selector may make its list again: the tree of this root is the newest.
        m_trees[index] = browser;
        return browser;
    };
    auto *tree = new lists::ObjectSelectorContent(std::move(selector), parent);
    // A picker opens with its root closed: the editor opens it once, after its first load,
    // as soon as the tree's list view holds the loaded nodes (the browser may take them after
    // the load has ended, and the root alone stands there before).
    auto opened = std::make_shared<bool>(false);
    // Each connection below gets its own copy of this lambda, but they share the opened flag.
    // Whichever signal first finds loaded entries opens the root, and a root the user closes
    // afterwards stays closed.
    const auto openRoot = [storeKey, opened](const record::HierarchyStoreKey &key) {
        if (*opened || !(key == storeKey) || hierarchyStore().isLoadingHierarchyByKey(key))
            return;
        const std::optional<record::HierarchyListView> view = hierarchyStore().listView(key);
        if (!view || view->hierarchy().entries().empty())
            return;
        *opened = true;
        const ObjectHeader &root = view->hierarchy().root();
        if (!view->hierarchy().isExpanded(root.objectkey()))
            hierarchyStore().setListView(key, view->expand(root));
    };
    // Queued, so the handler runs after the store has finished sending its signal, as it may write
    // to the store itself. With the tree as context, both connections end when the tree is
    // destroyed.
    connect(&hierarchyStore(), &HierarchyStore::hierarchyLoaded, tree, openRoot, Qt::QueuedConnection);
    connect(&hierarchyStore(), &HierarchyStore::listViewChanged, tree, openRoot, Qt::QueuedConnection);
    tree->setObjectName(QStringLiteral("editorTree_") + QString::fromStdString(storeKey.toString()));
    return tree;
}

// An unchanged key keeps the existing page, so a rebuild caused by a store or focus signal does
// not throw away what is being entered. Asking twice for a new object with the same parent also
// keeps the open form.
void ObjectHierarchyEditorView::rebuildDetails()
{
    const std::optional<meta::RecordKey> key = m_controller->detailsKey();
    if (m_detailsBuilt && key == m_shownDetails)
        return;
    m_detailsBuilt = true;
    m_shownDetails = key;
    if (m_details)
        m_details->deleteLater();
    // Reset at once, since with no key the method returns below and the right side stays empty.
    m_details = nullptr;
    if (!key)
        return;
    pages::ObjectPageArguments arguments{.recordKey = *key};
    arguments.reOpenPageOnUpdate = false;
    QPointer<MultiHierarchyController> controller(m_controller.get());
    arguments.onSubmit = [controller](pages::PageRecordController &page) {
        if (!controller)
            return;
        const auto state = page.currentState();
        // A page without a current state still gets a record key, made from its object key alone,
        // so reload can look for the tree to refresh.
        const meta::RecordKey submitted = state ? state->recordKey() : meta::RecordKey(meta::RecordType::Object, page.objectKey());
        shell::runDetached(controller->reload(submitted, page.objectKey()));
    };
    if (m_controller->objectType() == miravolt_api::ObjectType_Hierarchy && meta::isNewItem(key->objectKey())) {
        auto entity = std::make_shared<miravolt_api::UserHierarchyEntity>();
        // Called for its effect: in protobuf, taking the mutable sub-message marks it as present,
        // so the new hierarchy starts with an empty record instead of none.
        entity->mutable_record();
        arguments.initialSource = entity;
    }
    m_details = new pages::ObjectPage(std::move(arguments), this);
    m_details->setObjectName(QStringLiteral("editorObjectPage"));
    m_right->addWidget(m_details);
}

} // namespace explorers

#include "moc_object_hierarchy_editor_view.cpp"
