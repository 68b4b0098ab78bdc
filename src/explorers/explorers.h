#pragma once

// The four explorers: a hierarchy browser inside the object selector's frame, with the
// explorer's action bar below the tree in place of the selector's buttons, kept in step with
// the application's hierarchy focus. What each one starts on, loads, selects and opens is
// ExplorerState's (explorer_state.h); these widgets only put the pieces together.
//
// `AssetExplorer`: the home tab and the drawer's "Asset Explorer", and its own page.
// `TypeExplorer`: the drawer's knowledge-base section and the page "Asset Type Explorer".
// `AttributeSetHierarchy`: the drawer's "Attribute Editor".
// `ResourceLibraryExplorer`: one tab of the "Resource Library" page (ResourceLibraryTabList).

#include "explorers/explorer_state.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace lists {
class ObjectSelectorContent;
}

namespace pages {
struct ObjectTabBuilderData;
}

namespace explorers {

class HierarchyBrowser;

class HierarchyExplorer : public QWidget {
    Q_OBJECT
public:
    // Builds the explorer and starts its first load; a resource explorer finds the object
    // list editor's provider above `parent`.
    HierarchyExplorer(ExplorerOptions options, QWidget *parent);
    ~HierarchyExplorer() override;

    ExplorerState *state() const { return m_state; }
    lists::ObjectSelectorContent *selector() const { return m_selector; }
    HierarchyBrowser *browser() const { return m_browser; }
    // The action bar below the tree; null for none.
    QWidget *actionBar() const { return m_actionBar; }

private:
    miravolt_api::ObjectHeader headerOf(const miravolt_api::ObjectKey &key) const;

    ExplorerState *m_state;
    lists::ObjectSelectorContent *m_selector = nullptr;
    HierarchyBrowser *m_browser = nullptr;
    QWidget *m_actionBar = nullptr;
    std::optional<miravolt_api::ObjectHeader> m_lastHeader;
};

class AssetExplorer final : public HierarchyExplorer {
    Q_OBJECT
public:
    explicit AssetExplorer(bool openedInOwnTab = false, QWidget *parent = nullptr);
};

class TypeExplorer final : public HierarchyExplorer {
    Q_OBJECT
public:
    explicit TypeExplorer(bool openedInOwnTab = false, bool shouldShowOrganizationRoot = false, QWidget *parent = nullptr);
};

class AttributeSetHierarchy final : public HierarchyExplorer {
    Q_OBJECT
public:
    explicit AttributeSetHierarchy(QWidget *parent = nullptr);
};

class ResourceLibraryExplorer final : public HierarchyExplorer {
    Q_OBJECT
public:
    ResourceLibraryExplorer(miravolt_api::ObjectType resourceType, std::optional<miravolt_api::ObjectKey> objectKey,
                            QWidget *parent);
};

// The tabs of the "Resource Library" page: "Labour", "Equipment", "Materials" and
// "Contractor", each a resource explorer of its type inside the scope of an object list
// editor's provider; `objectKey` goes to the tab of its type only.
std::vector<pages::ObjectTabBuilderData> ResourceLibraryTabList(std::optional<miravolt_api::ObjectKey> objectKey);

// "Open in new" of an explorer bar: the page "Asset Explorer" or "Asset Type Explorer".
void showExplorerPage(QWidget *context, QString routeName);

} // namespace explorers
