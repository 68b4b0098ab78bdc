#include "form/growing_text_display.h"

#include "form/growing_text_edit.h"
#include "form/text_editing_controller.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QContextMenuEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <climits>
#include <cmath>

namespace form {

namespace {

// A plain-text document's default margin around its text.
constexpr int kDocumentMargin = 4;

// The paragraphs a plain-text document makes of a text: it breaks at line feeds, carriage
// returns (a CR LF pair once) and paragraph separators.
QStringList paragraphsOf(const QString &text)
{
    QStringList paragraphs;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            continue;
        if (ch == u'\n' || ch == u'\r' || ch == QChar::ParagraphSeparator || ch == QChar(0xfdd0) || ch == QChar(0xfdd1)) {
            paragraphs.append(current);
            current.clear();
        } else {
            current.append(ch);
        }
    }
    paragraphs.append(current);
    return paragraphs;
}

// Puts `block` and the widgets inside it right after `anchor` in the focus chain, in their
// present order, as if they had been made where the anchor was.
void placeAfterInFocusChain(QWidget *anchor, QWidget *block)
{
    std::vector<QWidget *> members;
    for (QWidget *widget = block; widget == block || block->isAncestorOf(widget); widget = widget->nextInFocusChain()) {
        members.push_back(widget);
        if (widget->nextInFocusChain() == block)
            break;
    }
    // The tab order is set only between widgets that take the focus: each takes it for the
    // while. A widget with a focus proxy passes its policy on to the proxy, so the policies
    // are put back in reverse order (a proxy inside the block comes before the widgets that
    // lean on it).
    std::vector<std::pair<QWidget *, Qt::FocusPolicy>> policies;
    policies.emplace_back(anchor, anchor->focusPolicy());
    for (QWidget *widget : members)
        policies.emplace_back(widget, widget->focusPolicy());
    for (const auto &[widget, policy] : policies)
        if (widget->focusPolicy() == Qt::NoFocus)
            widget->setFocusPolicy(Qt::TabFocus);
    QWidget *previous = anchor;
    for (QWidget *widget : members) {
        QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
    for (auto it = policies.rbegin(); it != policies.rend(); ++it)
        it->first->setFocusPolicy(it->second);
}

// An assistive tool asking about a display is given the editor, made a turn later (not
// inside the question); it is told of the editor as of any widget shown.
QAccessibleInterface *editorForAssistiveTools(const QString &key, QObject *object)
{
    // Widgets ask too when shown, with no tool about.
    if (QAccessible::isActive() && key == QLatin1String("form::GrowingTextDisplay"))
        if (auto *display = qobject_cast<GrowingTextDisplay *>(object))
            QMetaObject::invokeMethod(display, [display] { display->editor(); }, Qt::QueuedConnection);
    return nullptr;
}

} // namespace

GrowingTextDisplay::GrowingTextDisplay(const TextEditingController &controller, EditorMaker makeEditor, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_makeEditor(std::move(makeEditor))
{
    static const bool asked = (QAccessible::installFactory(&editorForAssistiveTools), true);
    Q_UNUSED(asked);
    setObjectName(QStringLiteral("editorDisplay"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&controller, &TextEditingController::changed, this, &GrowingTextDisplay::textChanged);
}

GrowingTextDisplay::~GrowingTextDisplay() = default;

bool GrowingTextDisplay::canShow(const EditedText &value, int maximumLines)
{
    if (value.base != value.extent)
        return false;
    return maximumLines <= 0 || paragraphsOf(value.text).size() <= maximumLines;
}

void GrowingTextDisplay::setLineRange(int minimumLines, int maximumLines)
{
    m_minimumLines = std::max(1, minimumLines);
    m_maximumLines = maximumLines;
    m_laidOut = false;
    updateGeometry();
    update();
}

void GrowingTextDisplay::setInnerMargins(const QMargins &margins)
{
    m_inner = margins;
    updateGeometry();
    update();
}

void GrowingTextDisplay::setPlaceholderText(const QString &text)
{
    m_placeholder = text;
    update();
}

GrowingTextEdit *GrowingTextDisplay::editor() { return makeEditor(Qt::OtherFocusReason); }

int GrowingTextDisplay::lineCount() const
{
    ensureLayout();
    return m_lines;
}

int GrowingTextDisplay::shownLines() const
{
    const int lines = std::max(lineCount(), m_minimumLines);
    return m_maximumLines > 0 ? std::min(lines, m_maximumLines) : lines;
}

void GrowingTextDisplay::ensureLayout() const
{
    if (m_laidOut)
        return;
    m_laidOut = true;
    m_paragraphs.clear();
    m_lines = 0;
    QTextOption option;
    option.setWrapMode(m_maximumLines == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    const qreal available = (m_layoutWidth > 0 ? qreal(m_layoutWidth) : qreal(INT_MAX)) - 2 * kDocumentMargin;
    for (const QString &paragraph : paragraphsOf(m_controller.text())) {
        auto layout = std::make_unique<QTextLayout>(paragraph, font());
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        qreal height = 0;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(available);
            line.setPosition(QPointF(kDocumentMargin, height));
            height += line.height();
            if (line.leading() < 0)
                height += std::ceil(line.leading());
        }
        layout->endLayout();
        m_lines += std::max(1, layout->lineCount());
        m_paragraphs.push_back(std::move(layout));
    }
}

int GrowingTextDisplay::heightForLines(int lines) const
{
    const QMargins margins = contentsMargins();
    return lines * fontMetrics().lineSpacing() + 2 * kDocumentMargin + margins.top() + margins.bottom() + m_inner.top() +
           m_inner.bottom();
}

QSize GrowingTextDisplay::sizeHint() const { return QSize(256, heightForLines(shownLines())); }

QSize GrowingTextDisplay::minimumSizeHint() const { return QSize(40, heightForLines(shownLines())); }

void GrowingTextDisplay::textChanged()
{
    if (m_editor)
        return;
    const EditedText &value = m_controller.value();
    const int before = m_laidOut ? shownLines() : -1;
    m_laidOut = false;
    if (value.base != value.extent || overflows()) {
        makeEditor(Qt::OtherFocusReason);
        return;
    }
    if (shownLines() != before)
        updateGeometry();
    update();
}

bool GrowingTextDisplay::overflows() const { return m_maximumLines > 0 && lineCount() > m_maximumLines; }

void GrowingTextDisplay::paintEvent(QPaintEvent *)
{
    if (m_editor)
        return;
    QPainter painter(this);
    const QRect viewport = contentsRect().marginsRemoved(m_inner);
    painter.setClipRect(viewport);
    painter.translate(viewport.topLeft());
    if (m_controller.text().isEmpty()) {
        if (m_placeholder.isEmpty())
            return;
        painter.setPen(palette().placeholderText().color());
        painter.drawText(QRectF(0, 0, viewport.width(), viewport.height()).adjusted(kDocumentMargin, kDocumentMargin, 0, 0),
                         Qt::AlignTop | Qt::TextWordWrap, m_placeholder);
        return;
    }
    ensureLayout();
    painter.setPen(palette().text().color());
    QPointF offset(0, kDocumentMargin);
    for (const auto &paragraph : m_paragraphs) {
        if (offset.y() > viewport.height())
            break;
        paragraph->draw(&painter, offset);
        offset.ry() += paragraph->boundingRect().bottom();
    }
}

void GrowingTextDisplay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int width = std::max(0, contentsRect().marginsRemoved(m_inner).width());
    if (width == m_layoutWidth)
        return;
    const int before = shownLines();
    m_layoutWidth = width;
    m_laidOut = false;
    if (overflows()) {
        // Wrapped at this width the text is taller than the editor; it scrolls in the editor
        // (made once the layout that resized the display is done).
        QMetaObject::invokeMethod(this, [this] { makeEditor(Qt::OtherFocusReason); }, Qt::QueuedConnection);
        return;
    }
    if (shownLines() != before)
        updateGeometry();
}

void GrowingTextDisplay::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_laidOut = false;
        updateGeometry();
    }
}

