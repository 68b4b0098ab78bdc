#pragma once

// The left pane of the "User Accounts" editor: the user hierarchy in a hierarchy browser inside
// the object selector's frame, with NewAccountsExplorerActionBar ("Refresh", and a menu with
// "New User" and "New Group") below it. Its rules are accounts_explorer_rules.h.

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QWidget>

#include <functional>

class QMenu;

namespace explorers {
class HierarchyBrowser;
struct LoadHierarchyParameters;
} // namespace explorers

namespace lists {
class FilteredListController;
class ObjectSelectorContent;
} // namespace lists

namespace admin {

class NewAccountsExplorerActionBar final : public QWidget {
    Q_OBJECT
public:
    // `onRefresh` reloads the hierarchy from its root.
    NewAccountsExplorerActionBar(std::function<void()> onRefresh, QWidget *parent = nullptr);

    QWidget *menuButton() const { return m_menu; }
    QMenu *menu() const { return m_menuEntries; }
    QWidget *menuArea() const { return m_menuArea; }
    QWidget *refreshButton() const { return m_refresh; }
    bool hovered() const { return m_hovered; }

    // Starts "New User", or with `isGroupRecord` "New Group"; nothing without the command.
    void createNewRecord(bool isGroupRecord);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyHoverLook();

    QWidget *m_menuArea = nullptr;
    QWidget *m_menu = nullptr;
    QMenu *m_menuEntries = nullptr;
    QWidget *m_refresh = nullptr;
    bool m_hovered = false;
};

class AccountsExplorer final : public QWidget {
    Q_OBJECT
public:
    using Loader = std::function<void(explorers::LoadHierarchyParameters)>;
    // `loader` runs the hierarchy loads (the hierarchy store's, started and not awaited, by
    // default).
    explicit AccountsExplorer(QWidget *parent = nullptr, Loader loader = {});
    ~AccountsExplorer() override;

    lists::ObjectSelectorContent *selector() const { return m_selector; }
    explorers::HierarchyBrowser *browser() const { return m_browser; }
    NewAccountsExplorerActionBar *actionBar() const { return m_actionBar; }
    const miravolt_api::ObjectHeader &selectedItem() const { return m_selected; }

    // "Refresh": the root is loaded again and becomes the focus.
    void refresh();
    // The frame's selection result: the header becomes the selected item; on the root the
    // snack bar "Select User" shows.
    void onResult(const miravolt_api::ObjectHeader &header);

private:
    void load(const miravolt_api::ObjectKey &node);

    Loader m_loader;
    miravolt_api::ObjectHeader m_selected;
    lists::FilteredListController *m_filter = nullptr;
    lists::ObjectSelectorContent *m_selector = nullptr;
    explorers::HierarchyBrowser *m_browser = nullptr;
    NewAccountsExplorerActionBar *m_actionBar = nullptr;
};

} // namespace admin
