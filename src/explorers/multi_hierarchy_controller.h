#pragma once

// The rules of an object hierarchy editor: its roots (one per code-list hierarchy for
// ObjectType_Hierarchy, else the type's root), the focused record in the application's
// hierarchy focus, the new object being created, which tree follows which focus change, and
// the reload after a submit. The routes create one per editor page (it implements
// shell::HierarchyEditorController); ObjectHierarchyEditorView shows it. Widget-free.

#include "meta/keys/record_key.h"
#include "meta/results/result.h"
#include "shell/models/routes.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace miravolt_api {
class GetCodeListsQuery;
class GetCodeListsResult;
}

namespace explorers {

// One entry of a hierarchy editor's new-item menu.
struct PopupButtonOptions {
    QString caption;
    std::function<void()> callback;
};

// KnowledgeBaseService.GetCodeLists; tests give their own.
using CodeListFetch = std::function<QCoro::Task<meta::Result<miravolt_api::GetCodeListsResult>>(
    const miravolt_api::GetCodeListsQuery &query)>;
CodeListFetch liveCodeListFetch();

// Whether a tree of the editor offers the node for selection: not a root, id 1 or more.
bool editorNodeSelectable(const miravolt_api::ObjectKey &key);

class MultiHierarchyController final : public QObject, public shell::HierarchyEditorController {
    Q_OBJECT

public:
    explicit MultiHierarchyController(miravolt_api::ObjectType type, CodeListFetch fetch = liveCodeListFetch(),
                                      QObject *parent = nullptr);
    ~MultiHierarchyController() override;

    miravolt_api::ObjectType objectType() const override { return m_type; }
    // The type's name without "ObjectType_": Function, OrganisationUnit, Hierarchy, ...
    QString objectName() const override { return m_objectName; }
    std::optional<miravolt_api::ObjectKey> currentFocusKey() const override;
    void createFromRoot() override { createFromRootWith(std::nullopt); }
    // Posts "No inherited <name> selected" when nothing is focused; opens the form anyway.
    void createFromParent() override;
    // The parent is `parentObjectKey`, else the type's root key (none for hierarchies).
    void createFromRootWith(std::optional<miravolt_api::ObjectKey> parentObjectKey);

    // The focused record of this type: the current key of the hierarchy focus, made an object
    // record of its cached node (with its parent) when the store holds the node.
    std::optional<meta::RecordKey> focusRecordKey() const;

    // Fills the roots, then tells `updated`.
    QCoro::Task<void> populateHierarchies();
    const std::vector<miravolt_api::ObjectHeader> &rootHeaders() const { return m_rootHeaders; }

    // The new object shown in the details pane until the next submit.
    const std::optional<meta::RecordKey> &pendingKey() const { return m_pending; }
    // A saved item of this type is focused and there are roots.
    bool showDetails() const;
    // (type, 0): what no tree's focus is.
    miravolt_api::ObjectKey emptyObjectKey() const;
    // What the details pane shows: the pending key, else the focus when showDetails, else none.
    std::optional<meta::RecordKey> detailsKey() const;

    // What the tree of `rootKey` follows on a focus change: the last key of this type made
    // current, when it is that root or lies in that root's tree; else none.
    std::optional<miravolt_api::ObjectKey> focusForRoot(const miravolt_api::ObjectKey &rootKey) const;
    // Makes the node current in the hierarchy focus when the store knows its root.
    void changeFocus(const miravolt_api::ObjectKey &key);
    // The trees other than the focused one show no focus (written quietly into the store's
    // list views, on every build).
    void clearFocusOfOtherHierarchies();

    // After a submit of `recordKey` (the submitted state's key) about `objectKey`: the roots
    // again, the pending key cleared, the record's tree refreshed at it (every tree shown when
    // no root is found for it), the key focused; then `updated`.
    QCoro::Task<void> reload(meta::RecordKey recordKey, miravolt_api::ObjectKey objectKey);
    // The page's "Refresh": every tree shown loaded again from its root, purging.
    QCoro::Task<void> refreshAll();

Q_SIGNALS:
    // The page rebuilds.
    void updated();

private:
    QCoro::Task<std::vector<miravolt_api::ObjectHeader>> userHierarchyRootHeaders();
    void setPending(std::optional<miravolt_api::ObjectKey> parent);

    miravolt_api::ObjectType m_type;
    QString m_objectName;
    CodeListFetch m_fetch;
    std::vector<miravolt_api::ObjectHeader> m_rootHeaders;
    std::optional<meta::RecordKey> m_pending;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace explorers
