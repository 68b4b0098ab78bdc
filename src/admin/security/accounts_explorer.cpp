/*
 * Wires one loop around the user tree: a finished load makes its node the current record of the
 * hierarchy focus, the focus event moves the browser and the selector to that key, and a pick in
 * the browser comes back through the selector to onResult(). The first load and a refresh both go
 * through load() and differ only in the node they name. The action bar knows nothing of the tree:
 * it reaches it through the refresh callback it is given, and starts new records as explorer
 * commands.
 */
#include "admin/security/accounts_explorer.h"

#include "admin/security/accounts_explorer_rules.h"
#include "explorers/hierarchy_browser.h"
#include "explorers/hierarchy_browser_dependencies.h"
#include "explorers/hierarchy_store.h"
#include "lists/filtered_list_controller.h"
#include "lists/object_selector.h"
#include "lists/selection_result.h"
#include "record/current_object.h"
#include "shell/start_up.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/observable_values.h"
#include "widgets/widget_hooks.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace admin {

using miravolt_api::ObjectHeader;
using miravolt_api::ObjectKey;

namespace {

constexpr int menuAreaSize = 40;
constexpr int menuEntryHeight = 48;

// Goes through fromRgba because the QColor constructor that takes a QRgb drops the alpha:
// 0x40000000 has to stay black at alpha 64 of 255, not become solid black.
QColor argb(unsigned value)
{
    return QColor::fromRgba(value);
}

} // namespace

NewAccountsExplorerActionBar::NewAccountsExplorerActionBar(std::function<void()> onRefresh, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("NewAccountsExplorerActionBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);

    m_menuArea = new QWidget(this);
    m_menuArea->setObjectName(QStringLiteral("AccountsMenuArea"));
    m_menuArea->setFixedSize(menuAreaSize, menuAreaSize);
    m_menuArea->setAttribute(Qt::WA_StyledBackground, true);
    // The bar watches the area's Enter and Leave from outside. Moving on to the button inside does
    // not count as leaving the area, so the hover look holds there too.
    m_menuArea->installEventFilter(this);
    auto *areaLayout = new QHBoxLayout(m_menuArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    // This local is the popup; m_menu, despite its name, is the button that opens it. The button's
    // lambda reads m_menu when pressed, long after the assignment, and places the popup at the
    // button's lower left corner.
    auto *menu = new QMenu(this);
    m_menu = new widgets::IconButton(widgets::materialIcon(QStringLiteral("menu")), Qt::black, QString(),
                                     [this, menu] { menu->popup(m_menu->mapToGlobal(QPoint(0, m_menu->height()))); },
                                     22, m_menuArea);
    m_menu->setObjectName(QStringLiteral("AccountsMenuButton"));
    areaLayout->addWidget(m_menu, 0, Qt::AlignCenter);

    for (const bool group : {false, true}) {
        const QString caption = group ? QStringLiteral("New Group") : QStringLiteral("New User");
        auto *action = new QWidgetAction(menu);
        auto *entry = new QPushButton(caption, menu);
        entry->setObjectName(caption);
        entry->setFlat(true);
        entry->setMinimumHeight(menuEntryHeight);
        entry->setCursor(Qt::PointingHandCursor);
        entry->setStyleSheet(QStringLiteral("QPushButton { color: black; text-align: left; padding: 0 16px; }"));
        QPointer<NewAccountsExplorerActionBar> self(this);
        // A click on a widget embedded in a menu does not close the menu, so the handler does it,
        // before the creation starts. The bar is tested after close(), so a bar destroyed by then
        // is not called.
        connect(entry, &QPushButton::clicked, menu, [self, menu, group] {
            menu->close();
            if (self)
                self->createNewRecord(group);
        });
        // The action takes ownership of the button.
        action->setDefaultWidget(entry);
        action->setText(caption);
        menu->addAction(action);
    }
    m_menuEntries = menu;
    row->addWidget(m_menuArea);
    row->addStretch(1);

    m_refresh = new widgets::IconButton(widgets::materialIcon(QStringLiteral("refresh")), Qt::black,
                                        QStringLiteral("Refresh"), [onRefresh = std::move(onRefresh)] {
                                            if (onRefresh)
                                                onRefresh();
                                        },
                                        22, this);
    row->addWidget(m_refresh);
    // The look depends on the theme as well as the pointer, so a theme switch has to work it out
    // anew.
    connect(&widgets::newBrandThemeActive(), &widgets::ObservableFlag::changed, this, [this] { applyHoverLook(); });
    applyHoverLook();
}

void NewAccountsExplorerActionBar::createNewRecord(bool isGroupRecord)
{
    explorers::runExplorerCreation(this, accountCreation(isGroupRecord));
}

bool NewAccountsExplorerActionBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_menuArea && widgets::newBrandThemeActive().value()) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            m_hovered = event->type() == QEvent::Enter;
            applyHoverLook();
        }
    }
    // The event is passed on to the base class, not swallowed, so the area still handles its own
    // Enter and Leave.
    return QWidget::eventFilter(watched, event);
}

