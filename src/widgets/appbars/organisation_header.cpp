/*
 * Shows an organisation's picture in a page header that collapses as the page scrolls. A change of
 * the OrganisationValue reaches two listeners: the loader, which takes the picture text from the
 * organisation or fetches it, and the page, which scrolls to its end. The loader's pictureChanged
 * makes BuildImage resolve the text to a source, load a pixmap and repaint. Scrolling, by the user
 * or by the animation, goes through the vertical scroll bar, whose value alone sets the header's
 * height between its limits.
 */
#include "widgets/appbars/organisation_header.h"

#include "widgets/theme/miravolt_theme.h"

#include "api/http/get_organisation_request.h"
#include "api/signin/session_store.h"
#include "meta/runtime/assets.h"
#include "meta/runtime/clock.h"
#include "meta/settings/unknown_error_notification.h"

#include <QEasingCurve>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace widgets {

namespace {

constexpr int collapsedHeight = 56;
constexpr int pictureHeight = 330;

// Gives nullopt both for no organisation and for an organisation without an avatar.
std::optional<QString> avatarOf(const std::optional<api::OrganisationInfo> &organisation)
{
    if (!organisation || !organisation->avatar)
        return std::nullopt;
    return QString::fromStdString(*organisation->avatar);
}

} // namespace

void OrganisationValue::set(std::optional<api::OrganisationInfo> value)
{
    m_value = std::move(value);
    Q_EMIT changed();
}

// Reads the picture before anything can listen: the signal that load() may emit here reaches
// nobody, so a widget made afterwards has to read pictureText() itself, as BuildImage does. An
// empty `fetch` is replaced by fetchFromServices.
OrganisationPictureLoader::OrganisationPictureLoader(OrganisationValue *organisation, Fetch fetch, QObject *parent)
    : QObject(parent), m_organisation(organisation), m_fetch(fetch ? std::move(fetch) : Fetch(&fetchFromServices)),
      m_picture(organisation ? avatarOf(organisation->value()) : std::nullopt)
{
    if (organisation)
        connect(organisation, &OrganisationValue::changed, this, &OrganisationPictureLoader::load);
    load();
}

QCoro::Task<meta::Result<api::OrganisationInfo>> OrganisationPictureLoader::fetchFromServices(QString id)
{
    // Held in the coroutine's frame, so the client lives until the awaited call has finished.
    const std::optional<api::MiravoltServicesClient> client = api::sessionStore().model().servicesClient();
    if (!client)
        co_return meta::Result<api::OrganisationInfo>::empty();
    const auto request = [id](const api::MiravoltServicesSession &) { return api::GetOrganisationRequest(id); };
    co_return co_await client->call(request);
}

void OrganisationPictureLoader::load()
{
    // With no organisation nothing is requested and the current picture text stays.
    if (!m_organisation || !m_organisation->value())
        return;
    const api::OrganisationInfo &organisation = *m_organisation->value();
    if (organisation.avatar) {
        setPicture(avatarOf(organisation));
        return;
    }
    const QString id = QString::fromStdString(organisation.id);
    if (id == m_lastFetchedId)
        return;
    // Recorded before the reply arrives, so the same id reported again sends no second request,
    // even after a failure. While a request runs, only the id is noted: if "8" arrives during the
    // request for "7", fetch() finds the mismatch when the reply for "7" comes and then asks for
    // "8".
    m_lastFetchedId = id;
    if (!m_running)
        fetch(id);
}

QCoro::Task<void> OrganisationPictureLoader::fetch(QString id)
{
    m_running = true;
    // The loader can be destroyed while the request is out; after the co_await no member may be
    // touched before this pointer is checked.
    QPointer<OrganisationPictureLoader> self(this);
    // A copy in the coroutine's frame: if the callable is itself a coroutine lambda, its captures
    // must outlive the wait even when the loader does not.
    const Fetch fetchOrganisation = m_fetch;
    const meta::Result<api::OrganisationInfo> result = co_await fetchOrganisation(id);
    if (!self)
        co_return;
    // Cleared before the branch below, because a follow-up fetch sets it again for its own
    // request.
    m_running = false;
    const std::optional<api::OrganisationInfo> current = m_organisation ? m_organisation->value() : std::nullopt;
    if (!current || QString::fromStdString(current->id) != id) {
        // The page moved on to another organisation while this one was asked for: its own
        // picture is already shown, or it is fetched now.
        if (current && !current->avatar) {
            m_lastFetchedId = QString::fromStdString(current->id);
            fetch(m_lastFetchedId);
        }
        co_return;
    }
    if (result.isFailure())
        meta::sendNotification(meta::UnknownErrorNotification::of(result.error()));
    // A failure also passes through here, so listeners get pictureChanged and the old text is
    // cleared.
    setPicture(result.isSuccess() ? avatarOf(result.value()) : std::nullopt);
}

void OrganisationPictureLoader::setPicture(std::optional<QString> text)
{
    m_picture = std::move(text);
    Q_EMIT pictureChanged();
}

BuildImage::BuildImage(OrganisationPictureLoader *loader, QWidget *parent) : QWidget(parent), m_loader(loader)
{
    setObjectName(QStringLiteral("organisationPicture"));
    setFixedHeight(pictureHeight);
    if (loader)
        connect(loader, &OrganisationPictureLoader::pictureChanged, this, &BuildImage::refresh);
    refresh();
}

