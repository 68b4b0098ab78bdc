/*
 * Shows a document's picture in a list tile or full screen, and offers a file icon, a link button
 * or a format text for documents shown without one. Both picture paths meet in DocumentImage: a
 * coroutine asks getImageProviderForDocument for a source, the source goes to the loader, and the
 * loader's signals drive the progress ring and the pixmap. Tiles paint the pixmap themselves,
 * placed by placeImage, while the interactive form puts it in a zoomable scene. ImageViewer adds
 * the bar, the stash warning and deletion around that form.
 */
#include "documents/document_viewers.h"

#include "documents/document_actions.h"
#include "documents/files/file_transfer_store.h"

#include "form/formatted_text.h"
#include "widgets/dialogs/message_dialog.h"
#include "widgets/display/display_panels.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/navigation/navigator.h"
#include "widgets/notifications/notification_scope.h"
#include "widgets/tabs/indicator_icon.h"

#include "meta/results/err.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace documents {

namespace {

constexpr int kLargeTitleSize = 22;
constexpr int kMediumTitleSize = 16;
constexpr int kSmallBodySize = 12;

// Black at 45 % on a light page, white at 60 % on a dark one.
QColor mutedIconColor(const QWidget *widget)
{
    // Lightness runs from 0 to 255, so 128 splits it in the middle. The last QColor argument is
    // the alpha: 153 / 255 = 0.6 and 115 / 255 = 0.45.
    const bool dark = widget->palette().color(QPalette::Window).lightness() < 128;
    return dark ? QColor(255, 255, 255, 153) : QColor(0, 0, 0, 115);
}

QToolButton *glyphButton(const QString &name, QColor color, const QString &tooltip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(QIcon(widgets::glyphPixmap(widgets::materialIcon(name), 24, color)));
    button->setIconSize({24, 24});
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 6px; }"));
    return button;
}

// Wheel zoom and drag pan.
class ZoomView final : public QGraphicsView {
public:
    using QGraphicsView::QGraphicsView;

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        // The factors are inverses, 1.25 * 0.8 = 1, so one step in and one step out give the old
        // scale again.
        const double factor = event->angleDelta().y() > 0 ? 1.25 : 0.8;
        scale(factor, factor);
        event->accept();
    }
};

} // namespace

QWidget *statusIconWidget(const StatusIcon &icon, QWidget *parent)
{
    const widgets::Glyph glyph = widgets::materialIcon(statusGlyphName(icon.glyph));
    QWidget *widget = nullptr;
    // The two widgets take size and colour in opposite order. Both colours go through
    // QColor::fromRgba, which keeps the alpha byte that the QColor(QRgb) constructor would ignore.
    if (icon.blinking)
        widget = new widgets::IndicatorIcon(glyph, QColor::fromRgba(icon.color), icon.size, parent);
    else
        widget = new widgets::GlyphIcon(glyph, icon.size, QColor::fromRgba(icon.color), parent);
    if (!icon.tooltip.empty())
        widget->setToolTip(QString::fromStdString(icon.tooltip));
    return widget;
}

ImageProgressRing::ImageProgressRing(QWidget *parent) : QWidget(parent)
{
    setFixedSize(20, 20);
    // The ring lies over the picture, and clicks, drags and wheel steps must reach what is beneath
    // it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ImageProgressRing::setValue(std::optional<double> value)
{
    m_value = value;
    update();
}

void ImageProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(QColor(0xFF, 0xFF, 0xFF, 60), 3));
    painter.drawEllipse(box);
    painter.setPen(QPen(QColor::fromRgba(statusColors::blue), 3, Qt::SolidLine, Qt::RoundCap));
    // Without a known share the ring shows a fixed three-quarter arc. Known values are held to
    // 0..1, so a count above the announced total still draws one full turn.
    const double share = m_value ? std::clamp(*m_value, 0.0, 1.0) : 0.75;
    // Qt counts arcs in sixteenths of a degree from three o'clock, anticlockwise when positive. 90
    // * 16 starts at the top and the minus sign runs clockwise: a share of 0.25 spans -1440, a
    // quarter turn that ends at three o'clock.
    painter.drawArc(box, 90 * 16, -int(share * 360 * 16));
}

