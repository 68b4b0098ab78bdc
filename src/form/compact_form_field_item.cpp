#include "form/compact_form_field_item.h"

#include "form/record_button_decoration.h"
#include "form/theme_stand_in.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/widget_hooks.h"
#include "meta/log/console.h"
#include "meta/runtime/clock.h"
#include "meta/runtime/provider.h"

#include <QChildEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace form {

namespace {

using Rules = CompactFormFieldItemRules;

std::optional<QColor> fillOf(const QWidget *widget, Rules::Background background)
{
    if (background == Rules::Background::None)
        return std::nullopt;
    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(widget);
    return background == Rules::Background::Highlighted ? theme.highlightedListItemColor()
                                                        : theme.readOnlyBackgroundColor();
}

void setBackground(QWidget *box, Rules::Background background)
{
    const std::optional<QColor> fill = fillOf(box, background);
    box->setAutoFillBackground(fill.has_value());
    if (!fill)
        return;
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, *fill);
    box->setPalette(palette);
}

// The margins of the stacked layout's input box inside the item.
constexpr QMargins stackedInset{Rules::stackedInputLeft, Rules::stackedInputTop, Rules::stackedInputRight, 0};

// The box around the input (and its arrow) that paints the standard frame.
class FrameBox final : public QWidget {
public:
    FrameBox(const Rules &rules, QWidget *parent) : QWidget(parent), m_framed(rules.framed()), m_readOnly(rules.frameReadOnly())
    {
        setObjectName(QStringLiteral("RecordButtonDecoration"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_framed)
            return;
        QPainter painter(this);
        paintRecordButtonDecoration(painter, rect(), m_readOnly);
    }

private:
    bool m_framed;
    bool m_readOnly;
};

} // namespace

CompactFormFieldItem::CompactFormFieldItem(QWidget *label, QWidget *input, Flags flags,
                                           const meta::FieldState *fieldState, QWidget *actionBar, QWidget *parent)
    : CompactFormFieldItem(parent)
{
    place(label, input, flags, fieldState, actionBar);
}

CompactFormFieldItem::CompactFormFieldItem(QWidget *parent)
    : QWidget(parent), m_rules(Rules::Inputs{}), m_compactView(compactViewEnabled())
{
    setObjectName(QStringLiteral("CompactFormFieldItem"));
}

void CompactFormFieldItem::place(QWidget *label, QWidget *input, Flags flags, const meta::FieldState *fieldState,
                                 QWidget *actionBar)
{
    Q_ASSERT(!layout());
    // A form row lays itself out again as the setting stands at each new look.
    m_compactView = compactViewEnabled();
    m_rules = Rules::of(fieldState, flags);
    m_placed.emplace_back(input);
    if (label)
        m_placed.emplace_back(label);
    // The box around the input: the framed inner part itself, or a plain box for the bare input
    // of the compact view. Made once the label is placed, so that the input moves in after the
    // label (as the focus chain of a frame made of parentless views expects).
    const auto makeBox = [&]() -> QWidget * {
        QWidget *box = nullptr;
        if (m_compactView && m_rules.bareInput(true)) {
            box = new QWidget(this);
            auto *boxLayout = new QVBoxLayout(box);
            boxLayout->setContentsMargins(0, 0, 0, 0);
            boxLayout->addWidget(input);
            if (actionBar)
                actionBar->deleteLater();
        } else {
            // The label row carries the action bar in the stacked layout.
            if (!m_compactView && actionBar)
                actionBar->deleteLater();
            m_inner = new CompactFormFieldItemInput(m_rules, input, m_compactView ? actionBar : nullptr, this);
            box = m_inner;
        }
        box->setObjectName(QStringLiteral("inputBox"));
        setBackground(box, m_rules.background());
        m_box = box;
        m_placed.emplace_back(box);
        return box;
    };

    if (m_compactView) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto *labelColumn = new QWidget(this);
        labelColumn->setObjectName(QStringLiteral("labelColumn"));
        labelColumn->setFixedWidth(Rules::labelColumnWidth);
        m_placed.emplace_back(labelColumn);
        auto *labelLayout = new QVBoxLayout(labelColumn);
        labelLayout->setContentsMargins(0, Rules::compactLabelTop, 0, 0);
        if (label)
            labelLayout->addWidget(label);
        labelLayout->addStretch();
        row->addWidget(labelColumn, 0, Qt::AlignTop);
        row->addSpacing(Rules::compactInputLeft);
        auto *inputColumn = new QVBoxLayout;
        inputColumn->setContentsMargins(0, Rules::compactInputTop, 0, 0);
        inputColumn->addWidget(makeBox());
        row->addLayout(inputColumn, 1);
    } else {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        if (label)
            column->addWidget(label);
        m_inset = new QVBoxLayout;
        column->addLayout(m_inset);
        if (m_rules.showsDropDownArrow()) {
            m_inset->setContentsMargins(stackedInset);
            m_inset->addWidget(makeBox());
        } else {
            // The input sits in the box's place, inside the frame's line; the item paints the
            // box's fill and frame around it.
            const int line = m_rules.framed() ? 1 : 0;
            m_inset->setContentsMargins(stackedInset + QMargins(line, line, line, line));
            m_inset->addWidget(input);
            m_framedHere = input;
            if (actionBar)
                actionBar->deleteLater();
            if (m_rules.longPressText())
                m_press = new FieldPathPress(this, input, [this] { return m_rules.longPressText(); });
        }
    }
    m_label = label;
    if (m_proxiesFocus)
        setFocusProxy(input);
}

