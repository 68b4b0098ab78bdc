#pragma once

// The user's photo as a circle: in menu mode the small photo at the right end of the header,
// whose click opens the profile menu; in edit mode the large photo of the profile panel and
// the compact card, whose click changes the photo.

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace admin {

class JumpingDots;
class ProfileMenu;
class ProfilePhotoState;

// Where the menu's pages open: `context` while it lives, else the header photo of `window`
// (the header may have been built anew meanwhile), else the window itself.
QWidget *pageContextFor(const QPointer<QWidget> &context, const QPointer<QWidget> &window);

class ProfilePhoto final : public QWidget {
    Q_OBJECT
public:
    ProfilePhoto(std::function<void(const QUrl &picture)> onPictureChanged, bool opensProfileMenu,
                 QWidget *parent = nullptr);

    ProfilePhotoState &state() { return *m_state; }
    bool opensProfileMenu() const { return m_opensProfileMenu; }
    // The circle's radius: at most 15 in menu mode, 50 in edit mode.
    int radius() const;
    // The picture drawn in the circle.
    const QImage &shownImage() const { return m_image; }
    // The open profile menu of this photo, if any.
    ProfileMenu *menu() const;

    QSize sizeHint() const override;

    // The header photo (menu mode) of `window` that is alive now, if any.
    static ProfilePhoto *headerPhotoOf(const QWidget *window);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void showImageOf(const QUrl &address);
    void showProfileMenu();

    ProfilePhotoState *m_state;
    bool m_opensProfileMenu;
    JumpingDots *m_dots;
    QImage m_image;
    QUrl m_shownAddress;
    QPointer<QWidget> m_menu;
};

} // namespace admin