void NewAccountsExplorerActionBar::applyHoverLook()
{
    const std::optional<MenuButtonHoverLook> look = menuButtonHoverLook(widgets::newBrandThemeActive().value(), m_hovered);
    if (!look) {
        m_menuArea->setStyleSheet(QStringLiteral("#AccountsMenuArea { background: transparent; }"));
        // Passing null removes the shadow and deletes it, since a widget owns its graphics effect.
        m_menuArea->setGraphicsEffect(nullptr);
        return;
    }
    // Half the side as radius makes the square a circle: 40 / 2 = 20. HexArgb keeps the alpha in
    // the colour text, as in "#fff2f2f2".
    m_menuArea->setStyleSheet(QStringLiteral("#AccountsMenuArea { background: %1; border-radius: %2px; }")
                                  .arg(argb(look->background).name(QColor::HexArgb))
                                  .arg(menuAreaSize / 2));
    auto *shadow = new QGraphicsDropShadowEffect(m_menuArea);
    shadow->setColor(argb(look->shadowColor));
    shadow->setOffset(0, look->shadowOffsetY);
    shadow->setBlurRadius(look->shadowBlur);
    // Installing an effect deletes the one before it, so repeated calls do not pile up shadows.
    m_menuArea->setGraphicsEffect(shadow);
}

AccountsExplorer::AccountsExplorer(QWidget *parent, Loader loader)
    : QWidget(parent), m_loader(std::move(loader)), m_filter(new lists::FilteredListController({}, this))
{
    setObjectName(QStringLiteral("AccountsExplorer"));
    // A given loader replaces the store entirely. The default starts the load and returns at once,
    // so its outcome is noticed only through the onLoaded callback in the parameters.
    if (!m_loader)
        m_loader = [](explorers::LoadHierarchyParameters parameters) {
            shell::runDetached(explorers::hierarchyStore().loadHierarchyNode(std::move(parameters)));
        };
    *m_selected.mutable_objectkey() = userHierarchyRootKey();
    const bool workstation = explorers::HierarchyBrowserDependencies::current().workstation();

    lists::ObjectSelectorOptions selector;
    selector.isSelectorDialog = false;
    selector.objectType = miravolt_api::ObjectType_User;
    selector.selectedItem = m_selected.objectkey();
    selector.filteredListController = m_filter;
    selector.selectActionIsEnabled = [](const QVariant &item, const QString &) {
        return accountSelectable(item.value<ObjectKey>());
    };
    // Results that carry no selection are ignored. The header comes from the store when the node
    // is known there and is otherwise blank; the key is written in both cases, so onResult() can
    // rely on it.
    selector.onResult = [this](lists::SelectorResult result) {
        if (const auto *made = lists::selectionMade(result)) {
            const ObjectKey key = made->value.value<ObjectKey>();
            ObjectHeader header;
            if (const record::HeaderPtr node = explorers::hierarchyStore().getNodeByKey(key))
                header = *node;
            *header.mutable_objectkey() = key;
            onResult(header);
        }
    };
    m_actionBar = new NewAccountsExplorerActionBar([this] { refresh(); });
    selector.actionBar = m_actionBar;
    // m_browser stays null until the selector calls this, which is why the focus handler below
    // tests it.
    selector.buildList = [this, workstation](std::function<void(QVariant)> select, QWidget *listParent) {
        explorers::HierarchyBrowserOptions options;
        options.selectedItem = m_selected.objectkey();
        options.hierarchyKey = userHierarchyRootKey();
        options.isWide = workstation;
        options.includeInactiveItems = true;
        options.filteredListController = m_filter;
        options.onFocusChanged = [](const ObjectKey &key) {
            record::currentHierarchyFocus().setCurrentForHierarchy(meta::RecordKey(meta::RecordType::Object, key));
        };
        // The variant must hold an ObjectKey: the select check and onResult above read it with
        // value<ObjectKey>(), which yields an empty key for an unrelated type.
        options.onSelectionChanged = [select](const ObjectHeader &header) {
            select(QVariant::fromValue(header.objectkey()));
        };
        m_browser = new explorers::HierarchyBrowser(std::move(options), listParent);
        return m_browser;
    };
    m_selector = new lists::ObjectSelectorContent(std::move(selector), this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_selector);

    // The focus stream: every change of the hierarchy focus to a user key moves the tree on.
    connect(&record::currentHierarchyFocus(), &record::CurrentObject::event, this, [this] {
        // The event may concern a record of another type, so the handler asks for the last user
        // key and does nothing if there has been none.
        const std::optional<meta::RecordKey> last = record::currentHierarchyFocus().lastByType(miravolt_api::ObjectType_User);
        if (!last)
            return;
        if (m_browser)
            m_browser->followFocusKey(last->objectKey());
        m_selector->focusKey(last->objectKey());
    });
    // Comes after the connection, so that the focus change made when this load ends reaches the
    // handler above, even if the loader finishes at once.
    load(accountsStartKey(record::currentHierarchyFocus()));
}

AccountsExplorer::~AccountsExplorer() = default;

void AccountsExplorer::load(const ObjectKey &node)
{
    m_loader(accountsLoad(node, record::currentHierarchyFocus()));
}

void AccountsExplorer::refresh()
{
    load(userHierarchyRootKey());
}

void AccountsExplorer::onResult(const ObjectHeader &header)
{
    // The root is stored as the selected item too; the snack bar only prompts and does not undo
    // the selection.
    m_selected = header;
    if (selectionNeedsUser(header.objectkey()))
        widgets::showSnackBar(this, widgets::SnackBarMessage{.text = QStringLiteral("Select User"), .textColor = 0xFFFFFFFFu});
}

} // namespace admin

#include "moc_accounts_explorer.cpp"