std::vector<QPointer<QWidget>> CompactFormFieldItem::takeOut()
{
    if (m_proxiesFocus)
        setFocusProxy(nullptr);
    delete layout();
    m_inset = nullptr;
    m_arrowColumnHere = nullptr;
    m_arrowHere = nullptr;
    delete m_press;
    m_press = nullptr;
    m_label = nullptr;
    m_box = nullptr;
    m_inner = nullptr;
    m_framedHere = nullptr;
    return std::exchange(m_placed, {});
}

QRect CompactFormFieldItem::inputBoxRect() const
{
    if (m_box)
        return m_box->geometry();
    if (!m_inset)
        return {};
    return m_inset->geometry().marginsRemoved(stackedInset);
}

std::optional<QColor> CompactFormFieldItem::inputBoxFill() const
{
    if (m_box)
        return m_box->autoFillBackground() ? std::optional<QColor>(m_box->palette().color(QPalette::Window)) : std::nullopt;
    return fillOf(this, m_rules.background());
}

void CompactFormFieldItem::paintEvent(QPaintEvent *)
{
    if (!m_framedHere)
        return;
    const QRect box = inputBoxRect();
    const std::optional<QColor> fill = fillOf(this, m_rules.background());
    if (!fill && !m_rules.framed())
        return;
    QPainter painter(this);
    if (fill)
        painter.fillRect(box, *fill);
    if (m_rules.framed())
        paintRecordButtonDecoration(painter, box, m_rules.frameReadOnly());
}

bool CompactFormFieldItem::restylesInPlace(Flags flags, const meta::FieldState *fieldState) const
{
    const Rules next = Rules::of(fieldState, flags);
    Rules::Inputs in = next.inputs();
    in.highlighted = m_rules.inputs().highlighted;
    in.readOnly = m_rules.inputs().readOnly;
    in.fieldStateReadOnly = m_rules.inputs().fieldStateReadOnly;
    // The compact view's frame box paints its own fill; the stacked frame is the inner part or
    // the item itself. An inner part made with the drop-down arrow hides it while the field is
    // read-only: the input then stands where the item would frame it, and the part paints the
    // same fill and frame there. An input the item frames itself (a drop-down field made
    // read-only) takes the arrow beside it where the inner part would hold it.
    const bool arrowFollows = next.showsDropDownArrow() == m_rules.showsDropDownArrow() ||
                              (m_inner && m_inner->hasArrow()) || m_framedHere;
    return !m_compactView && (m_inner || m_framedHere) && in == m_rules.inputs() && arrowFollows &&
           next.framed() == m_rules.framed();
}

void CompactFormFieldItem::restyle(QWidget *label, Flags flags, const meta::FieldState *fieldState)
{
    m_rules = Rules::of(fieldState, flags);
    if (m_box)
        setBackground(m_box, m_rules.background());
    if (m_inner)
        m_inner->setRules(m_rules);
    if (m_framedHere) {
        followArrowHere();
        update();
    }
    QWidget *old = m_label;
    if (label == old)
        return;
    QLayout *holder = old && old->parentWidget() ? old->parentWidget()->layout() : nullptr;
    if (!holder || !label) {
        delete label;
        return;
    }
    // Shown into an active layout, the label would lay the whole row out there and then, once
    // for each row restyled in the same turn: the layout is held while the label changes and
    // laid out once, with the others, in the next pass.
    holder->setEnabled(false);
    delete holder->replaceWidget(old, label, Qt::FindDirectChildrenOnly);
    delete old;
    m_label = label;
    std::erase_if(m_placed, [](const QPointer<QWidget> &view) { return view.isNull(); });
    m_placed.emplace_back(label);
    if (label->isHidden())
        label->show();
    holder->setEnabled(true);
    holder->invalidate();
}