// Gives the part of the picture to draw and where in the box it goes, both centred. contain keeps
// the whole picture and may leave bars; cover fills the box and crops the picture. Neither
// distorts it, since one scale serves both directions.
ImagePlacement placeImage(QSizeF picture, QSizeF box, ImageFit fit)
{
    // An empty picture or box has no usable scale: the divisions below could yield infinity, zero
    // or NaN.
    if (picture.isEmpty() || box.isEmpty())
        return {};
    const double sx = box.width() / picture.width();
    const double sy = box.height() / picture.height();
    if (fit == ImageFit::contain) {
        // The smaller scale lets both sides fit. For 800 x 400 in a 400 x 300 box, min(0.5, 0.75)
        // = 0.5 shows 400 x 200, placed 50 down to centre it.
        const double s = std::min(sx, sy);
        const QSizeF shown = picture * s;
        return {QRectF(QPointF(0, 0), picture),
                QRectF(QPointF((box.width() - shown.width()) / 2, (box.height() - shown.height()) / 2), shown)};
    }
    // The larger scale fills both sides, and the box is divided by it to get the part of the
    // picture to cut out. With the same sizes s = 0.75, so about 533 x 400 is taken, starting
    // about 133 from the left.
    const double s = std::max(sx, sy);
    const QSizeF taken(box.width() / s, box.height() / s);
    return {QRectF(QPointF((picture.width() - taken.width()) / 2, (picture.height() - taken.height()) / 2), taken),
            QRectF(QPointF(0, 0), box)};
}

DocumentImage::DocumentImage(std::optional<ImageSource> source, bool interactive, std::optional<int> height,
                             QWidget *parent)
    : QWidget(parent), m_interactive(interactive), m_height(height), m_loader(new ImageLoader(this)),
      m_ring(new ImageProgressRing(this))
{
    m_ring->hide();
    // Only the interactive form gets the label, the scene and the view. The other has no child
    // widget but the ring and draws in paintEvent, so code shared by both must check these
    // pointers first.
    if (m_interactive) {
        auto *layout = new QStackedLayout(this);
        layout->setStackingMode(QStackedLayout::StackAll);
        m_notLoaded = new QLabel(QStringLiteral("not loaded"), this);
        m_notLoaded->setAlignment(Qt::AlignCenter);
        m_notLoaded->setStyleSheet(QStringLiteral("color: white;"));
        m_scene = new QGraphicsScene(this);
        m_view = new ZoomView(m_scene, this);
        m_view->setDragMode(QGraphicsView::ScrollHandDrag);
        m_view->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        m_view->setRenderHint(QPainter::SmoothPixmapTransform);
        layout->addWidget(m_notLoaded);
        layout->addWidget(m_view);
    }
    if (m_height)
        setFixedHeight(*m_height);
    connect(m_loader, &ImageLoader::progress, this, [this](qint64 received, qint64 total) {
        // A total of zero or less means the size is unknown; the ring then falls back to its fixed
        // arc.
        m_ring->setValue(total > 0 ? std::optional<double>(double(received) / double(total)) : std::nullopt);
    });
    connect(m_loader, &ImageLoader::loaded, this, [this](const QPixmap &pixmap) {
        m_ring->hide();
        showPixmap(pixmap);
        Q_EMIT imageLoaded();
    });
    connect(m_loader, &ImageLoader::failed, this, [this](const QString &reason) {
        m_ring->hide();
        if (m_notLoaded && m_pixmap.isNull()) {
            m_notLoaded->setText(QStringLiteral("not loaded"));
            m_notLoaded->setToolTip(reason);
        }
    });
    // Read afresh: a document's file or thumbnail may have changed since it was cached.
    if (source)
        evictImage(*source);
    // Comes after the connects, so that a signal sent while start() is still running is not
    // missed.
    setSource(std::move(source));
}

ImageFit DocumentImage::fit() const
{
    // paintEvent asks for this on each paint, so a changed setting shows at the next repaint
    // without loading again. An unset one counts as contain.
    return meta::getSetting(&meta::showFullImage).value_or(true) ? ImageFit::contain : ImageFit::cover;
}

void DocumentImage::setSource(std::optional<ImageSource> source)
{
    m_source = std::move(source);
    if (m_notLoaded)
        m_notLoaded->setVisible(!m_source);
    if (m_view)
        m_view->setVisible(bool(m_source));
    // m_pixmap is kept, but paintEvent draws nothing without a source, so the update() blanks the
    // tile.
    if (!m_source) {
        m_ring->hide();
        update();
        return;
    }
    m_ring->setValue(std::nullopt);
    // The previous picture stays on screen while the new one loads.
    m_ring->setVisible(m_interactive || m_pixmap.isNull());
    // The ring is created before the view, its sibling, and would otherwise lie under it.
    m_ring->raise();
    placeRing();
    m_loader->start(*m_source);
}

