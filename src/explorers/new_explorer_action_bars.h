#pragma once

// The action bars below the asset, asset-type and resource explorers. Each follows its
// explorer's focus stream, looks the focused node up in the hierarchy store's cached tree (no
// node cached: no focused header, and the creation entries stay disabled) and builds a
// DynamicExplorerActionBar of its entries again on every focus and settings change.

#include "explorers/dynamic_explorer_action_bar.h"
#include "explorers/explorer_action_bar_rules.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace explorers {

class ExplorerState;

// What the three bars share: the focus holder, the rebuilds and the bar shown now.
class FocusFollowingExplorerBar : public QWidget {
    Q_OBJECT
public:
    using Buttons = std::function<std::vector<ButtonData>(FocusHolder focused)>;

    FocusFollowingExplorerBar(const ExplorerState &focusStream, Buttons buttons, QWidget *parent = nullptr);

    const std::optional<miravolt_api::ObjectHeader> &focusedHeader() const { return *m_focused; }
    DynamicExplorerActionBar *bar() const { return m_bar; }
    // Looks the key up and builds again.
    void onFocusChange(const miravolt_api::ObjectKey &key);
    void rebuild();

private:
    Buttons m_buttons;
    std::shared_ptr<std::optional<miravolt_api::ObjectHeader>> m_focused;
    QPointer<DynamicExplorerActionBar> m_bar;
    bool m_rebuildPending = false;
};

class NewAssetExplorerActionBar final : public FocusFollowingExplorerBar {
    Q_OBJECT
public:
    NewAssetExplorerActionBar(const ExplorerState &focusStream, bool openedInOwnTab, QWidget *parent = nullptr);
};

class NewAssetTypeExplorerActionBar final : public FocusFollowingExplorerBar {
    Q_OBJECT
public:
    NewAssetTypeExplorerActionBar(const ExplorerState &focusStream, bool openedInOwnTab, QWidget *parent = nullptr);
};

class NewResourceExplorerActionBar final : public FocusFollowingExplorerBar {
    Q_OBJECT
public:
    NewResourceExplorerActionBar(const ExplorerState &focusStream, miravolt_api::ObjectType resourceType,
                                 QWidget *parent = nullptr);
};

} // namespace explorers
