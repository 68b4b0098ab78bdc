#pragma once

// The object hierarchy editor page: on the left one tree per root of its
// MultiHierarchyController (or "No hierarchies found") above a bar of "Refresh" and the
// new-item menu, as wide as the hierarchy editors' shared width; on the right the object page
// of the focused node or of the object being created. The rules are the controller's.

#include "explorers/multi_hierarchy_controller.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace lists {
class FilteredListController;
class MultipleSelectionController;
}

namespace explorers {

class EditorLeftPane;
class HierarchyBrowser;
class RefreshCounter;

// The filter every tree of every hierarchy editor shares for the run (not for user
// hierarchies, which have no filter box).
lists::FilteredListController &hierarchyEditorFilter();

class ObjectHierarchyEditorView final : public QWidget {
    Q_OBJECT
public:
    ObjectHierarchyEditorView(std::shared_ptr<MultiHierarchyController> controller,
                              std::vector<PopupButtonOptions> options, QWidget *parent = nullptr);
    ~ObjectHierarchyEditorView() override;

    MultiHierarchyController &controller() const { return *m_controller; }
    EditorLeftPane *leftPane() const { return m_pane; }
    QWidget *actionBar() const { return m_bar; }
    const std::vector<QPointer<HierarchyBrowser>> &trees() const { return m_trees; }
    // Null while the pane shows nothing.
    QWidget *details() const { return m_details; }
    RefreshCounter *refreshCounter() const { return m_refresh; }

private:
    // What a build does: the other trees' focus cleared, the trees made again when the roots
    // changed, the details made again when their key changed.
    void rebuild();
    void rebuildTrees();
    void rebuildDetails();
    QWidget *buildTree(const miravolt_api::ObjectHeader &header, QWidget *parent);

    std::shared_ptr<MultiHierarchyController> m_controller;
    std::unique_ptr<lists::MultipleSelectionController> m_selection;
    RefreshCounter *m_refresh;
    EditorLeftPane *m_pane;
    QVBoxLayout *m_treeColumn;
    std::vector<QPointer<HierarchyBrowser>> m_trees;
    std::vector<std::string> m_shownRoots;
    QWidget *m_bar = nullptr;
    QVBoxLayout *m_right;
    QPointer<QWidget> m_details;
    std::optional<meta::RecordKey> m_shownDetails;
    bool m_detailsBuilt = false;
    bool m_treesBuilt = false;
    bool m_disposed = false;
};

} // namespace explorers
