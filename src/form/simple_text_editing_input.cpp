#include "form/simple_text_editing_input.h"

#include "form/editor_binding.h"
#include "form/growing_text_display.h"
#include "form/growing_text_edit.h"
#include "form/text_editing_controller.h"
#include "form/theme_stand_in.h"
#include "widgets/theme/miravolt_theme.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace form {

namespace {

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

void setPointSize14(QWidget *widget)
{
    QFont font = widget->font();
    font.setPixelSize(14);
    widget->setFont(font);
}

// An assistive tool asking about an input that paints its text is given the editor, made a
// turn later (not inside the question); it is told of the editor as of any widget shown.
QAccessibleInterface *editorForAssistiveTools(const QString &key, QObject *object)
{
    // Widgets ask too when shown, with no tool about.
    if (key == QLatin1String("form::SimpleTextEditingInput") && QAccessible::isActive())
        if (auto *input = qobject_cast<SimpleTextEditingInput *>(object); input && input->showsPaintedText())
            QMetaObject::invokeMethod(input, [input] { input->editor(); }, Qt::QueuedConnection);
    return nullptr;
}

} // namespace

void placeAfterInFocusChain(QWidget *anchor, QWidget *block)
{
    std::vector<QWidget *> members;
    for (QWidget *widget = block; widget == block || block->isAncestorOf(widget); widget = widget->nextInFocusChain()) {
        members.push_back(widget);
        if (widget->nextInFocusChain() == block)
            break;
    }
    // The tab order is set only between widgets that take the focus: each takes it for the
    // while. A widget with a focus proxy passes its policy on to the proxy (and on along the
    // proxy's own), so the proxies' policies are kept too, and put back after those of the
    // widgets leaning on them (an input before its picker inside it, say).
    struct Kept {
        QWidget *widget;
        Qt::FocusPolicy policy;
        int proxies;
    };
    std::vector<Kept> kept;
    std::set<QWidget *> seen;
    const auto keep = [&](QWidget *widget) {
        for (; widget && seen.insert(widget).second; widget = widget->focusProxy()) {
            int proxies = 0;
            for (const QWidget *proxy = widget->focusProxy(); proxy && proxies < 8; proxy = proxy->focusProxy())
                ++proxies;
            kept.push_back({widget, widget->focusPolicy(), proxies});
        }
    };
    keep(anchor);
    for (QWidget *widget : members)
        keep(widget);
    for (const Kept &each : kept)
        if (each.widget->focusPolicy() == Qt::NoFocus)
            each.widget->setFocusPolicy(Qt::TabFocus);
    QWidget *previous = anchor;
    for (QWidget *widget : members) {
        QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Kept &a, const Kept &b) { return a.proxies > b.proxies; });
    for (const Kept &each : kept)
        each.widget->setFocusPolicy(each.policy);
}

SimpleTextEditingInput::SimpleTextEditingInput(TextEditingController &controller, TextInputConfiguration configuration,
                                               Options options, QWidget *parent)
    : QWidget(parent), m_controller(controller),
      m_rules(std::move(configuration), options.obscure, options.singleLine), m_options(std::move(options))
{
    setObjectName(QStringLiteral("SimpleTextEditingInput"));
    connect(&m_controller, &TextEditingController::changed, this, [this] {
        if (m_display && !m_display->textChanged())
            makeDeferredEditor(Qt::OtherFocusReason);
    });
    build();
}

SimpleTextEditingInput::~SimpleTextEditingInput() = default;

void SimpleTextEditingInput::setConfiguration(TextInputConfiguration configuration)
{
    m_rules = TextEditorRules(std::move(configuration), m_options.obscure, m_options.singleLine);
    build();
}

bool SimpleTextEditingInput::editorHasFocus() const { return m_editor && m_editor->hasFocus(); }

