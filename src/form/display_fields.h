#pragma once

// The displays of look-up fields: the name behind a code id, a hierarchy node or an object
// key, loaded when it is not cached, with a spinner meanwhile, a not-found mark and a retry.

#include "form/loadable_display_state.h"
#include "record/code_field_service.h"
#include "record/header_service.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace widgets {
class LoadableTextField;
struct LoadableTextFieldState;
} // namespace widgets

namespace form {

// The process-wide hierarchy store as the hierarchy display needs it. The client installs the
// explorers' store at start-up; without it a load fetches the node's own header, and a node is
// found in the cached hierarchies or among the loaded headers.
class HierarchyStore {
public:
    virtual ~HierarchyStore() = default;
    // Loads the hierarchy of `root` far enough to hold `node`.
    virtual QCoro::Task<meta::Result<bool>> load(miravolt_api::ObjectKey root, miravolt_api::ObjectKey node) = 0;
    virtual std::optional<miravolt_api::ObjectHeader> getNodeByKey(const miravolt_api::ObjectKey &node) const = 0;
    // Reloads the branch `branch` of the tree of `root` (after a change such as a new folder).
    virtual void refresh(const miravolt_api::ObjectKey &root, const miravolt_api::ObjectKey &branch) = 0;
    // The headers of every node loaded so far in the tree of `root`, in the tree's order (none
    // by default).
    virtual std::vector<miravolt_api::ObjectHeader> loadedHeaders(const miravolt_api::ObjectKey &root) const
    {
        static_cast<void>(root);
        return {};
    }
};
std::shared_ptr<HierarchyStore> hierarchyStore();
std::shared_ptr<HierarchyStore> setHierarchyStore(std::shared_ptr<HierarchyStore> store);

// The root and the node a hierarchy display shows.
struct HierarchyKey {
    miravolt_api::ObjectKey root;
    miravolt_api::ObjectKey node;
};

// The widget every look-up display is: one loadable text field, remade at each change.
class LoadableDisplayFieldState : public QWidget {
    Q_OBJECT
public:
    explicit LoadableDisplayFieldState(QWidget *parent = nullptr);

    widgets::LoadableTextField *field() const { return m_field; }

protected:
    void showField(widgets::LoadableTextFieldState state, std::function<void()> onRefresh);
    void showEvent(QShowEvent *event) override;
    virtual void firstShown() = 0;

private:
    widgets::LoadableTextField *m_field = nullptr;
    bool m_shown = false;
};

using CodeIdDisplay = LoadableDisplayState<std::int32_t, record::CodeListItemPtr, record::CodeListItemPtr,
                                           record::CodeFieldService>;

// The code's description (and, in a Param list, its weight); the code-field service is the
// one provided above the view.
class CodeIdDisplayField final : public LoadableDisplayFieldState {
    Q_OBJECT
public:
    CodeIdDisplayField(std::int32_t codeId, bool isParamField, QWidget *parent = nullptr);
    ~CodeIdDisplayField() override;

    void setCodeId(std::int32_t codeId);
    CodeIdDisplay &state() { return *m_state; }

    static CodeIdDisplay::Functions functions(bool isParamField, std::function<std::shared_ptr<record::CodeFieldService>()> service);

protected:
    void firstShown() override;

private:
    void refresh();
    std::shared_ptr<CodeIdDisplay> m_state;
};

using HierarchyDisplay = LoadableDisplayState<HierarchyKey, miravolt_api::ObjectHeader, bool, HierarchyStore>;

class HierarchyDisplayField final : public LoadableDisplayFieldState {
    Q_OBJECT
public:
    HierarchyDisplayField(miravolt_api::ObjectKey root, miravolt_api::ObjectKey node, bool showRootObjectName,
                          QWidget *parent = nullptr);
    ~HierarchyDisplayField() override;

    void setNode(miravolt_api::ObjectKey node);
    HierarchyDisplay &state() { return *m_state; }

    static std::optional<HierarchyKey> keyOf(const miravolt_api::ObjectKey &root, const miravolt_api::ObjectKey &node,
                                             bool showRootObjectName);
    static HierarchyDisplay::Functions functions(miravolt_api::ObjectKey root);
    // The node's name, or the path text of hierarchies keyed by a path.
    static QString hierarchyHeaderText(const miravolt_api::ObjectKey &node, const miravolt_api::ObjectHeader &header);

protected:
    void firstShown() override;

private:
    void refresh();
    miravolt_api::ObjectKey m_root;
    bool m_showRootObjectName;
    std::shared_ptr<HierarchyDisplay> m_state;
};

using ObjectDisplay = LoadableDisplayState<miravolt_api::ObjectKey, miravolt_api::ObjectHeader,
                                           record::HeaderCollectionRef, record::HeaderService>;

class ObjectDisplayField final : public LoadableDisplayFieldState {
    Q_OBJECT
public:
    ObjectDisplayField(miravolt_api::ObjectKey key, std::optional<QString> emptyText = {}, QWidget *parent = nullptr);
    ~ObjectDisplayField() override;

    void setObjectKey(miravolt_api::ObjectKey key);
    ObjectDisplay &state() { return *m_state; }

    static std::optional<miravolt_api::ObjectKey> keyOf(const miravolt_api::ObjectKey &key);
    static ObjectDisplay::Functions functions(std::optional<QString> emptyText);

protected:
    void firstShown() override;

private:
    void refresh();
    std::shared_ptr<ObjectDisplay> m_state;
};

} // namespace form
