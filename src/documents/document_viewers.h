#pragma once

// The views of a document's content: the image viewer page, the image (zoomable, or fitted in
// a card), the image tile of a card, the link icon, the file-kind icon and text, the status
// icon and the busy or ready icon of the add-document button.

#include "documents/document_image.h"
#include "documents/document_status.h"

#include "meta/json/supported_content_type.h"
#include "meta/keys/record_key.h"

#include "miravolt_software/api_v4/documents.pb.h"

#include <QCoroTask>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>

class QGraphicsPixmapItem;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QToolButton;

namespace documents {

class ImageLoader;

// The status icon drawn: an IndicatorIcon when it blinks, else a still glyph; its tooltip.
QWidget *statusIconWidget(const StatusIcon &icon, QWidget *parent = nullptr);

// A 20 × 20 ring of the loaded share; a three-quarter ring while the total is unknown.
class ImageProgressRing final : public QWidget {
    Q_OBJECT
public:
    explicit ImageProgressRing(QWidget *parent = nullptr);
    // none: indeterminate.
    void setValue(std::optional<double> value);
    std::optional<double> value() const { return m_value; }
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<double> m_value;
};

// How a picture fills a box: the whole picture inside it, or the box covered (cropping).
enum class ImageFit { contain, cover };
// The part of the picture shown and where it goes in the box.
struct ImagePlacement {
    QRectF source;
    QRectF target;
};
ImagePlacement placeImage(QSizeF picture, QSizeF box, ImageFit fit);

// The document's picture. Interactive: "not loaded" without a source, else a zoomable and
// pannable view with the progress ring centred while it loads. Not interactive: an empty box
// without a source, else the picture fitted or covering by the showFullImage setting, the
// previous picture staying while a new one loads. Made afresh, it drops its source from the
// image cache.
class DocumentImage final : public QWidget {
    Q_OBJECT
public:
    DocumentImage(std::optional<ImageSource> source, bool interactive, std::optional<int> height = std::nullopt,
                  QWidget *parent = nullptr);

    void setSource(std::optional<ImageSource> source);
    void setImageHeight(int height);
    bool interactive() const { return m_interactive; }
    bool hasImage() const { return !m_pixmap.isNull(); }
    const QPixmap &pixmap() const { return m_pixmap; }
    ImageProgressRing *progressRing() const { return m_ring; }
    QLabel *notLoadedLabel() const { return m_notLoaded; }
    QGraphicsView *view() const { return m_view; }
    ImageFit fit() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void imageLoaded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showPixmap(const QPixmap &pixmap);
    void placeRing();

    bool m_interactive;
    std::optional<int> m_height;
    std::optional<ImageSource> m_source;
    QPixmap m_pixmap;
    ImageLoader *m_loader;
    ImageProgressRing *m_ring;
    QLabel *m_notLoaded = nullptr;
    QGraphicsView *m_view = nullptr;
    QGraphicsScene *m_scene = nullptr;
    QGraphicsPixmapItem *m_item = nullptr;
};

// The height of an image tile on a screen this wide: 250 below 600, 300 below 1000, 350
// below 1500, else 400.
int imageTileHeightForScreenWidth(int width);

// A card's picture: the document's thumbnail (its upload task's file first) across the full
// width, as high as the screen's width asks.
class DocumentImageTile final : public QWidget {
    Q_OBJECT
public:
    explicit DocumentImageTile(miravolt_api::Document document, QWidget *parent = nullptr);
    DocumentImage *image() const { return m_image; }

private:
    QCoro::Task<void> findSource();

    miravolt_api::Document m_document;
    DocumentImage *m_image;
};

// The file icon of a web link; a click hands the Link to form::onDocumentLinkTapped.
class DocumentLink final : public QWidget {
    Q_OBJECT
public:
    explicit DocumentLink(miravolt_api::Document document, QWidget *parent = nullptr);
    QToolButton *button() const { return m_button; }

private:
    miravolt_api::Document m_document;
    QToolButton *m_button;
};

// A file icon in the large title's size and colour, then (with showText) the content type's
// description, or "Unsupported", and " (<extension>)".
class DocumentUnknownIconAndText final : public QWidget {
    Q_OBJECT
public:
    DocumentUnknownIconAndText(Qt::Alignment alignment, QColor textColor,
                               std::optional<meta::SupportedContentType> contentType, bool showText,
                               QWidget *parent = nullptr);
    // The file-format text; empty without showText.
    QString text() const;

private:
    QLabel *m_text = nullptr;
};

// "Unsupported" without a type, else its description and " (<extension>)" when it has one.
QString fileFormatText(const std::optional<meta::SupportedContentType> &contentType);

// The file-kind icon of a document that is neither an image nor a link.
class DocumentUnknown final : public QWidget {
    Q_OBJECT
public:
    explicit DocumentUnknown(const miravolt_api::Document &document, QWidget *parent = nullptr);
};

// The add-document button's icon: a white ring while busy, else a white check mark.
class AddDocumentIcon final : public QWidget {
    Q_OBJECT
public:
    explicit AddDocumentIcon(bool busy, QWidget *parent = nullptr);
    bool busy() const { return m_busy; }

private:
    bool m_busy;
};

// The document's picture on a black page: the title bar holds a yellow warning when the
// document has a stash entry (opening the stored command) and a white delete with
// `allowDelete`; an upload error shows over the picture in white on red.
class ImageViewer final : public QWidget {
    Q_OBJECT
public:
    ImageViewer(miravolt_api::Document document, bool allowDelete, QWidget *parent = nullptr);

    const miravolt_api::Document &document() const { return m_document; }
    QToolButton *warningButton() const { return m_warning; }
    QToolButton *deleteButton() const { return m_delete; }
    DocumentImage *image() const { return m_image; }
    QLabel *notLoadedLabel() const { return m_notLoaded; }
    QWidget *uploadErrorMessage() const { return m_errorMessage; }
    // Asks `Delete "<description>"?` with "Cancel" and "Delete"; Delete deletes and closes.
    QCoro::Task<void> confirmDelete();
    // Deletes, then closes on success or not-found; shows any other failure.
    QCoro::Task<void> deleteDocument();

    QSize sizeHint() const override;

Q_SIGNALS:
    // Once the stash entry and the image source are known.
    void ready();

private:
    QCoro::Task<void> load();
    void close();

    miravolt_api::Document m_document;
    bool m_allowDelete;
    std::optional<meta::RecordKey> m_stashKey;
    QWidget *m_body;
    QToolButton *m_warning = nullptr;
    QToolButton *m_delete = nullptr;
    DocumentImage *m_image = nullptr;
    QLabel *m_notLoaded = nullptr;
    QWidget *m_errorMessage = nullptr;
};

// Shows the viewer as a dialog over the page of `context` (a window of its own without one).
void showImageViewer(QWidget *context, const miravolt_api::Document &document, bool allowDelete);

} // namespace documents