void SimpleTextEditingInput::build()
{
    if (m_built) {
        // The views of the previous configuration go, then their layout.
        setFocusProxy(nullptr);
        if (m_display) {
            m_display = nullptr;
            m_ownDisplay.reset();
            showPaintedText(false);
        }
        m_handingOver = false;
        for (const QPointer<QWidget> &part : m_parts)
            delete part.data();
        m_parts.clear();
        delete layout();
    }
    m_built = true;
    m_editor = nullptr;
    const TextInputConfiguration &configuration = m_rules.configuration();
    // The views are laid out in this widget itself: one widget fewer in every form row. The
    // length counter goes under the row; without one the row is the widget's only layout (a
    // form holds hundreds of text inputs, and each layout costs in making, laying out and
    // destroying it).
    const bool readOnly = m_rules.mode() == TextEditorRules::Mode::ReadOnly;
    const bool withCounter = !readOnly && m_rules.lengthVisible(true);
    const bool painted = !readOnly && m_rules.mode() != TextEditorRules::Mode::SingleLine && m_options.deferEditor &&
                         !QAccessible::isActive() && GrowingTextDisplay::canShow(m_controller.value(), m_rules.maximumLines());
    const int inner = m_options.padding ? 0 : 8;
    if (painted && !withCounter && !configuration.prefixIcon && (!configuration.suffix || configuration.suffix->isEmpty())) {
        // The painted text alone: the input places it itself, with no layout (until the
        // editor is made).
        m_counter = nullptr;
        makeDisplay(nullptr, this, inner);
        showPaintedText(true);
        return;
    }
    QBoxLayout *column = nullptr;
    QHBoxLayout *row = nullptr;
    if (withCounter) {
        column = new QVBoxLayout(this);
        row = new QHBoxLayout;
        column->addLayout(row);
    } else {
        row = new QHBoxLayout(this);
        column = row;
    }
    column->setSpacing(0);
    row->setSpacing(0);

    if (readOnly) {
        column->setContentsMargins(m_options.padding.value_or(QMargins(8, 8, 8, 8)));
        if (configuration.prefixIcon) {
            row->addWidget(theme::iconLabel(*configuration.prefixIcon, widgets::MiravoltTheme::of(this).readOnlyFormFieldTextColor(), this));
            row->addSpacing(4);
        }
        auto *text = new QLabel(m_rules.readOnlyText(m_controller.text()), this);
        text->setObjectName(QStringLiteral("readOnlyText"));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setWordWrap(true);
        text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setTextColour(text, widgets::MiravoltTheme::of(this).readOnlyFormFieldTextColor());
        setPointSize14(text);
        row->addWidget(text, 1);
        if (configuration.suffix && !configuration.suffix->isEmpty()) {
            auto *suffix = new QLabel(*configuration.suffix, this);
            suffix->setObjectName(QStringLiteral("suffix"));
            suffix->setTextInteractionFlags(Qt::TextSelectableByMouse);
            setTextColour(suffix, widgets::MiravoltTheme::of(this).readOnlyFormFieldTextColor());
            setPointSize14(suffix);
            row->addWidget(suffix);
        }
        connect(&m_controller, &TextEditingController::changed, text,
                [this, text] { text->setText(m_rules.readOnlyText(m_controller.text())); });
        m_readOnlyText = text;
        m_editor = text;
        m_counter = nullptr;
        rememberParts();
        return;
    }

    column->setContentsMargins(padding());
    QWidget *icon = nullptr;
    if (configuration.prefixIcon) {
        icon = theme::iconLabel(*configuration.prefixIcon, widgets::MiravoltTheme::of(this).focusedTextColor(), this);
        icon->setMaximumWidth(18);
        row->addSpacing(inner);
        row->addWidget(icon);
    }
    if (m_rules.mode() == TextEditorRules::Mode::SingleLine) {
        auto *line = new QLineEdit(this);
        line->setFrame(false);
        line->setTextMargins(inner, inner, inner, inner);
        if (m_rules.obscure())
            line->setEchoMode(QLineEdit::Password);
        line->setPlaceholderText(m_options.hintText);
        new EditorBinding(m_controller, line, [this](const EditedText &edited) { edit(edited); });
        m_editor = line;
        setUpEditor(line);
        row->addWidget(line, 1);
    } else if (painted) {
        makeDisplay(row, icon ? icon : static_cast<QWidget *>(this), inner);
    } else {
        row->addWidget(makeGrowingEditor(false), 1);
    }
    if (configuration.suffix && !configuration.suffix->isEmpty()) {
        auto *suffix = new QLabel(*configuration.suffix, this);
        suffix->setObjectName(QStringLiteral("suffix"));
        row->addWidget(suffix);
    }
    // The counter shows only for a field with a length limit (and only while it has the focus).
    m_counter = nullptr;
    if (withCounter) {
        m_counter = new QLabel(this);
        m_counter->setObjectName(QStringLiteral("counter"));
        m_counter->setAlignment(Qt::AlignRight);
        column->addWidget(m_counter);
        connect(&m_controller, &TextEditingController::changed, m_counter, [this] { refreshFocusRules(); });
    }
    if (m_display)
        showPaintedText(true);
    else
        setFocusProxy(m_editor.data());
    refreshFocusRules();
    rememberParts();
}