void DocumentImage::setImageHeight(int height)
{
    m_height = height;
    setFixedHeight(height);
    updateGeometry();
}

void DocumentImage::showPixmap(const QPixmap &pixmap)
{
    m_pixmap = pixmap;
    if (m_interactive) {
        // clear() deletes the old item, so m_item dangles until the next line sets it again.
        m_scene->clear();
        m_item = m_scene->addPixmap(pixmap);
        m_item->setTransformationMode(Qt::SmoothTransformation);
        // A scene's automatic rectangle grows with its items but does not shrink, so a small
        // picture after a large one would keep too much room to pan in.
        m_scene->setSceneRect(m_item->boundingRect());
        m_view->resetTransform();
        m_view->fitInView(m_item, Qt::KeepAspectRatio);
    }
    update();
}

QSize DocumentImage::sizeHint() const
{
    return {400, m_height.value_or(300)};
}

void DocumentImage::placeRing()
{
    m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
}

void DocumentImage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeRing();
    // Fitting again on each resize also drops the user's zoom. Before the first picture there is
    // no item to fit.
    if (m_interactive && m_item)
        m_view->fitInView(m_item, Qt::KeepAspectRatio);
}

void DocumentImage::paintEvent(QPaintEvent *)
{
    // The view draws the interactive form, so painting here would put a second picture behind its
    // transparent background.
    if (m_interactive || m_pixmap.isNull() || !m_source)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const ImagePlacement placement = placeImage(m_pixmap.size(), size(), fit());
    painter.drawPixmap(placement.target, m_pixmap, placement.source);
}

// The limits are exclusive: 599 gives 250, 600 gives 300 and 1500 gives 400.
int imageTileHeightForScreenWidth(int width)
{
    if (width < 600)
        return 250;
    if (width < 1000)
        return 300;
    if (width < 1500)
        return 350;
    return 400;
}

DocumentImageTile::DocumentImageTile(miravolt_api::Document document, QWidget *parent)
    : QWidget(parent), m_document(std::move(document))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The height follows the primary screen, not the tile, and is chosen once here. With no
    // screen, 1024 leads to 350.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->size().width() : 1024;
    m_image = new DocumentImage(std::nullopt, false, imageTileHeightForScreenWidth(screenWidth), this);
    layout->addWidget(m_image, 1);
    // A QCoro task starts at once and runs on after the returned Task is dropped, so the
    // constructor does not wait for the source.
    findSource();
}

QCoro::Task<void> DocumentImageTile::findSource()
{
    QPointer<DocumentImageTile> self(this);
    std::shared_ptr<const FileUploadTask> task = fileTransfers().forDocument<FileUploadTask>(m_document);
    std::optional<ImageSource> source = co_await getImageProviderForDocument(m_document, true, std::move(task));
    // Without a source the tile keeps its height and stays blank.
    if (self && source)
        m_image->setSource(std::move(source));
}

DocumentLink::DocumentLink(miravolt_api::Document document, QWidget *parent)
    : QWidget(parent), m_document(std::move(document))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new QToolButton(this);
    m_button->setAutoRaise(true);
    m_button->setIcon(QIcon(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("insert_drive_file")),
                                                 kMediumTitleSize, mutedIconColor(this))));
    m_button->setIconSize({kMediumTitleSize, kMediumTitleSize});
    m_button->setToolTip(QString::fromStdString(m_document.link()));
    layout->addWidget(m_button, 0, Qt::AlignLeft);
    connect(m_button, &QToolButton::clicked, this,
            [this] { form::onDocumentLinkTapped(this, QString::fromStdString(m_document.link())); });
}

// A description X with default extension y gives "X (y)"; without an extension the brackets are
// left out as well, and no content type gives "Unsupported".
QString fileFormatText(const std::optional<meta::SupportedContentType> &contentType)
{
    if (!contentType)
        return QStringLiteral("Unsupported");
    QString text = QString::fromStdString(contentType->description);
    if (const std::string extension = contentType->defaultFileExtension(); !extension.empty())
        text += QStringLiteral(" (") + QString::fromStdString(extension) + QStringLiteral(")");
    return text;
}

