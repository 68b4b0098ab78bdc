#pragma once

// The hierarchy picker: a HierarchyBrowser inside the object selector dialog, answering the
// chosen node's header and the caption of the button that chose it ("Select", "Clear", the
// view action, a caller's action) or a cancellation. Record fields browse their trees with
// it, the view manager picks destinations with it; src/app installs both at start-up
// (installHierarchyBrowserSeams and the view manager's page hooks), and the view manager's
// trees are browsers that follow a focus holder (focusFollowingBrowser).

#include "explorers/hierarchy_browser_state.h"
#include "lists/object_selector.h"
#include "lists/selection_result.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace form {
struct HierarchyBrowserRequest;
struct HierarchySelection;
} // namespace form

namespace meta {
class FieldState;
}

namespace record {
class CurrentObject;
}

namespace explorers {

class HierarchyBrowser;

struct ShowHierarchyBrowserOptions {
    // Whether a button (by its caption) is enabled for a node; default: defaultSelectEnabled.
    std::function<bool(const miravolt_api::ObjectHeader &header, const QString &action)> actionIsEnabled;
    std::vector<lists::HierarchyAction> actions;
    bool collapseChildren = false;
    meta::FieldState *fieldState = nullptr;
    bool includeFiles = false;
    bool readOnly = false;
    bool shouldHideDeletedNode = false;
    bool shouldHideSelectedNode = false;
    bool shouldShowOrganizationRoot = false;
    // The view action first, for types that can be opened.
    bool showViewAction = false;
};

// Opens the picker of the tree `hierarchyKey` on `selectedKey` over the window of `context`.
QCoro::Task<lists::SelectionResult<miravolt_api::ObjectHeader>> showHierarchyBrowser(
    QWidget *context, miravolt_api::ObjectKey hierarchyKey, miravolt_api::ObjectKey selectedKey,
    std::optional<QString> title = std::nullopt, ShowHierarchyBrowserOptions options = {});

// A record field's browse (the forms' hierarchy browser hook): the chosen header and action,
// none when cancelled.
QCoro::Task<std::optional<form::HierarchySelection>> browseHierarchyField(form::HierarchyBrowserRequest request);

// The view manager's node picker over the active window: the chosen node's key on "Select",
// a key of no type on "Clear", none when cancelled.
QCoro::Task<std::optional<miravolt_api::ObjectKey>> pickHierarchyNode(miravolt_api::ObjectKey root,
                                                                      miravolt_api::ObjectKey selected, QString title);

// A navigating browser (not a picker) of the tree `root`, opened on `selected`, that focuses
// every key `focus` remembers last for the tree's type; `onFocus` receives the header of each
// node focused (by a tap, or after a branch load).
HierarchyBrowser *focusFollowingBrowser(miravolt_api::ObjectKey root, miravolt_api::ObjectKey selected,
                                        record::CurrentObject &focus,
                                        std::function<void(const miravolt_api::ObjectHeader &)> onFocus,
                                        QWidget *parent = nullptr);

// Installs browseHierarchyField as the forms' hierarchy browser.
void installHierarchyBrowserSeams();

} // namespace explorers