QMargins SimpleTextEditingInput::padding() const { return m_options.padding.value_or(QMargins(3, 3, 3, 3)); }

void SimpleTextEditingInput::makeDisplay(QBoxLayout *row, QWidget *anchor, int inner)
{
    // The editor is made when first needed; until then the input paints its text.
    static const bool asked = (QAccessible::installFactory(&editorForAssistiveTools), true);
    Q_UNUSED(asked);
    std::optional<QColor> colour;
    if (m_rules.unknownType())
        colour = QColor::fromRgba(theme::errorTextColor);
    auto *display = new GrowingTextDisplay(
        m_controller, this,
        [this] {
            const GrowingTextDisplay *asking = m_display;
            QMetaObject::invokeMethod(
                this,
                [this, asking] {
                    if (m_display && m_display == asking)
                        makeDeferredEditor(Qt::OtherFocusReason);
                },
                Qt::QueuedConnection);
        },
        colour);
    m_display = display;
    m_displayRow = row;
    m_displayAnchor = anchor;
    if (row) {
        row->addItem(display);
        row->setStretch(row->count() - 1, 1);
    } else {
        m_ownDisplay.reset(display);
    }
    display->setLineRange(m_rules.minimumLines(), m_rules.maximumLines());
    display->setInnerMargins(QMargins(inner, inner, inner, inner));
    display->setPlaceholderText(m_options.hintText);
}

QSize SimpleTextEditingInput::sizeHint() const
{
    if (!m_ownDisplay)
        return QWidget::sizeHint();
    // As the layout of the text alone would make it.
    ensurePolished();
    const QMargins margins = padding();
    return m_ownDisplay->sizeHint().grownBy(margins);
}

QSize SimpleTextEditingInput::minimumSizeHint() const
{
    if (!m_ownDisplay)
        return QWidget::minimumSizeHint();
    ensurePolished();
    return m_ownDisplay->minimumSize().grownBy(padding());
}

void SimpleTextEditingInput::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_ownDisplay)
        m_ownDisplay->setGeometry(rect().marginsRemoved(padding()));
}

GrowingTextEdit *SimpleTextEditingInput::makeGrowingEditor(bool late)
{
    const int inner = m_options.padding ? 0 : 8;
    // An editor made after the input is built whole before it joins the input, so that
    // whoever watches the input's children (the field frame's long press) finds its parts
    // set up as in one made with the input.
    auto *edit = new GrowingTextEdit(late ? nullptr : this);
    edit->setLineRange(m_rules.minimumLines(), m_rules.maximumLines());
    edit->setInnerMargins(QMargins(inner, inner, inner, inner));
    edit->setPlaceholderText(m_options.hintText);
    if (late)
        edit->setParent(this);
    new EditorBinding(m_controller, edit, [this](const EditedText &edited) { this->edit(edited); });
    m_editor = edit;
    setUpEditor(edit);
    return edit;
}

