#pragma once

// What an explorer is without its widgets: which tree it shows and where it starts, the first
// load of the asset and resource explorers (and what the resource explorer tells its editor's
// right pane once it is loaded), the focus it writes into and follows from the application's
// hierarchy focus, which nodes its selector may select, and what a completed selection does.
// The explorer widgets (explorers.h) only show it.

#include "explorers/hierarchy_store.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace query {
class ContextQuery;
}

namespace record {
class CurrentObject;
}

namespace explorers {

class ObjectListEditorViewProvider;

enum class ExplorerKind { Asset, Type, AttributeSet, ResourceLibrary };

struct ExplorerOptions {
    ExplorerKind kind = ExplorerKind::Asset;
    // On the explorer's own page ("Asset Explorer", "Asset Type Explorer"): no "Open in new".
    bool openedInOwnTab = false;
    // The type explorer's browser shows the organisation's root.
    bool shouldShowOrganizationRoot = false;
    // The resource library of a resource explorer.
    miravolt_api::ObjectType resourceType = miravolt_api::ObjectType_ResourceL;
    // The resource to show first, only of the explorer's own type.
    std::optional<miravolt_api::ObjectKey> objectKey;
};

miravolt_api::ObjectType explorerObjectType(const ExplorerOptions &options);
// The snack bar of a root pick: "Select an Asset", "Select a Type", "Select Attribute Set",
// "Select Resource".
QString selectRealNodeMessage(ExplorerKind kind);
// The list of the children (or, without the setting, the descendants) of an asset type.
query::ContextQuery childTypesQuery(const miravolt_api::ObjectKey &typeKey, bool childrenOfOperator);

class ExplorerState final : public QObject {
    Q_OBJECT

public:
    // Loads a branch (the store's loadHierarchyNode by default; tests record).
    using Loader = std::function<void(LoadHierarchyParameters)>;

    ExplorerState(ExplorerOptions options, record::CurrentObject &focus, QObject *parent = nullptr);

    const ExplorerOptions &options() const { return m_options; }
    miravolt_api::ObjectType objectType() const { return m_type; }
    miravolt_api::ObjectKey rootKey() const;
    // What the browser opens on: the remembered node (type and attribute-set explorers) or
    // the root (asset and resource explorers, moved on by their first load).
    miravolt_api::ObjectKey initialSelectedKey() const;
    // The last selected item's key.
    const miravolt_api::ObjectKey &selectedKey() const { return m_selected; }

    // The asset and resource explorers' first load; the others load nothing of their own.
    // `provider` is the object list editor's, found above a resource explorer (may be null).
    // When the store later drops the tree (a session change), the load runs again.
    void start(bool workstation, ObjectListEditorViewProvider *provider, Loader loader = {});
    // The browser focused a node: it becomes current (an attribute set only when it exists).
    void focusChanged(const miravolt_api::ObjectKey &key);
    // Whether the selector may select the header (the action text does not count).
    bool selectActionIsEnabled(const miravolt_api::ObjectHeader &header) const;
    // A completed selection of `header` by the action `action`.
    void selectionMade(QWidget *context, const miravolt_api::ObjectHeader &header, const QString &action);

    // The key the focus holder remembers last for the explorer's type.
    std::optional<miravolt_api::ObjectKey> focusStreamKey() const;
    // Makes the key current in the focus holder (record type Object, type parameter "").
    void makeCurrent(const miravolt_api::ObjectKey &key);

Q_SIGNALS:
    // The focus stream: emitted after every change of the focus holder that remembers a key
    // for the explorer's type; focusStreamKey() is that key.
    void focusStreamChanged();

private:
    void load();
    void loaded(const miravolt_api::ObjectKey &key, ObjectListEditorViewProvider *provider);

    ExplorerOptions m_options;
    miravolt_api::ObjectType m_type;
    QPointer<record::CurrentObject> m_focus;
    miravolt_api::ObjectKey m_selected;
    bool m_workstation = false;
    QPointer<ObjectListEditorViewProvider> m_provider;
    Loader m_loader;
};

} // namespace explorers
