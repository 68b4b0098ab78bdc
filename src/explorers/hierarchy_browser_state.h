#pragma once

// The state behind a hierarchy browser: one tree of the hierarchy store shown as rows, loaded
// one branch at a time as the user moves through it. Every rule of the browser lives here,
// without a widget: opening on a node (load, collapse, expand its ancestors), the rows of the
// wide tree view or the narrow branch view and of the client-side filter, store notifications
// and load failures, what a tap, a double tap, a long press or a tap on the expand arrow does,
// hover, and the turn of the arrow. The widget (HierarchyBrowser) only draws the rows of
// `model()` and hands the pointer's gestures back.
//
// Focus and expansion are not kept here but in the store's list view of the tree, so every
// browser of one tree shares them and a browser opened again finds them.

#include "explorers/hierarchy_row_model.h"
#include "explorers/hierarchy_browser_rules.h"
#include "meta/results/failure.h"
#include "meta/runtime/clock.h"
#include "record/hierarchy_list_view.h"
#include "record/hierarchy_store_key.h"

#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace lists {
class FilteredListController;
struct FilteredListModel;
} // namespace lists

namespace widgets {
class ClockAnimation;
}

namespace explorers {

class HierarchyStore;
class ObjectListEditorViewProvider;

struct HierarchyBrowserOptions {
    // The key of a node focused by a tap, and of the node after every branch load the browser
    // started.
    std::function<void(const miravolt_api::ObjectKey &)> onFocusChanged;
    // The key selected when the browser opens: focused first, hidden with shouldHideSelectedNode.
    miravolt_api::ObjectKey selectedItem;
    // The header of a node focused by a tap.
    std::function<void(const miravolt_api::ObjectHeader &)> onSelectionChanged;
    // Names the tree: the root key of its type, or a code-list hierarchy key.
    miravolt_api::ObjectKey hierarchyKey;
    // Workstation layout: the tree view with wide rows, siblings asked for with every branch.
    bool isWide = false;
    // The rows' icons follow the node key's type alone, never the header's context (the
    // asset explorer's rows).
    bool iconIgnoresContext = false;
    // Collapsing a node collapses its direct children too.
    bool collapseChildren = false;
    // The type of the record that owns the field an attribute-set picker picks for.
    std::optional<miravolt_api::ObjectType> fieldOwnerType;
    // The picker's client-side filter; not owned.
    lists::FilteredListController *filteredListController = nullptr;
    bool includeFiles = false;
    bool includeInactiveItems = false;
    // Opening collapses every branch but the path to the focused node; a tap only selects.
    bool isPicker = false;
    // Opening without a selected key focuses the root.
    bool setRootFocus = true;
    bool shouldHideDeletedNode = false;
    bool shouldHideSelectedNode = false;
    bool shouldShowOrganizationRoot = false;
    // Wide rows carry a check box after the expander, ticked when `isTicked` answers true; a
    // click on it hands the row's node and the new state to `onTickChanged` (nothing else).
    std::function<bool(const miravolt_api::ObjectKey &)> isTicked;
    std::function<void(const HierarchyListItemData &item, bool ticked)> onTickChanged;
};

class HierarchyBrowserState final : public QObject {
    Q_OBJECT

public:
    // Taps closer together make a double tap.
    static constexpr meta::Duration doubleTapWindow{200};
    static constexpr meta::Duration longPressDelay{500};
    static constexpr meta::Duration arrowTurnTime{300};

    // Works on the hierarchy store in force now.
    explicit HierarchyBrowserState(HierarchyBrowserOptions options, QObject *parent = nullptr);
    ~HierarchyBrowserState() override;

    // Follows the store, the settings and the filter, and focuses the selected key (or the
    // root). Called once, after the owner has connected to `changed`.
    void start();

    const HierarchyBrowserOptions &options() const { return m_options; }
    const record::HierarchyStoreKey &storeKey() const { return m_storeKey; }
    HierarchyRowModel *model() const { return m_model; }

    // Where taps open pages and the object list editor's provider is found; errors show there.
    void setContext(QObject *context) { m_context = context; }
    QObject *context() const { return m_context; }
    // Rows indent differently inside a dialog.
    void setInDialog(bool inDialog);
    bool inDialog() const { return m_inDialog; }

    // The store's list view of this tree, if any.
    std::optional<record::HierarchyListView> listView() const;
    // The cached tree of this browser is loading.
    bool isLoading() const;
    // A node other than a root has the focus.
    bool rootSelected() const;

    // Focuses `key`, loading its branch first when the tree lacks it; with collapseAllBranch
    // a picker collapses everything but the path to it. A node still missing after its load
    // is neither focused nor shown (and not asked for again until the store changes).
    QCoro::Task<void> setFocus(miravolt_api::ObjectKey key, bool collapseAllBranch = false, bool setFocus = true);
    // A key of the focus stream: setFocus of it.
    void followFocusKey(const miravolt_api::ObjectKey &key);
    // A tree from the store becomes the list view (keeping the expansion the user left).
    void updateListView(const record::Hierarchy &tree);
    // Toggles the node when asked, then (unless the tree is complete) loads its branch.
    void loadBranch(const HierarchyListItemData &item, bool purgeExisting = false, bool toggleExpansion = false);
    void toggleExpansion(const HierarchyListItemData &item);
    // A tap: the node gets the focus; onFocusChanged and onSelectionChanged are told.
    void changeFocus(const HierarchyListItemData &item);
    // Loads the focused node's branch again.
    QCoro::Task<void> refresh();