void SimpleTextEditingInput::setLook(QWidget *view) const
{
    setPointSize14(view);
    // The frame and background of the row show through the borderless editor.
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    view->setPalette(palette);
    if (m_rules.unknownType())
        setTextColour(view, QColor::fromRgba(theme::errorTextColor));
}

void SimpleTextEditingInput::setUpEditor(QWidget *editor)
{
    editor->setObjectName(QStringLiteral("editor"));
    setLook(editor);
    editor->installEventFilter(this);
}

QWidget *SimpleTextEditingInput::editor() const
{
    if (m_display)
        const_cast<SimpleTextEditingInput *>(this)->makeDeferredEditor(Qt::OtherFocusReason);
    return m_editor;
}

QRect SimpleTextEditingInput::paintedTextRect() const { return m_display ? m_display->geometry() : QRect(); }

void SimpleTextEditingInput::showPaintedText(bool shown)
{
    // While the input paints its text it takes the focus, keys, drops and the input method
    // for the editor it stands in for, and shows the editor's pointer over the text.
    setFocusPolicy(shown ? Qt::StrongFocus : Qt::NoFocus);
    setAttribute(Qt::WA_InputMethodEnabled, shown);
    setAcceptDrops(shown);
    setMouseTracking(shown);
    if (!shown && testAttribute(Qt::WA_SetCursor))
        unsetCursor();
}

GrowingTextEdit *SimpleTextEditingInput::makeDeferredEditor(Qt::FocusReason reason)
{
    if (!m_display)
        return qobject_cast<GrowingTextEdit *>(m_editor.data());
    // Made by a press on the input (its focus comes first): the input keeps that press, its
    // moves and its release (and the menu a press may open) for the editor, as the widget
    // pressed does. A press beside the text ends this (see mousePressEvent).
    m_handingOver = reason == Qt::MouseFocusReason || (QGuiApplication::mouseButtons() == Qt::LeftButton && underMouse());
    std::unique_ptr<GrowingTextDisplay> display(m_ownDisplay ? m_ownDisplay.release() : m_display);
    m_display = nullptr;
    const QRect place = display->geometry();
    GrowingTextEdit *editor = makeGrowingEditor(true);
    m_parts.emplace_back(editor);
    placeAfterInFocusChain(m_displayAnchor ? m_displayAnchor.data() : this, editor);
    // Shown in the text's place before it joins the layout, the editor lays its text out at
    // its width first, and the layout finds it as high as the text at once.
    editor->setGeometry(place);
    editor->show();
    if (m_displayRow) {
        const int index = m_displayRow->indexOf(display.get());
        if (index >= 0) {
            m_displayRow->takeAt(index);
            m_displayRow->insertWidget(index, editor, 1);
        }
    } else if (!layout()) {
        // The layout the input has with an editor from the start.
        auto *row = new QHBoxLayout(this);
        row->setSpacing(0);
        row->setContentsMargins(padding());
        row->addWidget(editor, 1);
    }
    // The editor takes the focus the input has, or would get when its window is next active.
    if (hasFocus() || window()->focusWidget() == this)
        editor->setFocus(reason);
    showPaintedText(false);
    setFocusProxy(editor);
    update(place);
    Q_EMIT editorMade(editor);
    return editor;
}

bool SimpleTextEditingInput::forwardMouse(QMouseEvent *event)
{
    if (m_display ? !m_display->geometry().contains(event->position().toPoint()) : !m_handingOver)
        return false;
    QWidget *target = makeDeferredEditor(Qt::MouseFocusReason)->viewport();
    // Mapped through the window: a window system need not know where its windows are.
    const QPointF local = target->mapFrom(window(), mapTo(window(), event->position()));
    QMouseEvent copy(event->type(), local, event->scenePosition(), event->globalPosition(), event->button(),
                     event->buttons(), event->modifiers(), event->pointingDevice());
    copy.setTimestamp(event->timestamp());
    QCoreApplication::sendEvent(target, &copy);
    event->setAccepted(copy.isAccepted());
    return true;
}

