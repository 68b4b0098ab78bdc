/*
 * Puts a tree browser above a bar of buttons and builds that bar anew on each focus callback and
 * on a change signal that depends on the panel type. The panel itself stores just the chosen key;
 * the focused key is kept outside it and looked up by type at each rebuild. A button therefore
 * acts on the node that was focused when its bar was built, through action objects shared by
 * panels of the same type.
 */
#include "query/pages/view_hierarchy_panel.h"

#include "meta/keys/object_key.h"
#include "meta/settings/settings_store.h"
#include "query/pages/pages_dependencies.h"
#include "query/view_manager_rules.h"
#include "query/view_tree_actions.h"
#include "record/current_object.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"

#include <QVBoxLayout>

namespace query {

using miravolt_api::ObjectKey;

namespace {

// The actions outlive any panel: a tree recreated by the refresh flag leaves its running
// action alone.
const ViewTreeActions &actionsFor(miravolt_api::ObjectType panelType)
{
    static const ViewTreeActions views(miravolt_api::ObjectType_Filter);
    static const ViewTreeActions queries(miravolt_api::ObjectType_Query);
    // Any type other than Query gets the views actions, the same split the constructor and
    // openInNewTab make.
    return panelType == miravolt_api::ObjectType_Query ? queries : views;
}

ViewTreeActions::Picker picker()
{
    // The root is passed twice, so the picker's second key is also the root, not the node being
    // copied or moved.
    return [](ObjectKey root, QString title) { return PagesDependencies::current().pickNode(root, root, title); };
}

} // namespace

ViewHierarchyPanel::ViewHierarchyPanel(miravolt_api::ObjectType panelType, QWidget *parent)
    : QWidget(parent), m_panelType(panelType), m_selected(initialTreeSelection(panelType)),
      m_column(new QVBoxLayout(this))
{
    setObjectName(panelType == miravolt_api::ObjectType_Query ? QStringLiteral("queriesHierarchy")
                                                               : QStringLiteral("viewManagerHierarchy"));
    m_column->setContentsMargins(0, 0, 0, 0);
    // A type without a root key gets a tree rooted at its initial selection, which the initializer
    // list has already set.
    const ObjectKey root = meta::rootObjectKeyForType(panelType).value_or(m_selected);
    m_browser = PagesDependencies::current().hierarchyBrowser(
        HierarchyBrowserArguments{
            .root = root,
            .selected = m_selected,
            .onFocus = [this](const miravolt_api::ObjectHeader &node) {
                // The focus must be stored before the rebuild, because rebuildActionBar reads it
                // back through focusedTreeKey instead of taking the node. A key of type None
                // passes false as the second argument.
                focusTreeNode(node.objectkey(), node.objectkey().objecttype() != miravolt_api::ObjectType_None);
                rebuildActionBar();
            },
            .onChosen = [this](const miravolt_api::ObjectHeader &node) { choose(node); },
            .selectable = [](const miravolt_api::ObjectHeader &node) { return treeNodeSelectable(node.objectkey()); },
        },
        this);
    m_column->addWidget(m_browser, 1);
    // Using this as the connection's context makes Qt drop it when the panel is destroyed.
    if (panelType == miravolt_api::ObjectType_Query)
        connect(&meta::SettingsStore::instance(), &meta::StoreBase::changed, this, &ViewHierarchyPanel::rebuildActionBar);
    else
        connect(&record::currentHierarchyFocus(), &record::CurrentObject::event, this,
                &ViewHierarchyPanel::rebuildActionBar);
    rebuildActionBar();
}

void ViewHierarchyPanel::choose(const miravolt_api::ObjectHeader &node)
{
    m_selected = node.objectkey();
    chooseTreeNode(m_selected);
}

void ViewHierarchyPanel::rebuildActionBar()
{
    const ObjectKey focused = focusedTreeKey(m_panelType);
    const miravolt_api::ObjectType type = m_panelType;
    std::vector<ActionBarButton> buttons;
    for (const TreeActionButton &rule : treeActionButtons(m_panelType, focused)) {
        if (!rule.shown)
            continue;
        // The actions capture type and focused by value, so a later focus change cannot redirect a
        // button that is already built.
        ActionBarButton button{.label = rule.label, .enabled = rule.enabled};
        // Labels select the action, so they must match the texts from treeActionButtons exactly. A
        // shown label not tested here falls through to the last branch and opens a new tab.
        if (rule.label == QStringLiteral("New"))
            button.action = [type, focused] { shell::runDetached(actionsFor(type).newItem(focused)); };
        else if (rule.label == QStringLiteral("Edit"))
            button.action = [type, focused] {
                actionsFor(type).edit(focused, PagesDependencies::current().showObjectInDialog);
            };
        else if (rule.label == QStringLiteral("Delete"))
            button.action = [type, focused] { shell::runDetached(actionsFor(type).deleteItem(focused)); };
        else if (rule.label == QStringLiteral("Copy"))
            button.action = [type, focused] { shell::runDetached(actionsFor(type).copy(focused, picker())); };
        else if (rule.label == QStringLiteral("Move") || rule.label == QStringLiteral("Assign"))
            button.action = [type, focused] { shell::runDetached(actionsFor(type).move(focused, picker())); };
        else {
            button.inlineButton = true;
            button.action = [this] { openInNewTab(); };
        }
        buttons.push_back(std::move(button));
    }
    // On the first call the pointer is null and the delete does nothing. Later, deleting the old
    // bar also takes it out of the layout, so the new one lands at the bottom again.
    delete m_actionBar;
    m_actionBar = PagesDependencies::current().actionBar(buttons, this);
    m_column->addWidget(m_actionBar);
}

void ViewHierarchyPanel::openInNewTab()
{
    const QString title = treeTabTitle(m_panelType);
    const miravolt_api::ObjectType type = m_panelType;
    // The factory captures the type and not the panel, so it can run after this panel is gone. The
    // new panel starts from the initial selection, not from m_selected.
    shell::runDetached(shell::Routes::show(this, m_panelType == miravolt_api::ObjectType_Query ? QStringLiteral("/queries")
                                                                           : QStringLiteral("/view_manager"),
                        [type](QWidget *) -> QWidget * { return new ViewHierarchyPanel(type); },
                        shell::Routes::ShowOptions{.semanticLabel = title, .title = title}));
}

ViewHierarchyPanel *viewManagerHierarchy(QWidget *parent)
{
    return new ViewHierarchyPanel(miravolt_api::ObjectType_Filter, parent);
}

ViewHierarchyPanel *queriesHierarchy(QWidget *parent)
{
    return new ViewHierarchyPanel(miravolt_api::ObjectType_Query, parent);
}

} // namespace query

#include "moc_view_hierarchy_panel.cpp"
