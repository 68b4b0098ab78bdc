/*
 * Draws the user's picture in a circle and turns a click into either the profile menu or a photo
 * change. The control's state object holds the chosen picture and the hovered and busy flags; its
 * changed() signal leads to refresh(), which picks the image, shows or hides the dots and
 * repaints. Downloaded pictures go into a cache shared by the photos. Menu-mode photos are also
 * kept in a shared list, through which a change made in a menu reaches them and a window's header
 * photo can be found.
 */
#include "admin/profile/profile_photo.h"

#include "admin/profile/jumping_dots.h"
#include "admin/profile/profile_menu.h"
#include "admin/profile/profile_photo_state.h"
#include "admin/profile/profile_section_rules.h"
#include "shell/start_up.h"

#include <QHash>

#include <vector>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>

namespace admin {

namespace {

constexpr int photoRingWidth = 3;

// Pictures fetched from "https" addresses, once per address for the run.
QHash<QUrl, QImage> &networkPictures()
{
    static QHash<QUrl, QImage> pictures;
    return pictures;
}

QNetworkAccessManager &pictureNetwork()
{
    // Created on first use and never deleted, so no destructor of it runs after the application
    // object is gone.
    static auto *network = new QNetworkAccessManager;
    return *network;
}

// The photos in menu mode: a photo changed in a menu shows in each, also in a header built
// anew while the menu was open.
std::vector<QPointer<ProfilePhoto>> &menuModePhotos()
{
    static std::vector<QPointer<ProfilePhoto>> photos;
    // Dead entries are dropped at each access. The caller gets a reference to the list itself, so
    // a loop over it must not create a menu-mode photo or call this function again.
    std::erase_if(photos, [](const QPointer<ProfilePhoto> &photo) { return !photo; });
    return photos;
}

const QImage &defaultAvatar()
{
    static const QImage avatar(QString::fromLatin1(defaultAvatarAsset));
    return avatar;
}

} // namespace

ProfilePhoto::ProfilePhoto(std::function<void(const QUrl &)> onPictureChanged, bool opensProfileMenu, QWidget *parent)
    : QWidget(parent), m_state(new ProfilePhotoState(this)), m_opensProfileMenu(opensProfileMenu)
{
    setObjectName(opensProfileMenu ? QStringLiteral("profilePhoto") : QStringLiteral("profilePhotoEdit"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Edit"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_state->onPictureChanged = std::move(onPictureChanged);
    m_dots = new JumpingDots(Qt::black, opensProfileMenu ? 24 : 80, this);
    m_dots->hide();
    connect(m_state, &ProfilePhotoState::changed, this, [this] { refresh(); });
    // refresh() uses both m_state and m_dots, so it can run only once they exist.
    refresh();
    if (opensProfileMenu)
        menuModePhotos().push_back(this);
}

int ProfilePhoto::radius() const
{
    return m_opensProfileMenu ? 15 : 50;
}

QSize ProfilePhoto::sizeHint() const
{
    // Menu mode gives 2 * (15 + 3) = 36, hence a hint of 46 x 36; edit mode gives 106, hence 122 x
    // 122. The extra room around the ring is where the glow is drawn.
    const int circle = 2 * (radius() + photoRingWidth);
    return m_opensProfileMenu ? QSize(circle + 10, circle) : QSize(circle + 16, circle + 16);
}

void ProfilePhoto::refresh()
{
    const std::optional<QUrl> address = m_state->pictureAddress();
    showImageOf(address.value_or(QUrl()));
    m_dots->setVisible(m_state->busy());
    update();
}

void ProfilePhoto::showImageOf(const QUrl &address)
{
    // refresh() also runs for hover and busy changes, so an unchanged address must not decode or
    // fetch again. The avatar standing in for a pending download counts as an image, which
    // prevents a second request; after a failed download it stays until the address changes.
    if (address == m_shownAddress && !m_image.isNull())
        return;
    m_shownAddress = address;
    switch (pictureSource(address.isEmpty() ? std::nullopt : std::optional(address))) {
    case PictureSource::Memory:
        // pictureSource() answers Memory only after this address has decoded to an image, so the
        // result is not null here.
        m_image = makeMemoryImageFromDataUrl(address);
        return;
    case PictureSource::Asset:
        m_image = defaultAvatar();
        return;
    case PictureSource::Network:
        break;
    }
    auto cached = networkPictures().constFind(address);
    if (cached != networkPictures().constEnd()) {
        m_image = *cached;
        return;
    }
    m_image = defaultAvatar();
    QNetworkReply *reply = pictureNetwork().get(QNetworkRequest(address));
    QPointer<ProfilePhoto> self(this);
    // The reply is the context object, not the photo, so a download that outlives its photo still
    // fills the cache.
    connect(reply, &QNetworkReply::finished, reply, [reply, self, address] {
        reply->deleteLater();
        const QImage picture = QImage::fromData(reply->readAll());
        if (reply->error() != QNetworkReply::NoError || picture.isNull())
            return;
        networkPictures().insert(address, picture);
        // The address may have changed while the download ran; a late answer for the old one is
        // cached but not drawn over the new picture.
        if (self && self->m_shownAddress == address) {
            self->m_image = picture;
            self->update();
        }
    });
}

void ProfilePhoto::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QPoint centre = rect().center();
    // Puts the middle of the dots on the lowest point of the circle. In edit mode at 122 x 122 the
    // centre is (60, 60), so the 80 pixel widget goes to (20, 70) and its row of dots rests at y =
    // 110.
    m_dots->move(centre.x() - m_dots->width() / 2, centre.y() + radius() - m_dots->height() / 2);
}

void ProfilePhoto::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int r = radius();
    const QPointF centre = QRectF(rect()).center();
    if (m_state->hovered()) {
        // The glow: indigo fading outwards over 5 pixels around the ring.
        QColor glow = profile_look::indigo100();
        // Runs from the outermost disc inwards, so each smaller, stronger one lies over the last:
        // i = 5 has alpha 0.25 and reaches 3 pixels past the ring, i = 1 has 0.85 and reaches 0.6.
        for (int i = 5; i >= 1; --i) {
            glow.setAlphaF(0.25 + 0.15 * (5 - i));
            painter.setPen(Qt::NoPen);
            painter.setBrush(glow);
            painter.drawEllipse(centre, r + photoRingWidth + i * 0.6, r + photoRingWidth + i * 0.6);
        }
        painter.setBrush(Qt::white);
        painter.drawEllipse(centre, r + photoRingWidth, r + photoRingWidth);
    }
    // Set after the glow and the ring, so only the picture and its white ground fade while a
    // change runs.
    if (m_state->busy())
        painter.setOpacity(0.5);
    QPainterPath circle;
    circle.addEllipse(centre, r, r);
    painter.setClipPath(circle);
    painter.fillPath(circle, Qt::white);
    if (!m_image.isNull()) {
        const QRectF target(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
        // Scales to cover the circle and lets the clip cut the rest: a 200 x 100 image on a 30 x
        // 30 target becomes 60 x 30, losing 15 on the left and right.
        const QSize cover = m_image.size().scaled(target.size().toSize(), Qt::KeepAspectRatioByExpanding);
        const QRectF drawn(centre.x() - cover.width() / 2.0, centre.y() - cover.height() / 2.0, cover.width(),
                           cover.height());
        painter.drawImage(drawn, m_image);
    }
}

void ProfilePhoto::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_state->setHovered(true);
}

void ProfilePhoto::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_state->setHovered(false);
}

