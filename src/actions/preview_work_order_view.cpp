/*
 * Shows a work order's preview as either one label or one PDF viewer and swaps them as the report
 * changes. PreviewWorkOrderView asks previewContent() what to show when it is built and again on
 * the model's changed signal. The PDF viewer takes its view from a module loaded at run time and
 * lays two ScrollThumbs over it, because the view's own scroll bars are switched off. Those hidden
 * bars still hold the scroll position: dragging a thumb sets the bar's value, and the bar's
 * signals then move the thumb.
 */
#include "actions/preview_work_order_view.h"

#include "actions/pdf_view_module.h"
#include "actions/work_order_report.h"
#include "platform/module_loader.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace actions {

namespace {

constexpr int kThumbThickness = 8;
constexpr int kThumbLength = 100;

} // namespace

// Scales linearly over the thumb's free travel, track - thumb. Value 50 of maximum 200 on a track
// of 500 with a thumb of 100 gives 50 * 400 / 200 = 100. The product is taken in 64 bits because
// it can exceed an int; with nothing to scroll or no room to travel the result is 0.
int thumbOffset(int value, int maximum, int track, int thumb)
{
    if (maximum <= 0 || track <= thumb)
        return 0;
    return int(qint64(std::clamp(value, 0, maximum)) * (track - thumb) / maximum);
}

// The inverse of thumbOffset(): offset 100 in its example gives 100 * 200 / 400 = 50. The clamp
// lets a drag run past either end of the track and stop at 0 or the maximum.
int valueForThumbOffset(int offset, int maximum, int track, int thumb)
{
    if (maximum <= 0 || track <= thumb)
        return 0;
    return int(qint64(std::clamp(offset, 0, track - thumb)) * maximum / (track - thumb));
}

ScrollThumb::ScrollThumb(QScrollBar *bar, Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent), m_bar(bar), m_orientation(orientation)
{
    setObjectName(orientation == Qt::Vertical ? QStringLiteral("verticalThumb") : QStringLiteral("horizontalThumb"));
    if (orientation == Qt::Vertical)
        setFixedSize(kThumbThickness, kThumbLength);
    else
        setFixedSize(kThumbLength, kThumbThickness);
    setCursor(Qt::OpenHandCursor);
    connect(bar, &QScrollBar::valueChanged, this, &ScrollThumb::place);
    connect(bar, &QScrollBar::rangeChanged, this, &ScrollThumb::place);
}

// One thickness shorter than the parent's side, so the two thumbs cannot overlap in the bottom
// right corner.
int ScrollThumb::track() const
{
    return m_orientation == Qt::Vertical ? parentWidget()->height() - kThumbThickness
                                         : parentWidget()->width() - kThumbThickness;
}

void ScrollThumb::place()
{
    const int at = thumbOffset(m_bar->value(), m_bar->maximum(), track(), kThumbLength);
    if (m_orientation == Qt::Vertical)
        move(parentWidget()->width() - kThumbThickness, at);
    else
        move(at, parentWidget()->height() - kThumbThickness);
    setVisible(m_bar->maximum() > 0);
    // The thumb is a sibling of the view and outside the layout, so it has to be kept on top by
    // hand.
    raise();
}

void ScrollThumb::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x9E, 0x9E, 0x9E));
    painter.drawRoundedRect(rect(), 4, 4);
}

void ScrollThumb::mousePressEvent(QMouseEvent *event)
{
    // Remembers where along its length the thumb was gripped, so that this point stays under the
    // cursor during the drag.
    m_grab = m_orientation == Qt::Vertical ? int(event->position().y()) : int(event->position().x());
    event->accept();
}

void ScrollThumb::mouseMoveEvent(QMouseEvent *event)
{
    // Measured in the parent's coordinates because the thumb moves while it is dragged, which
    // shifts its own.
    const QPoint inParent = mapToParent(event->position().toPoint());
    const int offset = (m_orientation == Qt::Vertical ? inParent.y() : inParent.x()) - m_grab;
    m_bar->setValue(valueForThumbOffset(offset, m_bar->maximum(), track(), kThumbLength));
    event->accept();
}

PdfFileViewer::PdfFileViewer(const QString &path, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PdfFileViewer"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QString failure;
    const auto create = reinterpret_cast<pdf_module::CreatePdfView>(platform::loadModuleEntry(
        platform::modulePaths(QStringLiteral(MIRAVOLT_PDF_VIEWER_MODULE)), pdf_module::createPdfViewSymbol, failure));
    m_view = create ? qobject_cast<QAbstractScrollArea *>(create(path, this)) : nullptr;
    if (!m_view) {
        m_failure = new QLabel(QStringLiteral("The PDF viewer cannot be started: ") + failure, this);
        m_failure->setObjectName(QStringLiteral("pdfViewerFailure"));
        m_failure->setWordWrap(true);
        m_failure->setAlignment(Qt::AlignCenter);
        layout->addWidget(m_failure);
        return;
    }
    // The module makes the document a direct child of this viewer and names it, so it is found
    // without linking to Qt PDF here.
    m_document = findChild<QObject *>(QStringLiteral("pdfDocument"), Qt::FindDirectChildrenOnly);
    layout->addWidget(m_view);
    m_vertical = new ScrollThumb(m_view->verticalScrollBar(), Qt::Vertical, this);
    m_horizontal = new ScrollThumb(m_view->horizontalScrollBar(), Qt::Horizontal, this);
}

// A resize moves the edges the thumbs stand on even when the scroll range stays the same. Both are
// null when the module gave no view.
void PdfFileViewer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_vertical)
        m_vertical->place();
    if (m_horizontal)
        m_horizontal->place();
}

PreviewWorkOrderView::PreviewWorkOrderView(std::optional<miravolt_api::Report> report, WorkOrderReport *model,
                                           QWidget *parent)
    : QWidget(parent), m_report(std::move(report)), m_model(model)
{
    setObjectName(QStringLiteral("PreviewWorkOrderView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_model)
        connect(m_model, &WorkOrderReport::changed, this, &PreviewWorkOrderView::refresh);
    refresh();
}

void PreviewWorkOrderView::refresh()
{
    if (!m_model)
        return;
    const PreviewContent content = previewContent(*m_model, m_report);
    if (content.kind == PreviewContent::Kind::Pdf) {
        // The same file keeps its viewer, and with it the scroll position.
        if (m_viewer && m_shownFile == content.file)
            return;
        delete m_message;
        m_message = nullptr;
        delete m_viewer;
        m_viewer = new PdfFileViewer(content.file, this);
        m_shownFile = content.file;
        layout()->addWidget(m_viewer);
        return;
    }
    // Deleting a child widget also takes it out of the layout, so the label can take its place.
    delete m_viewer;
    m_viewer = nullptr;
    m_shownFile.clear();
    if (!m_message) {
        m_message = new QLabel(this);
        m_message->setObjectName(QStringLiteral("previewMessage"));
        m_message->setAlignment(Qt::AlignCenter);
        m_message->setWordWrap(true);
        layout()->addWidget(m_message);
    }
    m_message->setText(content.text);
    m_message->setStyleSheet(QStringLiteral("font-size: 16px; color: %1;")
                                 .arg(content.kind == PreviewContent::Kind::Error ? QStringLiteral("#D32F2F")
                                                                                  : QStringLiteral("#9E9E9E")));
}

} // namespace actions

#include "moc_preview_work_order_view.cpp"
