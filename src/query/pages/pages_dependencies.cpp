/*
 * Keeps one process-wide set of replaceable functions that screens call for widgets and lookups,
 * with a plain fallback for a member left empty. Readers go through current() and replacements
 * through install(), both reaching the same function-local static. withDefaults fills the gaps
 * before a set is stored, so a reader can call a member without testing it for empty. The fallback
 * browser reads hierarchyNodes from the installed set, so supplying that one function is enough to
 * give it rows.
 */
#include "query/pages/pages_dependencies.h"

#include "meta/keys/object_key.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>

#include <utility>

namespace query {

namespace {

// The nodes of the root as one flat list; the current row is the focused node, a double
// click or Enter chooses it.
QWidget *flatBrowser(const HierarchyBrowserArguments &arguments, QWidget *parent)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(QStringLiteral("hierarchyBrowser"));
    // Both handlers below outlive this call, so they share ownership of the nodes. Items are
    // appended in vector order, which makes row i of the list element i of the vector.
    const auto nodes =
        std::make_shared<std::vector<miravolt_api::ObjectHeader>>(PagesDependencies::current().hierarchyNodes(arguments.root));
    const std::string selected = arguments.selected.SerializeAsString();
    for (const miravolt_api::ObjectHeader &node : *nodes) {
        auto *item = new QListWidgetItem(QString::fromStdString(node.objectname()), list);
        item->setToolTip(QString::fromStdString(meta::objectKeyString(node.objectkey())));
        if (arguments.selectable && !arguments.selectable(node))
            item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
        if (node.objectkey().SerializeAsString() == selected)
            list->setCurrentItem(item);
    }
    // Connected after the rows are filled, so preselecting the current item above reports no
    // focus. The row is -1 when there is no current item, hence the range test.
    QObject::connect(list, &QListWidget::currentRowChanged, list, [nodes, onFocus = arguments.onFocus](int row) {
        if (row >= 0 && row < int(nodes->size()) && onFocus)
            onFocus((*nodes)[std::size_t(row)]);
    });
    QObject::connect(list, &QListWidget::itemActivated, list, [list, nodes, onChosen = arguments.onChosen](QListWidgetItem *item) {
        const int row = list->row(item);
        if (row >= 0 && row < int(nodes->size()) && onChosen)
            onChosen((*nodes)[std::size_t(row)]);
    });
    return list;
}

QWidget *plainActionBar(const std::vector<ActionBarButton> &buttons, QWidget *parent)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("actionBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    auto *more = new QToolButton(bar);
    more->setObjectName(QStringLiteral("actionBarMenu"));
    more->setText(QStringLiteral("Actions"));
    more->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(more);
    more->setMenu(menu);
    row->addWidget(more);
    for (const ActionBarButton &button : buttons) {
        if (button.inlineButton) {
            auto *tool = new QToolButton(bar);
            tool->setText(button.label);
            tool->setObjectName(button.label);
            tool->setEnabled(button.enabled);
            // The action is copied, because the button vector belongs to the caller and may be
            // gone when the click comes.
            QObject::connect(tool, &QToolButton::clicked, tool, [action = button.action] {
                if (action)
                    action();
            });
            row->addWidget(tool);
        } else {
            QAction *action = menu->addAction(button.label);
            action->setObjectName(button.label);
            QObject::connect(action, &QAction::triggered, action, [run = button.action] {
                if (run)
                    run();
            });
            action->setEnabled(button.enabled);
        }
    }
    // If all buttons are inline the menu has no entries, and its button is hidden.
    more->setVisible(!menu->isEmpty());
    row->addStretch(1);
    return bar;
}

// Fills just the empty members: a set that brings only pickNode keeps it and gets the other five
// from here.
PagesDependencies withDefaults(PagesDependencies d)
{
    if (!d.hierarchyBrowser)
        d.hierarchyBrowser = &flatBrowser;
    if (!d.hierarchyNodes)
        d.hierarchyNodes = [](const miravolt_api::ObjectKey &) { return std::vector<miravolt_api::ObjectHeader>(); };
    if (!d.pickNode)
        d.pickNode = [](miravolt_api::ObjectKey, miravolt_api::ObjectKey,
                        QString) -> QCoro::Task<std::optional<miravolt_api::ObjectKey>> { co_return std::nullopt; };
    if (!d.actionBar)
        d.actionBar = &plainActionBar;
    if (!d.showObjectInDialog)
        d.showObjectInDialog = [](const miravolt_api::ObjectKey &) {};
    if (!d.recordListView)
        d.recordListView = [](const ContextQuery &query, auto, QWidget *parent) -> QWidget * {
            auto *label = new QLabel(QString::fromStdString(query.toString()), parent);
            label->setObjectName(QStringLiteral("viewRecords"));
            return label;
        };
    return d;
}

// Built on first use with the defaults, so current() works before install() has been called.
PagesDependencies &installedPagesDependencies()
{
    static PagesDependencies dependencies = withDefaults({});
    return dependencies;
}

} // namespace

const PagesDependencies &PagesDependencies::current()
{
    return installedPagesDependencies();
}

// Assigns into the existing object, so a reference obtained earlier from current() stays valid and
// sees the new functions.
void PagesDependencies::install(PagesDependencies dependencies)
{
    installedPagesDependencies() = withDefaults(std::move(dependencies));
}

} // namespace query