void BuildImage::refresh()
{
    m_source = organisationPictureSource(m_loader ? m_loader->pictureText() : std::nullopt, meta::clock().now());
    // Dropped before the new source is loaded, so the former organisation's picture does not stay
    // up while a network reply is pending; until then paintEvent draws nothing and the header's
    // colour shows.
    m_pixmap = QPixmap();
    switch (m_source.kind) {
    case PictureSource::Kind::Memory:
        m_pixmap = QPixmap::fromImage(m_source.image);
        break;
    case PictureSource::Kind::Network: {
        // Made for the first network picture and reused for later ones; as a child it is deleted
        // with this widget.
        if (!m_network)
            m_network = new QNetworkAccessManager(this);
        QNetworkReply *reply = m_network->get(QNetworkRequest(m_source.address));
        const QUrl address = m_source.address;
        connect(reply, &QNetworkReply::finished, this, [this, reply, address] {
            // Scheduled first, so the reply is also freed when the lambda returns early. The
            // address captured with the request tells a late reply from the one now wanted.
            reply->deleteLater();
            // A later picture text replaced this one.
            if (m_source.kind != PictureSource::Kind::Network || m_source.address != address)
                return;
            QPixmap pixmap;
            // A network error or undecodable data leaves the pixmap null.
            if (reply->error() == QNetworkReply::NoError && pixmap.loadFromData(reply->readAll()))
                m_pixmap = pixmap;
            update();
        });
        break;
    }
    case PictureSource::Kind::Default:
        try {
            m_pixmap.loadFromData(meta::readAsset(MiravoltTheme::of(this).theme().organisationAvatarAsset));
        } catch (const meta::AssetNotFound &) {
            // readAsset printed the missing path.
        }
        break;
    }
    update();
}

void BuildImage::paintEvent(QPaintEvent *)
{
    if (m_pixmap.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Cover: scaled to fill the box, cropped around the centre.
    const QSize scaled = m_pixmap.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    // For a 400 by 200 picture in a 600 by 330 box, `scaled` is 660 by 330 and the target starts
    // at x = (600 - 660) / 2 = -30, so 30 pixels are cut off on each side.
    const QRect target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height());
    painter.drawPixmap(target, m_pixmap);
}

WithOrganisationAvatarSliverAppBar::WithOrganisationAvatarSliverAppBar(OrganisationValue *organisation,
                                                                       QList<QWidget *> children,
                                                                       OrganisationPictureLoader::Fetch fetch,
                                                                       QWidget *parent)
    : QScrollArea(parent), m_scroll(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("withOrganisationAvatarSliverAppBar"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // A bar that is always there keeps the viewport, and with it the header, at the same width
    // whether or not the content needs scrolling.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Reserves the expanded header's height at the top of the scrolled content; without it the
    // first children would lie hidden under the header.
    m_spacer = new QWidget(content);
    column->addWidget(m_spacer);
    for (QWidget *child : children)
        column->addWidget(child);
    column->addStretch(1);
    setWidget(content);

    // The header floats over the top of the page, pinned while it collapses.
    m_header = new QWidget(viewport());
    m_header->setObjectName(QStringLiteral("organisationHeader"));
    m_header->setAutoFillBackground(true);
    QPalette palette = m_header->palette();
    palette.setColor(QPalette::Window, MiravoltTheme::of(parent).theme().primaryColor);
    m_header->setPalette(palette);
    auto *headerLayout = new QVBoxLayout(m_header);
    headerLayout->setContentsMargins(0, 0, 0, 0);

    m_loader = new OrganisationPictureLoader(organisation, std::move(fetch), this);
    m_picture = new BuildImage(m_loader, m_header);
    headerLayout->addWidget(m_picture, 0, Qt::AlignTop);

    QEasingCurve standard(QEasingCurve::BezierSpline);
    standard.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
    m_scroll->setDuration(800);
    m_scroll->setEasingCurve(standard);
    // The animation moves the scroll bar and not the content, so layoutHeader runs for each step
    // just as it does when the user scrolls.
    connect(m_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { verticalScrollBar()->setValue(value.toInt()); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &WithOrganisationAvatarSliverAppBar::layoutHeader);
    if (organisation)
        connect(organisation, &OrganisationValue::changed, this, &WithOrganisationAvatarSliverAppBar::scrollToEnd);
    layoutHeader();
}

int WithOrganisationAvatarSliverAppBar::expandedHeight() const
{
    // The width of the window the page is in, as the layout sees the screen.
    return organisationHeaderHeight(window()->width());
}

void WithOrganisationAvatarSliverAppBar::scrollToEnd()
{
    QScrollBar *bar = verticalScrollBar();
    // Nothing to do when the page is at its end or too short to scroll.
    if (bar->maximum() - bar->value() <= 0)
        return;
    // A run still in progress is stopped and the new one starts from the position reached, so the
    // page does not jump.
    m_scroll->stop();
    m_scroll->setStartValue(bar->value());
    m_scroll->setEndValue(bar->maximum());
    m_scroll->start();
}

void WithOrganisationAvatarSliverAppBar::resizeEvent(QResizeEvent *event)
{
    // The base class first fits the content and the scroll range to the new size; the header is
    // then placed from the resulting scroll value.
    QScrollArea::resizeEvent(event);
    layoutHeader();
}

void WithOrganisationAvatarSliverAppBar::layoutHeader()
{
    const int expanded = expandedHeight();
    m_spacer->setFixedHeight(expanded);
    // With an expanded height of 300, a scroll value of 100 gives 200, and a value of 280 gives
    // max(56, 20) = 56, where the header stays pinned.
    const int height = std::max(collapsedHeight, expanded - verticalScrollBar()->value());
    m_header->setGeometry(0, 0, viewport()->width(), height);
    // The header and the content are siblings in the viewport, so the header has to be on top to
    // cover what scrolls beneath it.
    m_header->raise();
}

} // namespace widgets

#include "moc_organisation_header.cpp"