DocumentUnknownIconAndText::DocumentUnknownIconAndText(Qt::Alignment alignment, QColor textColor,
                                                       std::optional<meta::SupportedContentType> contentType,
                                                       bool showText, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->setAlignment(alignment);
    // Material "insert_drive_file", which the glyph table does not name.
    layout->addWidget(new widgets::GlyphIcon(widgets::Glyph{widgets::IconFont::Material, 0xe24d}, kLargeTitleSize,
                                             textColor, this));
    if (showText) {
        m_text = new QLabel(fileFormatText(contentType), this);
        m_text->setWordWrap(true);
        // Two lines at most, measured in the font the text is drawn in.
        QFont font = m_text->font();
        font.setPixelSize(kLargeTitleSize);
        m_text->setFont(font);
        m_text->setMaximumHeight(2 * QFontMetrics(font).lineSpacing() + 4);
        m_text->setStyleSheet(QStringLiteral("color: %1;").arg(textColor.name(QColor::HexArgb)));
        layout->addWidget(m_text);
    }
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
}

QString DocumentUnknownIconAndText::text() const
{
    return m_text ? m_text->text() : QString();
}

DocumentUnknown::DocumentUnknown(const miravolt_api::Document &document, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DocumentUnknownIconAndText(Qt::AlignLeft, mutedIconColor(this),
                                                     meta::SupportedContentType::selectContentTypeForMimeType(
                                                         document.contenttype()),
                                                     false, this),
                      0, Qt::AlignLeft);
}

AddDocumentIcon::AddDocumentIcon(bool busy, QWidget *parent) : QWidget(parent), m_busy(busy)
{
    // Twice 12 makes 24, which leaves room for the ring's fixed 20 pixels.
    const int side = 2 * kSmallBodySize;
    setFixedSize(side, side);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (busy) {
        auto *ring = new ImageProgressRing(this);
        layout->addWidget(ring, 0, Qt::AlignCenter);
    } else {
        layout->addWidget(new widgets::GlyphIcon(widgets::materialIcon(QStringLiteral("check")), side, Qt::white, this),
                          0, Qt::AlignCenter);
    }
}

