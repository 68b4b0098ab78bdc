#pragma once

// The profile menu: a frameless popup below the header photo holding the profile panel. It
// opens with a scale animation on meta::clock() and closes on a click outside it and on
// closeTopmost(), which every entry of the panel calls before it acts.

#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace widgets {
class ClockAnimation;
}

namespace admin {

class ProfileSectionDesktopView;

class ProfileMenu final : public QWidget {
    Q_OBJECT
public:
    // `anchor` is the photo the menu hangs below and the context its pages open on.
    ProfileMenu(QWidget *anchor, std::function<void(const QUrl &picture)> onPictureChanged);
    ~ProfileMenu() override;

    void open();
    ProfileSectionDesktopView *panel() const { return m_panel; }
    // The opening's scale, 0 to 1.
    qreal scale() const;

    // Closes the menu opened last that is still open; false when none is.
    static bool closeTopmost();
    // The menu opened last that is still open, if any.
    static ProfileMenu *topmost();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class Cover;

    QPointer<QWidget> m_anchor;
    ProfileSectionDesktopView *m_panel;
    Cover *m_cover;
    widgets::ClockAnimation *m_opening;
};

} // namespace admin