GrowingTextEdit *GrowingTextDisplay::makeEditor(Qt::FocusReason reason)
{
    if (m_editor)
        return m_editor;
    QWidget *host = parentWidget();
    // Made by a left press on the display (its focus comes first): the display keeps the moves
    // and the release of that press, as the widget pressed does. (Another button may open the
    // editor's menu, which takes the release.)
    const bool pressed = QGuiApplication::mouseButtons() == Qt::LeftButton && underMouse();
    GrowingTextEdit *editor = m_makeEditor();
    m_editor = editor;
    placeAfterInFocusChain(this, editor);
    // Shown in the display's place before it joins the layout, the editor lays its text out
    // at its width first, and the layout finds it as high as the display at once.
    editor->setGeometry(geometry());
    if (!isHidden())
        editor->show();
    else if (testAttribute(Qt::WA_WState_ExplicitShowHide))
        editor->hide();
    if (host && host->layout())
        delete host->layout()->replaceWidget(this, editor);
    // The editor takes the focus the display has, or would get when its window is next active.
    QWidget *windowFocus = window()->focusWidget();
    if (hasFocus() || windowFocus == this)
        editor->setFocus(reason);
    setFocusPolicy(Qt::NoFocus);
    Q_EMIT editorMade(editor);
    if (pressed) {
        // Under the editor, painting nothing, until the press is released.
        editor->raise();
        m_handingOver = true;
        return editor;
    }
    hide();
    deleteLater();
    return editor;
}