ImageViewer::ImageViewer(miravolt_api::Document document, bool allowDelete, QWidget *parent)
    : QWidget(parent), m_document(std::move(document)), m_allowDelete(allowDelete)
{
    // The object names tie the style sheet to the viewer and its bar; a bare background rule would
    // pass down to the child widgets as well.
    setObjectName(QStringLiteral("imageViewer"));
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#imageViewer { background: black; } #imageViewerBar { background: black; }"
                                 " #imageViewerBar QLabel { color: white; font-size: 18px; }"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("imageViewerBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 4, 8, 4);
    QToolButton *back = glyphButton(QStringLiteral("arrow_back"), Qt::white, QStringLiteral("Close"), bar);
    connect(back, &QToolButton::clicked, this, &ImageViewer::close);
    barRow->addWidget(back);
    barRow->addWidget(new QLabel(QString::fromStdString(m_document.documentdescription()), bar), 1);
    m_warning = glyphButton(QStringLiteral("warning"), QColor(0xFF, 0xEB, 0x3B), QStringLiteral("Stashed"), bar);
    // Stays hidden until load() finds a stash entry and sets m_stashKey, which the click needs.
    m_warning->hide();
    connect(m_warning, &QToolButton::clicked, this, [this] {
        if (m_stashKey)
            documentActionServices().showRestoredCommand(this, *m_stashKey);
    });
    barRow->addWidget(m_warning);
    if (m_allowDelete) {
        m_delete = glyphButton(QStringLiteral("delete"), Qt::white, QStringLiteral("Delete"), bar);
        connect(m_delete, &QToolButton::clicked, this, [this] { confirmDelete(); });
        barRow->addWidget(m_delete);
    }
    column->addWidget(bar);

    // The body's snack bars and dialogs show over the viewer.
    widgets::NotificationScopeOptions scope;
    // Builds the body that load() later puts the picture into. The label lies at index 0 and, if
    // the upload task holds an error, a message overlay follows it.
    scope.builder = [this](QWidget *parent) {
        m_body = new QWidget(parent);
        auto *stack = new QStackedLayout(m_body);
        stack->setStackingMode(QStackedLayout::StackAll);
        m_notLoaded = new QLabel(QStringLiteral("not loaded"), m_body);
        m_notLoaded->setAlignment(Qt::AlignCenter);
        m_notLoaded->setStyleSheet(QStringLiteral("color: white;"));
        stack->addWidget(m_notLoaded);
        if (const auto task = fileTransfers().forDocument<FileUploadTask>(m_document); task && !task->uploadTask().error.empty()) {
            widgets::StatusMessageOptions options;
            options.backgroundColor = QColor::fromRgba(statusColors::red);
            options.color = Qt::white;
            auto *overlay = new QWidget(m_body);
            auto *overlayColumn = new QVBoxLayout(overlay);
            m_errorMessage = widgets::statusMessage(QString::fromStdString(task->uploadTask().error), options, overlay);
            overlayColumn->addStretch(1);
            overlayColumn->addWidget(m_errorMessage);
            overlayColumn->addStretch(1);
            // The overlay covers the whole body, so without this it would take the wheel and drag
            // meant for the picture.
            overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
            stack->addWidget(overlay);
        }
        return m_body;
    };
    column->addWidget(new widgets::NotificationScope(std::move(scope), this), 1);
    // Relies on m_body, which the scope's builder sets, so it has to come after the scope is
    // created.
    load();
}

QSize ImageViewer::sizeHint() const
{
    if (parentWidget())
        return parentWidget()->size();
    return {900, 700};
}

QCoro::Task<void> ImageViewer::load()
{
    QPointer<ImageViewer> self(this);
    QCoro::Task<std::optional<store::StashEntryInfo>> finding = documentActionServices().findStashedDocument(m_document);
    const std::optional<store::StashEntryInfo> stash = co_await std::move(finding);
    std::optional<ImageSource> source = co_await getImageProviderForDocument(m_document, false);
    if (!self)
        co_return;
    if (stash) {
        m_stashKey = stash->recordKey;
        m_warning->show();
    }
    // Without a source the "not loaded" label stays, and ready() is still sent.
    if (source) {
        m_image = new DocumentImage(std::move(source), true, std::nullopt, m_body);
        // The cast holds because the builder gives m_body a QStackedLayout. Index 1 is right after
        // the label and before an error overlay.
        auto *stack = static_cast<QStackedLayout *>(m_body->layout());
        stack->insertWidget(1, m_image);
        m_notLoaded->hide();
        if (m_errorMessage)
            m_errorMessage->parentWidget()->raise();
    }
    Q_EMIT ready();
}

QCoro::Task<void> ImageViewer::confirmDelete()
{
    QPointer<ImageViewer> self(this);
    // Lives in the coroutine frame, which stays alive while the dialog is awaited, so the action
    // may hold a reference to it. Cancel, or leaving the dialog without a choice, keeps it false.
    bool chosen = false;
    widgets::MessageDialogOptions options;
    options.barrierDismissible = true;
    options.actions = {{QStringLiteral("Cancel"), [] {}}, {QStringLiteral("Delete"), [&chosen] { chosen = true; }}};
    co_await widgets::displayOptions(this, QStringLiteral("Delete \"%1\"?").arg(QString::fromStdString(m_document.documentdescription())),
                                     std::move(options));
    if (self && chosen)
        co_await deleteDocument();
}

QCoro::Task<void> ImageViewer::deleteDocument()
{
    QPointer<ImageViewer> self(this);
    const meta::Result<> deleted = co_await performDeleteDocument(m_document);
    if (!self)
        co_return;
    // Not found counts as done, since the document is already gone; other failures are shown and
    // leave the viewer open.
    if (deleted.isFailure() && !meta::notFound(deleted)) {
        documentActionServices().showError(this, deleted.error());
        co_return;
    }
    close();
}

void ImageViewer::close()
{
    // Inside a navigator, closing goes through the navigation; alone the viewer is a window of its
    // own, and the WA_DeleteOnClose set by showImageViewer then frees it.
    if (widgets::Navigator::nearest(this))
        widgets::handleCloseNavigation(this);
    else
        QWidget::close();
}

void showImageViewer(QWidget *context, const miravolt_api::Document &document, bool allowDelete)
{
    // Without a context there is no navigator to look up, so the viewer becomes its own window. It
    // has no parent, so sizeHint gives 900 x 700 and closing has to delete it.
    if (!context) {
        auto *viewer = new ImageViewer(document, allowDelete);
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->resize(viewer->sizeHint());
        viewer->show();
        return;
    }
    widgets::Navigator *navigator = widgets::Navigator::of(context);
    auto *viewer = new ImageViewer(document, allowDelete);
    navigator->push(viewer, widgets::RouteOptions{true, true});
}

} // namespace documents

#include "moc_document_viewers.cpp"