void SimpleTextEditingInput::paintEvent(QPaintEvent *event)
{
    if (!m_display) {
        QWidget::paintEvent(event);
        return;
    }
    QPainter painter(this);
    m_display->paint(painter);
}

void SimpleTextEditingInput::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (m_display && event->type() == QEvent::FontChange)
        m_display->fontChanged();
}

void SimpleTextEditingInput::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (m_display)
        makeDeferredEditor(event->reason());
}

void SimpleTextEditingInput::mousePressEvent(QMouseEvent *event)
{
    // A press beside the text (on the margins, the icon or the unit) is not the editor's,
    // though it gave the input the focus and so made the editor.
    if (m_handingOver && m_editor && !m_editor->geometry().contains(event->position().toPoint()))
        m_handingOver = false;
    if (!forwardMouse(event))
        QWidget::mousePressEvent(event);
}

void SimpleTextEditingInput::mouseMoveEvent(QMouseEvent *event)
{
    if (m_handingOver) {
        forwardMouse(event);
        return;
    }
    // Moves without a button reach the input only while it paints its text.
    if (m_display && event->buttons() == Qt::NoButton) {
        const bool overText = m_display->geometry().contains(event->position().toPoint());
        if (overText && !testAttribute(Qt::WA_SetCursor))
            setCursor(Qt::IBeamCursor);
        else if (!overText && testAttribute(Qt::WA_SetCursor))
            unsetCursor();
    }
    QWidget::mouseMoveEvent(event);
}

void SimpleTextEditingInput::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_handingOver) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    forwardMouse(event);
    if (event->buttons() == Qt::NoButton)
        m_handingOver = false;
}

void SimpleTextEditingInput::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!forwardMouse(event))
        QWidget::mouseDoubleClickEvent(event);
}

void SimpleTextEditingInput::contextMenuEvent(QContextMenuEvent *event)
{
    const bool onText = m_display ? m_display->geometry().contains(event->pos())
                                  : m_handingOver && m_editor && m_editor->geometry().contains(event->pos());
    if (!onText) {
        QWidget::contextMenuEvent(event);
        return;
    }
    QWidget *target = makeDeferredEditor(Qt::MouseFocusReason)->viewport();
    QContextMenuEvent copy(event->reason(), target->mapFrom(window(), mapTo(window(), event->pos())), event->globalPos(),
                           event->modifiers());
    QCoreApplication::sendEvent(target, &copy);
    event->setAccepted(copy.isAccepted());
}

void SimpleTextEditingInput::keyPressEvent(QKeyEvent *event)
{
    if (!m_display) {
        QWidget::keyPressEvent(event);
        return;
    }
    QCoreApplication::sendEvent(makeDeferredEditor(Qt::OtherFocusReason), event);
}

void SimpleTextEditingInput::dragEnterEvent(QDragEnterEvent *event)
{
    // The editor under the pointer takes the drag from its next move on.
    if (m_display && m_display->geometry().contains(event->position().toPoint()))
        makeDeferredEditor(Qt::OtherFocusReason);
    event->ignore();
}

void SimpleTextEditingInput::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_display && m_display->geometry().contains(event->position().toPoint()))
        makeDeferredEditor(Qt::OtherFocusReason);
    event->ignore();
}

void SimpleTextEditingInput::rememberParts()
{
    for (QWidget *part : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        m_parts.emplace_back(part);
}

void SimpleTextEditingInput::edit(const EditedText &edited)
{
    m_controller.setValue(applyFormatters(m_rules.formatters(editorHasFocus()), m_controller.value(), edited));
}

void SimpleTextEditingInput::refreshFocusRules()
{
    if (!m_counter)
        return;
    const bool focused = editorHasFocus();
    m_counter->setText(m_rules.counterText(m_controller.text(), focused));
    m_counter->setVisible(m_rules.lengthVisible(focused));
}

bool SimpleTextEditingInput::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        refreshFocusRules();
        Q_EMIT focusChanged(event->type() == QEvent::FocusIn);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace form

#include "moc_simple_text_editing_input.cpp"
