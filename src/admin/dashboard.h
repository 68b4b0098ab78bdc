#pragma once

// The home page's dashboard: a scrolling column of cards (the sections of the first card and,
// on screens that are not narrow, the recent items under their own title) and, while online,
// the read-from-user-interface bar below it. The first card holds, by width class and
// setting, the compact profile card, the links grid and the favourites.

#include "admin/dashboard_rules.h"
#include "pages/recent_items.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QFrame;
class QScrollArea;

namespace admin {

class FavoriteSection;
class GridSection;
class ProfileSectionMobileView;
class ReadFromUserInterface;

class Dashboard final : public QWidget {
    Q_OBJECT
public:
    explicit Dashboard(QWidget *parent = nullptr);

    const DashboardLayout &shownLayout() const { return m_layout; }
    QFrame *firstCard() const { return m_firstCard; }
    // Null on a narrow screen.
    pages::RecentItems *recentItems() const { return m_recentItems; }
    QFrame *recentItemsCard() const { return m_recentItemsCard; }
    // Null unless the layout shows the favourites.
    FavoriteSection *favoriteSection() const { return m_favoriteSection; }
    // Null unless the layout shows the links grid (narrow screens only).
    GridSection *gridSection() const { return m_gridSection; }
    // Null unless the layout shows the compact profile card (narrow screens only).
    ProfileSectionMobileView *profileSection() const { return m_profileSection; }
    // Null while offline.
    ReadFromUserInterface *readFromUserInterface() const { return m_readFromUserInterface; }

    // Reads the width class, the setting and the offline state again and builds the page
    // afresh when they changed.
    void refreshLayout();
    // What a pull down at the top does: reloads the favourites, nothing else.
    void pull();
    // As large as the screen: it fills the space it is given, also where it is centred.
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    DashboardInputs currentInputs() const;
    void build();
    int screenHeight() const;

    std::optional<DashboardInputs> m_inputs;
    DashboardLayout m_layout;
    QWidget *m_content = nullptr;
    QFrame *m_firstCard = nullptr;
    QFrame *m_recentItemsCard = nullptr;
    FavoriteSection *m_favoriteSection = nullptr;
    GridSection *m_gridSection = nullptr;
    ProfileSectionMobileView *m_profileSection = nullptr;
    ReadFromUserInterface *m_readFromUserInterface = nullptr;
    QPointer<QScrollArea> m_scroll;
    std::optional<int> m_pressY;
    QPointer<pages::RecentItems> m_recentItems;
};

} // namespace admin
