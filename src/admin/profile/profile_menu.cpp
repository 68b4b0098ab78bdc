/*
 * Opens the profile panel in a popup under its anchor and animates it as a picture. The real panel
 * is laid out at full size from the start; a cover widget above it paints a scaled snapshot as the
 * animation's value changes and hides when the animation finishes. A shared list, in order of
 * construction, lets the static methods find the newest visible menu without a pointer to it. The
 * constructor neither places nor shows the menu, so open() has to follow it.
 */
#include "admin/profile/profile_menu.h"

#include "admin/profile/profile_section_desktop_view.h"
#include "widgets/display/clock_animation.h"

#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <vector>

namespace admin {

namespace {

std::vector<QPointer<ProfileMenu>> &openMenus()
{
    static std::vector<QPointer<ProfileMenu>> menus;
    return menus;
}

constexpr int openingMilliseconds = 200;

} // namespace

// Paints the panel's picture scaled from the photo's corner while the menu opens.
class ProfileMenu::Cover final : public QWidget {
public:
    Cover(ProfileMenu *menu) : QWidget(menu), m_menu(menu) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    QPixmap snapshot;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        const qreal s = m_menu->scale();
        // At scale 0 the background alone is painted, which hides the finished panel below until
        // the picture starts to grow.
        if (snapshot.isNull() || s <= 0)
            return;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Grows from the top right corner, under the photo.
        const QSizeF size = QSizeF(rect().size()) * s;
        // For a cover 300 wide and a scale of 0.5 the picture is 150 wide and starts at x = 150,
        // so its right edge stays at 300 throughout.
        painter.drawPixmap(QRectF(QPointF(width() - size.width(), 0), size), snapshot, QRectF(snapshot.rect()));
    }

private:
    ProfileMenu *m_menu;
};

ProfileMenu::ProfileMenu(QWidget *anchor, std::function<void(const QUrl &)> onPictureChanged)
    // Owned by the window, not by the photo: the header may be built anew while the menu is open.
    : QWidget(anchor ? anchor->window() : nullptr, Qt::Popup | Qt::FramelessWindowHint), m_anchor(anchor)
{
    setObjectName(QStringLiteral("profileMenu"));
    // Closing also deletes the menu, so whoever keeps a pointer to it needs a guarded one.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    m_panel = new ProfileSectionDesktopView(anchor, std::move(onPictureChanged), this);
    layout->addWidget(m_panel);
    m_cover = new Cover(this);
    m_cover->hide();
    m_opening = new widgets::ClockAnimation(this);
    connect(m_opening, &widgets::ClockAnimation::valueChanged, m_cover, [this] { m_cover->update(); });
    connect(m_opening, &widgets::ClockAnimation::finished, this, [this] { m_cover->hide(); });
    openMenus().push_back(this);
}

ProfileMenu::~ProfileMenu()
{
    auto &menus = openMenus();
    // The guarded pointer to this menu is not yet cleared while this destructor body runs, so the
    // comparison with `this` is what removes the entry.
    std::erase_if(menus, [this](const QPointer<ProfileMenu> &menu) { return !menu || menu == this; });
}

qreal ProfileMenu::scale() const
{
    return m_opening->value();
}

void ProfileMenu::open()
{
    adjustSize();
    if (m_anchor) {
        const QPoint below = m_anchor->mapToGlobal(QPoint(m_anchor->width(), m_anchor->height()));
        // Lines up the right edges: an anchor ending at x = 1000 puts a menu 300 wide at 700.
        QPoint at(below.x() - width(), below.y());
        if (const QScreen *screen = m_anchor->screen()) {
            const QRect area = screen->availableGeometry();
            // std::clamp needs its lower bound not to exceed the upper one. The inner std::max
            // ensures that for a menu larger than the screen, which then starts at the left or top
            // edge.
            at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
            at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - height())));
        }
        move(at);
    }
    show();
    m_cover->snapshot = m_panel->grab();
    m_cover->setGeometry(rect());
    m_cover->raise();
    m_cover->show();
    m_opening->jumpTo(0);
    m_opening->animateTo(1, meta::Duration(openingMilliseconds), widgets::curves::ease());
}

void ProfileMenu::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
}

ProfileMenu *ProfileMenu::topmost()
{
    auto &menus = openMenus();
    // Walks from the newest entry back; a closed menu can still be listed until its deletion,
    // hence the visibility test.
    for (auto it = menus.rbegin(); it != menus.rend(); ++it)
        if (*it && (*it)->isVisible())
            return *it;
    return nullptr;
}

bool ProfileMenu::closeTopmost()
{
    ProfileMenu *menu = topmost();
    if (!menu)
        return false;
    menu->close();
    return true;
}

} // namespace admin

#include "moc_profile_menu.cpp"