void CompactFormFieldItem::followArrowHere()
{
    const bool shows = m_rules.showsDropDownArrow();
    if (!m_arrowHere && !shows)
        return;
    // Shown into an active layout, the arrow would lay the whole form out there and then, once
    // for each row turned in the same turn: the row's layout is held while the arrow changes
    // and laid out once, with the others, in the next pass.
    QLayout *rowLayout = layout();
    rowLayout->setEnabled(false);
    if (!m_arrowHere) {
        // Laid out as the inner part lays out its input and arrow: the input stays where it is
        // (a moved input is polished again with all its children), and the frame's line
        // around both is the inset's margin.
        auto *framed = new QHBoxLayout;
        framed->setContentsMargins(0, 0, 0, 0);
        framed->setSpacing(0);
        m_inset->removeWidget(m_framedHere);
        framed->addWidget(m_framedHere, 1);
        m_arrowColumnHere = new QVBoxLayout;
        m_arrowHere = new DropDownArrow(Rules::arrowSize, theme::dropDownArrowColor, this);
        m_arrowColumnHere->addWidget(m_arrowHere);
        m_arrowColumnHere->addStretch();
        framed->addLayout(m_arrowColumnHere);
        m_inset->addLayout(framed);
        m_placed.emplace_back(m_arrowHere);
    }
    // Hidden with no margins, the arrow's column takes no room: the input fills the frame.
    m_arrowColumnHere->setContentsMargins(shows ? QMargins(0, Rules::arrowInset, Rules::arrowInset, 0) : QMargins());
    m_arrowHere->setVisible(shows);
    rowLayout->setEnabled(true);
    rowLayout->invalidate();
}

CompactFormFieldItemInput::CompactFormFieldItemInput(const CompactFormFieldItemRules &rules, QWidget *input,
                                                     QWidget *actionBar, QWidget *parent)
    : QWidget(parent), m_rules(rules), m_input(input)
{
    setObjectName(QStringLiteral("CompactFormFieldItemInput"));
    // Without an action bar the frame is this widget's own rect, so it paints the frame itself:
    // one widget fewer in most form rows.
    m_paintsFrame = !actionBar;
    auto *row = new QHBoxLayout(this);
    row->setSpacing(0);
    QWidget *frame = this;
    QHBoxLayout *framed = row;
    if (actionBar) {
        row->setContentsMargins(0, 0, 0, 0);
        frame = new FrameBox(m_rules, this);
        framed = new QHBoxLayout(frame);
    }
    framed->setContentsMargins(m_rules.framed() ? QMargins(1, 1, 1, 1) : QMargins());
    framed->setSpacing(0);
    framed->addWidget(input, 1);
    if (m_rules.showsDropDownArrow()) {
        auto *arrowColumn = new QVBoxLayout;
        arrowColumn->setContentsMargins(0, Rules::arrowInset, Rules::arrowInset, 0);
        m_arrow = new DropDownArrow(Rules::arrowSize, theme::dropDownArrowColor, frame);
        arrowColumn->addWidget(m_arrow);
        arrowColumn->addStretch();
        framed->addLayout(arrowColumn);
        m_arrowColumn = arrowColumn;
    }
    if (actionBar) {
        row->addWidget(frame, 1);
        auto *bar = new QVBoxLayout;
        bar->setContentsMargins(Rules::actionBarLeft, Rules::actionBarTop, Rules::actionBarRight, 0);
        bar->addWidget(actionBar);
        bar->addStretch();
        row->addLayout(bar);
    }
    if (m_rules.longPressText())
        m_press = new FieldPathPress(this, input, [this] { return m_rules.longPressText(); });
    setFocusProxy(input);
}

void CompactFormFieldItemInput::setRules(const CompactFormFieldItemRules &rules)
{
    m_rules = rules;
    if (m_arrow && m_arrow->isHidden() == m_rules.showsDropDownArrow()) {
        // Hidden with no margins, the arrow's column takes no room: the input fills the frame.
        const bool shows = m_rules.showsDropDownArrow();
        m_arrowColumn->setContentsMargins(shows ? QMargins(0, Rules::arrowInset, Rules::arrowInset, 0) : QMargins());
        m_arrow->setVisible(shows);
    }
    update();
}

void CompactFormFieldItemInput::paintEvent(QPaintEvent *)
{
    if (!m_paintsFrame || !m_rules.framed())
        return;
    QPainter painter(this);
    paintRecordButtonDecoration(painter, rect(), m_rules.frameReadOnly());
}

FieldPathPress::FieldPathPress(QWidget *owner, QWidget *input, std::function<std::optional<std::string>()> text)
    : QObject(owner), m_owner(owner), m_text(std::move(text))
{
    if (input)
        watch(input);
}

void FieldPathPress::watch(QObject *object)
{
    object->installEventFilter(this);
    for (QObject *child : object->children())
        watch(child);
}

bool FieldPathPress::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            if (m_longPress)
                m_longPress->cancel();
            m_longPress = meta::runAfter(meta::Duration(QGuiApplication::styleHints()->mousePressAndHoldInterval()),
                                         this, [this] {
                                             m_longPress.reset();
                                             if (const auto text = m_text ? m_text() : std::nullopt)
                                                 show(QString::fromStdString(*text));
                                         });
        }
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Leave:
        if (m_longPress) {
            m_longPress->cancel();
            m_longPress.reset();
        }
        break;
    case QEvent::ChildAdded:
        watch(static_cast<QChildEvent *>(event)->child());
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FieldPathPress::show(const QString &text)
{
    if (!m_owner->isVisible())
        return;
    try {
        // The snack bar shown now is hidden first.
        widgets::showSnackBar(m_owner, text);
    } catch (const std::exception &error) {
        meta::consolePrint(std::string("Could not show tooltip: ") + error.what());
    }
}


} // namespace form

#include "moc_compact_form_field_item.cpp"
