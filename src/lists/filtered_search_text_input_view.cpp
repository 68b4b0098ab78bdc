/*
 * Builds the search box and links it to a filter controller in both directions: edits go out as
 * filter texts, and indexing progress comes back as a note beside the input. The box starts from
 * the controller's current text, but does not follow later changes of it. Both the box and the
 * note also work without a controller.
 */
#include "lists/filtered_search_text_input_view.h"

#include "lists/filter_tool_bar_rules.h"
#include "lists/filtered_list_controller.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace lists {

namespace {

constexpr int iconSize = 18;
constexpr int iconBox = 32;

// A magnifying glass in grey.
QPixmap searchIcon(qreal ratio)
{
    // The bitmap has physical pixels, while the device pixel ratio lets the painter work in
    // logical ones: at ratio 2 it is 36 pixels wide and the drawing below still uses 0 to 18.
    QPixmap pixmap(QSize(iconSize, iconSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xFF9E9E9E), 2));
    painter.drawEllipse(QRectF(2, 2, 10, 10));
    painter.drawLine(QPointF(11, 11), QPointF(16, 16));
    return pixmap;
}

} // namespace

void bindIndexingNote(QLabel *note, FilteredListController *controller)
{
    // Hidden first, so that a note without a controller stays out of sight.
    note->hide();
    if (!controller)
        return;
    const auto show = [note, controller] {
        const FilteredListController::IndexingProgress progress = controller->indexingProgress();
        const QString text = indexingText(progress.read, progress.total);
        note->setText(text);
        note->setVisible(!text.isEmpty());
    };
    // With the note as context object, the connection ends when either the note or the controller
    // is destroyed, so the captured pointers are not used after that.
    QObject::connect(controller, &FilteredListController::indexingChanged, note, show);
    // Indexing may already be under way when the note is bound; without this call it would stay
    // hidden until the next signal.
    show();
}

FilteredSearchTextInputView::FilteredSearchTextInputView(FilteredListController *controller, int /*lines*/,
                                                         std::optional<QMargins> margin, std::optional<QString> hint,
                                                         QWidget *parent)
    : QWidget(parent), m_controller(controller), m_input(new QLineEdit(this)), m_indexing(new QLabel(this))
{
    setObjectName(QStringLiteral("FilteredSearchTextInputView"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(margin.value_or(defaultMargin));

    auto *box = new QFrame(this);
    box->setObjectName(QStringLiteral("searchBox"));
    // The selector names this one frame because QLabel derives from QFrame: a plain QFrame rule
    // would draw the border around the icon and the note too.
    box->setStyleSheet(QStringLiteral("QFrame#searchBox { border: 1px solid #9E9E9E; border-radius: 5px; }"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *icon = new QLabel(box);
    icon->setObjectName(QStringLiteral("searchIcon"));
    icon->setMinimumSize(iconBox, iconBox);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(searchIcon(devicePixelRatioF()));
    row->addWidget(icon);

    m_input->setObjectName(QStringLiteral("filterInput"));
    m_input->setFrame(false);
    m_input->setTextMargins(0, 0, 0, 0);
    m_input->setPlaceholderText(hint.value_or(QStringLiteral("Filter items")));
    m_input->setStyleSheet(QStringLiteral("QLineEdit { color: black; background: transparent; }"));
    QPalette palette = m_input->palette();
    palette.setColor(QPalette::PlaceholderText, QColor(0xFF9E9E9E));
    m_input->setPalette(palette);
    if (controller)
        m_input->setText(controller->filterToken());
    row->addWidget(m_input, 1);
    m_indexing->setObjectName(QStringLiteral("filterIndexing"));
    m_indexing->setParent(box);
    m_indexing->setContentsMargins(4, 0, 8, 0);
    m_indexing->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    row->addWidget(m_indexing);
    outer->addWidget(box);
    bindIndexingNote(m_indexing, controller);

    setFocusProxy(m_input);
    // textEdited reports the user's edits only, so a text set by code, like the initial one above,
    // is not sent back to the controller.
    connect(m_input, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (!m_controller)
            return;
        // Counts code points, not UTF-16 units: an emoji stored as a surrogate pair has length 1
        // here. Thus "ab" hands on an empty text and "abc" is handed on as typed.
        const qsizetype length = text.toUcs4().size();
        m_controller->setFilterToken(length == 1 || length == 2 ? QString() : text);
    });
}

void FilteredSearchTextInputView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The focus is taken on every show, not just the first, so typing can start at once.
    m_input->setFocus(Qt::OtherFocusReason);
}

} // namespace lists

#include "moc_filtered_search_text_input_view.cpp"
