/*
 * Keeps an action bar in step with an explorer's focus. A new focus key, a settings change and a
 * brand theme change each lead to rebuild, which discards the shown DynamicExplorerActionBar and
 * makes another from the button function passed to the constructor. The focused header sits in a
 * shared holder that is also handed to that function. The derived bars add only their button
 * function and an object name.
 */
#include "explorers/new_explorer_action_bars.h"

#include "explorers/dynamic_explorer_action_bar.h"
#include "explorers/explorer_state.h"
#include "meta/settings/settings_store.h"
#include "widgets/observable_values.h"

#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace explorers {

FocusFollowingExplorerBar::FocusFollowingExplorerBar(const ExplorerState &focusStream, Buttons buttons, QWidget *parent)
    : QWidget(parent), m_buttons(std::move(buttons)),
      m_focused(std::make_shared<std::optional<miravolt_api::ObjectHeader>>())
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Qt drops this connection when the stream or the bar is destroyed, so the captured pointer is
    // not used after the stream is gone. A change without a key leaves the bar as it is.
    connect(&focusStream, &ExplorerState::focusStreamChanged, this, [this, stream = &focusStream] {
        if (const std::optional<miravolt_api::ObjectKey> key = stream->focusStreamKey())
            onFocusChange(*key);
    });
    // Offline mode and the brand theme are settings: every change builds the bar again.
    meta::settingsStoreToken.listen(this, [this] { rebuild(); });
    connect(&widgets::newBrandThemeActive(), &widgets::ObservableFlag::changed, this, &FocusFollowingExplorerBar::rebuild);
    // The holder is still empty here, so a bar without a focused header is there before the first
    // focus change.
    rebuild();
}

// Replaces the holder's content, not the holder itself, so entries built earlier from it reach the
// new header even while an open menu puts off the rebuild.
void FocusFollowingExplorerBar::onFocusChange(const miravolt_api::ObjectKey &key)
{
    *m_focused = ExplorerBarEnvironment::current().cachedNode(key);
    rebuild();
}

void FocusFollowingExplorerBar::rebuild()
{
    // An open menu is not pulled from under the user: the bar is built again once it closes.
    if (m_bar && m_bar->menu() && m_bar->menu()->isVisible()) {
        // The flag keeps it to one connection per wait: three settings changes under an open menu
        // lead to one rebuild.
        if (!m_rebuildPending) {
            m_rebuildPending = true;
            connect(
                m_bar->menu(), &QMenu::aboutToHide, this,
                [this] {
                    m_rebuildPending = false;
                    // Goes through the event loop so that the menu finishes hiding before its bar
                    // is discarded; rebuild then checks again for an open menu.
                    QTimer::singleShot(0, this, &FocusFollowingExplorerBar::rebuild);
                },
                Qt::SingleShotConnection);
        }
        return;
    }
    if (m_bar) {
        // deleteLater removes the old bar only later, so without hiding it both bars would show
        // for a moment.
        m_bar->hide();
        m_bar->deleteLater();
    }
    m_bar = new DynamicExplorerActionBar(m_buttons(m_focused), *m_focused, noUsableFocus(*m_focused),
                                         widgets::newBrandThemeActive().value(), this);
    layout()->addWidget(m_bar);
}

// The base constructor already calls the button function, before this class's own part is
// constructed, so the lambda captures the flag by value and must not use this.
NewAssetExplorerActionBar::NewAssetExplorerActionBar(const ExplorerState &focusStream, bool openedInOwnTab, QWidget *parent)
    : FocusFollowingExplorerBar(
          focusStream, [openedInOwnTab](FocusHolder focused) { return assetExplorerButtons(std::move(focused), openedInOwnTab); },
          parent)
{
    setObjectName(QStringLiteral("NewAssetExplorerActionBar"));
}

NewAssetTypeExplorerActionBar::NewAssetTypeExplorerActionBar(const ExplorerState &focusStream, bool openedInOwnTab,
                                                             QWidget *parent)
    : FocusFollowingExplorerBar(
          focusStream,
          [openedInOwnTab](FocusHolder focused) { return assetTypeExplorerButtons(std::move(focused), openedInOwnTab); },
          parent)
{
    setObjectName(QStringLiteral("NewAssetTypeExplorerActionBar"));
}

// The resource type is captured once: the entries are asked for this type whatever node is
// focused.
NewResourceExplorerActionBar::NewResourceExplorerActionBar(const ExplorerState &focusStream,
                                                           miravolt_api::ObjectType resourceType, QWidget *parent)
    : FocusFollowingExplorerBar(
          focusStream, [resourceType](FocusHolder focused) { return resourceExplorerButtons(std::move(focused), resourceType); },
          parent)
{
    setObjectName(QStringLiteral("NewResourceExplorerActionBar"));
}

} // namespace explorers

#include "moc_new_explorer_action_bars.cpp"
