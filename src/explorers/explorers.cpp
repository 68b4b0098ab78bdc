/*
 * Joins an ExplorerState, a hierarchy browser, an object selector and an action bar into one
 * widget, which four thin subclasses set up through ExplorerOptions. A pick runs from the browser
 * through the selector's select function to ExplorerState::selectionMade. Browsing writes the
 * application's focus through focusChanged, and the focus stream comes back to move the browser
 * and the selector. The constructor needs its order: the state first, then the selector options,
 * which are moved into the selector, and start() last. The tabs of the resource library and the
 * explorers' own pages are built from the same widgets.
 */
#include "explorers/explorers.h"

#include "explorers/object_list_editor_view.h"

#include "explorers/explorer_action_bar_rules.h"
#include "explorers/hierarchy_browser.h"
#include "explorers/hierarchy_browser_dependencies.h"
#include "explorers/new_explorer_action_bars.h"
#include "explorers/object_list_editor_view_provider.h"
#include "lists/object_selector.h"
#include "meta/runtime/provider.h"
#include "pages/object_page.h"
#include "record/current_object.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "widgets/icons/image_icon.h"

#include <QVBoxLayout>

#include <utility>

namespace explorers {

using miravolt_api::ObjectHeader;
using miravolt_api::ObjectKey;

namespace {

lists::SelectorHost explorerSelectorHost(ExplorerKind kind)
{
    switch (kind) {
    case ExplorerKind::Asset: return lists::SelectorHost::AssetExplorer;
    case ExplorerKind::Type: return lists::SelectorHost::TypeExplorer;
    case ExplorerKind::ResourceLibrary: return lists::SelectorHost::ResourceLibraryExplorer;
    case ExplorerKind::AttributeSet: return lists::SelectorHost::AppDrawer;
    }
    return lists::SelectorHost::Plain;
}

QString explorerObjectName(ExplorerKind kind)
{
    switch (kind) {
    case ExplorerKind::Asset: return QStringLiteral("AssetExplorer");
    case ExplorerKind::Type: return QStringLiteral("TypeExplorer");
    case ExplorerKind::AttributeSet: return QStringLiteral("AttributeSetHierarchy");
    case ExplorerKind::ResourceLibrary: return QStringLiteral("ResourceLibraryExplorer");
    }
    return {};
}

QWidget *explorerActionBar(const ExplorerState &state)
{
    const ExplorerOptions &options = state.options();
    switch (options.kind) {
    case ExplorerKind::Asset: return new NewAssetExplorerActionBar(state, options.openedInOwnTab);
    case ExplorerKind::Type:
        // Below this API version the type explorer has no bar, the same null that the
        // attribute-set explorer gets.
        if (!ExplorerBarEnvironment::current().apiAtLeast("4.3.7"))
            return nullptr;
        return new NewAssetTypeExplorerActionBar(state, options.openedInOwnTab);
    case ExplorerKind::ResourceLibrary: return new NewResourceExplorerActionBar(state, options.resourceType);
    case ExplorerKind::AttributeSet: return nullptr;
    }
    return nullptr;
}

} // namespace

// The state is a child of the explorer and works on the application's one hierarchy focus, so
// explorers open side by side with the same object type follow each other.
HierarchyExplorer::HierarchyExplorer(ExplorerOptions options, QWidget *parent)
    : QWidget(parent), m_state(new ExplorerState(std::move(options), record::currentHierarchyFocus(), this))
{
    const ExplorerOptions &shown = m_state->options();
    setObjectName(explorerObjectName(shown.kind));
    const bool workstation = HierarchyBrowserDependencies::current().workstation();

    lists::ObjectSelectorOptions selector;
    selector.isSelectorDialog = false;
    selector.host = explorerSelectorHost(shown.kind);
    selector.objectType = m_state->objectType();
    selector.selectedItem = m_state->selectedKey();
    // The selector passes bare keys about while the state judges headers, so headerOf() turns one
    // into the other here and in onResult.
    selector.selectActionIsEnabled = [this](const QVariant &item, const QString &) {
        return m_state->selectActionIsEnabled(headerOf(item.value<ObjectKey>()));
    };
    selector.onResult = [this](lists::SelectorResult result) {
        // A result that is not a selection gives null here and is ignored.
        if (const auto *made = lists::selectionMade(result))
            m_state->selectionMade(this, headerOf(made->value.value<ObjectKey>()), made->action);
    };
    // Kept in a member as well, because the selector options are moved away below.
    m_actionBar = explorerActionBar(*m_state);
    selector.actionBar = m_actionBar;
    // Two flags are bound to the kind: shouldShowOrganizationRoot in the options of any explorer
    // but the type one has no effect.
    HierarchyBrowserOptions browserOptions{
        .selectedItem = m_state->selectedKey(),
        .hierarchyKey = m_state->rootKey(),
        .isWide = workstation,
        .iconIgnoresContext = shown.kind == ExplorerKind::Asset,
        .shouldShowOrganizationRoot = shown.kind == ExplorerKind::Type && shown.shouldShowOrganizationRoot,
    };
    // The browser options are captured by value, since the function is stored in the selector
    // options. Captures are const inside the lambda, so a copy is made before the callbacks are
    // set and it is moved into the browser.
    selector.buildList = [this, browserOptions](std::function<void(QVariant)> select, QWidget *listParent) {
        HierarchyBrowserOptions made = browserOptions;
        // State and browser are destroyed one after the other with the explorer; a focus report in
        // between then finds a null pointer and not a deleted state.
        QPointer<ExplorerState> state(m_state);
        made.onFocusChanged = [state](const ObjectKey &key) {
            if (state)
                state->focusChanged(key);
        };
        made.onSelectionChanged = [this, select](const ObjectHeader &header) {
            // The header must be stored before select() runs, because the selector's callbacks
            // hand back only the key and headerOf() looks here first for the full header.
            m_lastHeader = header;
            select(QVariant::fromValue(header.objectkey()));
        };
        m_browser = new HierarchyBrowser(std::move(made), listParent);
        return m_browser;
    };
    m_selector = new lists::ObjectSelectorContent(std::move(selector), this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_selector);

    // The focus stream moves the browser and the selector on.
    connect(m_state, &ExplorerState::focusStreamChanged, this, [this] {
        const std::optional<ObjectKey> focused = m_state->focusStreamKey();
        if (!focused)
            return;
        const ObjectKey &key = *focused;
        // The browser is null until the selector has called buildList. A node focused in this
        // browser also comes back here, by way of focusChanged and the focus holder.
        if (m_browser)
            m_browser->followFocusKey(key);
        if (m_selector)
            m_selector->focusKey(key);
    });
    // Comes last so that the connection above already stands when a load writes its node into the
    // focus. The provider is looked up from this widget and may be null.
    m_state->start(workstation, meta::find<ObjectListEditorViewProvider>(this));
}

HierarchyExplorer::~HierarchyExplorer() = default;

// Looks for the header in three places: the browser's last pick, if its key has the same bytes,
// then the store, then a new header.
ObjectHeader HierarchyExplorer::headerOf(const ObjectKey &key) const
{
    if (m_lastHeader && m_lastHeader->objectkey().SerializeAsString() == key.SerializeAsString())
        return *m_lastHeader;
    if (const record::HeaderPtr node = hierarchyStore().getNodeByKey(key))
        return *node;
    // This header holds nothing but the key. That is enough for the root and key-value tests of
    // the state, but a page opened from it gets an empty title.
    ObjectHeader made;
    *made.mutable_objectkey() = key;
    return made;
}

AssetExplorer::AssetExplorer(bool openedInOwnTab, QWidget *parent)
    : HierarchyExplorer(ExplorerOptions{.kind = ExplorerKind::Asset, .openedInOwnTab = openedInOwnTab}, parent)
{
}

TypeExplorer::TypeExplorer(bool openedInOwnTab, bool shouldShowOrganizationRoot, QWidget *parent)
    : HierarchyExplorer(ExplorerOptions{.kind = ExplorerKind::Type,
                                        .openedInOwnTab = openedInOwnTab,
                                        .shouldShowOrganizationRoot = shouldShowOrganizationRoot},
                        parent)
{
}

AttributeSetHierarchy::AttributeSetHierarchy(QWidget *parent)
    : HierarchyExplorer(ExplorerOptions{.kind = ExplorerKind::AttributeSet}, parent)
{
}

ResourceLibraryExplorer::ResourceLibraryExplorer(miravolt_api::ObjectType resourceType,
                                                 std::optional<miravolt_api::ObjectKey> objectKey, QWidget *parent)
    : HierarchyExplorer(ExplorerOptions{.kind = ExplorerKind::ResourceLibrary,
                                        .resourceType = resourceType,
                                        .objectKey = std::move(objectKey)},
                        parent)
{
}

std::vector<pages::ObjectTabBuilderData> ResourceLibraryTabList(std::optional<ObjectKey> objectKey)
{
    struct ResourceTab {
        const char *name;
        miravolt_api::ObjectType type;
        const char *image;
    };
    // The order of this table is the order of the tabs.
    static constexpr ResourceTab tabs[] = {
        {"Labour", miravolt_api::ObjectType_ResourceL, "images/icons/person_resource.png"},
        {"Equipment", miravolt_api::ObjectType_ResourceE, "images/icons/equipment_resource.png"},
        {"Materials", miravolt_api::ObjectType_ResourceM, "images/icons/material_resource.png"},
        {"Contractor", miravolt_api::ObjectType_ResourceC, "images/icons/contractor_resource.png"},
    };
    std::vector<pages::ObjectTabBuilderData> out;
    for (const ResourceTab &tab : tabs) {
        std::optional<ObjectKey> shown;
        // With an equipment key, only the "Equipment" tab gets it; the other three are built
        // without a key and so start from what the focus remembers for their type.
        if (objectKey && objectKey->objecttype() == tab.type)
            shown = objectKey;
        const QString name = QString::fromLatin1(tab.name);
        // The icon and content functions are called after the loop has moved on, so they hold
        // their own copies of name and shown, which live for one turn only.
        out.push_back(pages::ObjectTabBuilderData{
            .id = tab.name,
            .title = tab.name,
            .icon = [image = QString::fromLatin1(tab.image), name](QWidget *parent) -> QWidget * {
                auto *icon = new widgets::ImageIcon(image, widgets::defaultImageIconSize, parent);
                icon->setToolTip(name);
                return icon;
            },
            // Each tab is an object list editor: the explorer on the left writes the record the
            // right pane shows.
            .content = [type = tab.type, shown, name](QWidget *parent) -> QWidget * {
                // The explorer is made inside the scope widget the page hands over, so that its
                // search for the provider starts below that page; each tab thus has its own.
                auto *page = new ObjectListEditorPage(
                    [type, shown](QWidget *scope) -> QWidget * { return new ResourceLibraryExplorer(type, shown, scope); },
                    {}, std::nullopt, parent);
                page->setObjectName(QStringLiteral("resourceLibraryTab_") + name);
                return page;
            },
        });
    }
    return out;
}

void showExplorerPage(QWidget *context, QString routeName)
{
    // Every route name other than "Asset Explorer" opens the type explorer, which on its own page
    // also shows the organisation's root.
    const bool assets = routeName == QLatin1String("Asset Explorer");
    shell::PageBuilder builder = [assets](QWidget *) -> QWidget * {
        if (assets)
            return new AssetExplorer(true);
        return new TypeExplorer(true, true);
    };
    shell::runDetached(shell::Routes::show(context, routeName, std::move(builder),
                                           shell::Routes::ShowOptions{.semanticLabel = routeName, .title = routeName}));
}

} // namespace explorers

#include "moc_explorers.cpp"