void ProfilePhoto::mouseReleaseEvent(QMouseEvent *event)
{
    // The mouse stays grabbed while the button is down, so a release may arrive from outside;
    // dragging off the photo thus cancels the click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    if (m_opensProfileMenu)
        showProfileMenu();
    else
        shell::runDetached(m_state->choosePhoto(this));
}

ProfilePhoto *ProfilePhoto::headerPhotoOf(const QWidget *window)
{
    for (const QPointer<ProfilePhoto> &photo : menuModePhotos())
        if (photo && photo->window() == window)
            return photo;
    return nullptr;
}

QWidget *pageContextFor(const QPointer<QWidget> &context, const QPointer<QWidget> &window)
{
    if (context)
        return context;
    if (ProfilePhoto *header = ProfilePhoto::headerPhotoOf(window))
        return header;
    return window;
}

ProfileMenu *ProfilePhoto::menu() const
{
    // The header only forward-declares ProfileMenu, so m_menu is kept as a QWidget and cast here;
    // a menu already deleted gives null.
    return static_cast<ProfileMenu *>(m_menu.data());
}

void ProfilePhoto::showProfileMenu()
{
    if (m_menu && m_menu->isVisible())
        return;
    // The callback does not capture this photo, since the menu belongs to the window and may
    // outlive it. The list is read when the picture changes, so photos created in the meantime are
    // included.
    auto *menu = new ProfileMenu(this, [](const QUrl &picture) {
        for (const QPointer<ProfilePhoto> &photo : menuModePhotos())
            if (photo)
                photo->m_state->setChosenPicture(picture);
    });
    m_menu = menu;
    menu->open();
}

} // namespace admin

#include "moc_profile_photo.cpp"