    // The nodes of the tree view (wide) or the branch view (narrow), removed organisation
    // units left out.
    std::vector<HierarchyListItemData> items() const;
    // What the list shows now (as the model holds it).
    const std::vector<HierarchyBrowserRow> &rows() const;
    // The grey text over an empty tree.
    bool showsEmptyTreeText() const;

    // Gestures on rows. A wide row's tap focuses it and, unless a second tap follows within
    // 200 ms (which toggles the node), runs its single-tap action.
    void tap(const HierarchyListItemData &item);
    void longPress(const HierarchyListItemData &item);
    // The expand arrow: focus, toggle and load, and the arrow turns.
    void tapExpander(const HierarchyListItemData &item);
    // A tap or long press on a narrow row.
    void narrowTap(const HierarchyListItemData &item);
    int tapCount(const miravolt_api::ObjectKey &key) const;

    void setHoveredItemKey(const std::optional<miravolt_api::ObjectKey> &key);
    const std::optional<miravolt_api::ObjectKey> &hoveredItemKey() const { return m_hoveredKey; }
    // The pointer is over this row's arrow.
    void setHoveredArrow(const std::optional<miravolt_api::ObjectKey> &key);
    bool arrowHovered(const HierarchyBrowserRow &row) const;

    ExpanderLook::Kind expanderKindOf(const HierarchyBrowserRow &row) const;
    // The arrow's angle now: turning after a tap on it, else at rest (0 collapsed, π/2 open).
    double expanderAngle(const HierarchyBrowserRow &row) const;
    bool expanderTurning(const miravolt_api::ObjectKey &key) const;
    QMargins wideInsets(const HierarchyBrowserRow &row) const;
    QMargins narrowInsets() const;
    QString tooltip(const HierarchyBrowserRow &row) const;

Q_SIGNALS:
    // The rows or their look changed (the widget repaints).
    void changed();

private:
    HierarchyStore &store() const { return *m_store; }
    void setListView(record::HierarchyListView view);
    // The node focused at the start: the selected item, else the tree's root.
    const miravolt_api::ObjectKey &startKey() const;
    QCoro::Task<void> focusStartKey();
    // The branch of `node` from the store, as this browser asks for it.
    QCoro::Task<void> loadNode(const miravolt_api::ObjectKey &node, bool purgeExisting,
                               std::function<void(const miravolt_api::ObjectKey &)> onLoaded);
    // The tree goes to the list view, cut down to one attribute-set group for the attribute-set
    // picker of a field.
    void applyTree(const record::Hierarchy &tree);
    void updateHierarchyForAttributeSetSelectorDialog(const record::Hierarchy &tree);
    void onUpdate();
    void reportCachedError();
    void reportError(const meta::FailurePtr &failure);
    void renewFilterRows(const record::Hierarchy &tree);
    QCoro::Task<void> fetchFilter(std::shared_ptr<lists::FilteredListModel> model);
    void rebuild();
    std::vector<HierarchyBrowserRow> computeRows();
    void expandHiddenOrganisationRoots();
    void singleTap(const HierarchyListItemData &item);
    QCoro::Task<void> runSingleTap(HierarchyListItemData item, SingleTapPlan plan);
    void openObject(const miravolt_api::ObjectHeader &header);
    ObjectListEditorViewProvider *editorProvider() const;
    void turnArrow(const miravolt_api::ObjectKey &key, double from, double to);

    HierarchyBrowserOptions m_options;
    record::HierarchyStoreKey m_storeKey;
    HierarchyStore *m_store;
    HierarchyRowModel *m_model;
    QPointer<QObject> m_context;
    bool m_inDialog = false;
    bool m_started = false;
    bool m_purgePending = false;
    bool m_writingListView = false;
    std::optional<miravolt_api::ObjectKey> m_hoveredKey;
    std::optional<miravolt_api::ObjectKey> m_hoveredArrow;
    // The entries the filter's item numbers stand for.
    std::shared_ptr<const std::vector<record::HeaderPtr>> m_filterEntries;
    std::shared_ptr<lists::FilteredListModel> m_filterModel;
    struct TapState {
        int count = 0;
        meta::Timer timer;
    };
    std::unordered_map<std::string, TapState> m_taps;
    std::unordered_map<std::string, widgets::ClockAnimation *> m_turns;
    // Hidden organisation roots already opened once.
    std::set<std::string> m_rootsOpened;
    // Nodes a load of this browser did not bring.
    std::set<std::string> m_missingAfterLoad;
    meta::FailurePtr m_shownError;
};

} // namespace explorers
