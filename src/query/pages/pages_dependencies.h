#pragma once

// What the view manager's screens need from screens built later (the related-record list of
// the object lists). Each has a plain default.

#include "query/context_query.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace query {

// What a tree panel hands the hierarchy browser: the root, the selected key, and the handlers
// of a focused node and of a chosen one.
struct HierarchyBrowserArguments {
    miravolt_api::ObjectKey root;
    miravolt_api::ObjectKey selected;
    std::function<void(const miravolt_api::ObjectHeader &node)> onFocus;
    std::function<void(const miravolt_api::ObjectHeader &node)> onChosen;
    // Whether a node may be chosen.
    std::function<bool(const miravolt_api::ObjectHeader &node)> selectable;
};

// One button of an explorer action bar.
struct ActionBarButton {
    QString label;
    bool enabled = true;
    // Shown in the bar itself rather than in its menu.
    bool inlineButton = false;
    std::function<void()> action;
};

struct PagesDependencies {
    // The records of `query` with "Clear" and "Relate", handing the related keys to `relate`.
    // Default: a label naming the query.
    std::function<QWidget *(const ContextQuery &query,
                            std::function<void(const miravolt_api::ObjectKey &key, const QString &text)> relate,
                            QWidget *parent)>
        recordListView;
    // The hierarchy browser of a tree panel. Default: a flat list of the nodes that
    // `hierarchyNodes` gives for the root.
    std::function<QWidget *(const HierarchyBrowserArguments &arguments, QWidget *parent)> hierarchyBrowser;
    // The nodes the default browser lists (default: none).
    std::function<std::vector<miravolt_api::ObjectHeader>(const miravolt_api::ObjectKey &root)> hierarchyNodes;
    // Asks for a node under `root`, titled `title`; none when cancelled (default: cancelled).
    std::function<QCoro::Task<std::optional<miravolt_api::ObjectKey>>(miravolt_api::ObjectKey root,
                                                                      miravolt_api::ObjectKey selected, QString title)>
        pickNode;
    // An explorer action bar. Default: the inline buttons, and a menu button for the rest.
    std::function<QWidget *(const std::vector<ActionBarButton> &buttons, QWidget *parent)> actionBar;
    // Shows the object page of `key` in a dialog (default: nothing).
    std::function<void(const miravolt_api::ObjectKey &key)> showObjectInDialog;

    static const PagesDependencies &current();
    // Replaces the whole set; unset members take their defaults.
    static void install(PagesDependencies dependencies);
};

} // namespace query