void GrowingTextDisplay::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    makeEditor(event->reason());
}

void GrowingTextDisplay::forwardMouse(QMouseEvent *event)
{
    QWidget *target = makeEditor(Qt::MouseFocusReason)->viewport();
    // Mapped through the window: a window system need not know where its windows are.
    const QPointF local = target->mapFrom(window(), mapTo(window(), event->position()));
    QMouseEvent copy(event->type(), local, event->scenePosition(), event->globalPosition(), event->button(),
                     event->buttons(), event->modifiers(), event->pointingDevice());
    copy.setTimestamp(event->timestamp());
    QCoreApplication::sendEvent(target, &copy);
    event->setAccepted(copy.isAccepted());
}

void GrowingTextDisplay::forwardToEditor(QEvent *event)
{
    GrowingTextEdit *editor = makeEditor(Qt::OtherFocusReason);
    QCoreApplication::sendEvent(editor, event);
}

void GrowingTextDisplay::mousePressEvent(QMouseEvent *event) { forwardMouse(event); }

void GrowingTextDisplay::mouseMoveEvent(QMouseEvent *event)
{
    // Moves without a button reach the display only while it is the one shown.
    if (m_editor)
        forwardMouse(event);
    else
        event->ignore();
}

void GrowingTextDisplay::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_editor) {
        event->ignore();
        return;
    }
    forwardMouse(event);
    if (m_handingOver && event->buttons() == Qt::NoButton) {
        m_handingOver = false;
        hide();
        deleteLater();
    }
}

void GrowingTextDisplay::mouseDoubleClickEvent(QMouseEvent *event) { forwardMouse(event); }

void GrowingTextDisplay::contextMenuEvent(QContextMenuEvent *event)
{
    QWidget *target = makeEditor(Qt::MouseFocusReason)->viewport();
    QContextMenuEvent copy(event->reason(), target->mapFrom(window(), mapTo(window(), event->pos())), event->globalPos(),
                           event->modifiers());
    QCoreApplication::sendEvent(target, &copy);
    event->setAccepted(copy.isAccepted());
}

void GrowingTextDisplay::keyPressEvent(QKeyEvent *event) { forwardToEditor(event); }

void GrowingTextDisplay::dragEnterEvent(QDragEnterEvent *event)
{
    // The editor under the pointer takes the drag from its next move on.
    makeEditor(Qt::OtherFocusReason);
    event->ignore();
}

} // namespace form

#include "moc_growing_text_display.cpp"
