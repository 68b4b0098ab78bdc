#include "widgets/display/form_field_label.h"

#include "widgets/display/press_gesture.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/theme/theme_roles.h"
#include "widgets/widget_hooks.h"

#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace widgets {

namespace {

void styleText(QLabel *label, int pixelSize, int weight, const QColor &color)
{
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

QWidget *padded(QWidget *child, QMargins margins, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    layout->addWidget(child);
    return box;
}

} // namespace

QString formFieldLabelText(const QString &text, bool required)
{
    if (text == QLatin1String(" "))
        return {};
    return required ? text + QStringLiteral(" *") : text;
}

HelpTextPlacement helpTextPlacement(const std::optional<QString> &helpText, bool showHelpTextSetting)
{
    if (!helpText)
        return HelpTextPlacement::None;
    return showHelpTextSetting ? HelpTextPlacement::UnderLabel : HelpTextPlacement::Icon;
}

HelpTooltip::HelpTooltip(QString helpText, QWidget *parent) : QWidget(parent), m_helpText(std::move(helpText))
{
    setObjectName(QStringLiteral("helpTooltip"));
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 8, 10, 0);
    QColor accent = QColor::fromRgba(0xFF448AFF);
    accent.setAlphaF(0.5f);
    const int size = MiravoltTheme::of(parent).theme().titleMedium.pixelSize;
    layout->addWidget(new GlyphIcon(materialIcon("help"), size, accent, this));
    auto *gesture = new PressGesture(this);
    connect(gesture, &PressGesture::tapped, this, [this] { openFormattedText(this, m_helpText); });
}

FormFieldItemLabel::FormFieldItemLabel(const QString &text, Options options, QWidget *parent) : WrappingLabel(QString(), parent)
{
    setObjectName(QStringLiteral("formFieldItemLabel"));
    const bool compact = meta::getSetting(&meta::showCompactView).value_or(false);
    m_compact = compact;
    const bool helpUnder = meta::getSetting(&meta::showHelpText).value_or(false);
    const MiravoltTheme theme = MiravoltTheme::of(parent);
    const TextStyle body = theme.theme().bodyMedium;
    const HelpTextPlacement placement = helpTextPlacement(options.helpText, helpUnder);
    if (options.actionBar && compact) {
        delete options.actionBar;
        options.actionBar = nullptr;
    }
    const QString shown = formFieldLabelText(text, options.required);
    m_themeColour = body.color;
    const QColor colour = options.color.value_or(body.color);

    if (placement == HelpTextPlacement::None) {
        // The label's own margins pad it.
        m_label = this;
        setText(shown);
        setContentsMargins(10, 8, 10, 0);
        styleText(this, body.pixelSize, 700, colour);
        if (options.actionBar)
            takeBar(options.actionBar);
    } else {
        m_label = new WrappingLabel(shown);
        m_label->setObjectName(QStringLiteral("label"));
        styleText(m_label, body.pixelSize, 700, colour);

        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);

        QWidget *labelPart = nullptr;
        switch (placement) {
        case HelpTextPlacement::UnderLabel: {
            labelPart = new QWidget(this);
            auto *column = new QVBoxLayout(labelPart);
            column->setContentsMargins(11, 0, 10, 0);
            column->setSpacing(0);
            column->addWidget(m_label);
            m_helpLabel = new WrappingLabel(*options.helpText, labelPart);
            m_helpLabel->setObjectName(QStringLiteral("helpText"));
            styleText(m_helpLabel, 12, 400, QColor::fromRgba(0xFF757575));
            column->addWidget(m_helpLabel);
            break;
        }
        case HelpTextPlacement::Icon: {
            labelPart = new QWidget(this);
            auto *line = new QHBoxLayout(labelPart);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(0);
            line->addWidget(padded(m_label, QMargins(10, 8, 10, 0), labelPart));
            m_helpTooltip = new HelpTooltip(*options.helpText, labelPart);
            line->addWidget(m_helpTooltip);
            line->addStretch(1);
            break;
        }
        case HelpTextPlacement::None:
            // A plain label, above.
            break;
        }
        row->addWidget(labelPart, 3);
        if (options.actionBar) {
            m_actionBar = options.actionBar;
            row->addWidget(m_actionBar, 0, Qt::AlignRight | Qt::AlignVCenter);
        }
    }

    if (options.toolTip && !options.toolTip->isEmpty() && !m_helpLabel) {
        m_toolTip = options.toolTip;
        watchLongPress();
    }
}

void FormFieldItemLabel::watchLongPress()
{
    delete m_longPress;
    m_longPress = nullptr;
    if (m_hold)
        m_hold->cancel();
    m_hold.reset();
    m_watchesOwnPresses = plain();
    if (m_watchesOwnPresses)
        return;
    auto *gesture = new PressGesture(m_label);
    connect(gesture, &PressGesture::longPressed, this, [this, tip = *m_toolTip] { showSnackBar(this, tip); });
    m_longPress = gesture;
}

bool FormFieldItemLabel::event(QEvent *event)
{
    // As the press gesture takes the presses on its target: the left button's press and release
    // go no further, a press held for the delay is a long press.
    // The bar's size hint or size policy changed (a child's updateGeometry asks its parent).
    if (event->type() == QEvent::LayoutRequest && plain() && m_actionBar)
        placeBar();
    // A press on the bar's column (beside its button, or above or below the bar) is not a press
    // on the text.
    const auto onText = [this](QEvent *event) {
        const QSize room = barRoom();
        const int x = static_cast<QMouseEvent *>(event)->position().toPoint().x();
        return room.isEmpty() || (layoutDirection() == Qt::RightToLeft ? x >= room.width() : x < width() - room.width());
    };
    if (m_watchesOwnPresses && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && onText(event)) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_hold = meta::runAfter(longPressDelay, this, [this] { showSnackBar(this, *m_toolTip); });
        } else {
            if (m_hold)
                m_hold->cancel();
            m_hold.reset();
        }
        return true;
    }
    return WrappingLabel::event(event);
}

void FormFieldItemLabel::setActionBar(QWidget *actionBar)
{
    if (!actionBar || m_actionBar || m_compact) {
        delete actionBar;
        return;
    }
    // A part shown under a shown label lays out every layout above it at once, the whole form's
    // once for each label given a bar in the same turn: the layout the label is in is held
    // while the label changes, and laid out with the others in the next pass.
    QLayout *holder = parentWidget() ? parentWidget()->layout() : nullptr;
    const bool holds = holder && holder->isEnabled();
    if (holds)
        holder->setEnabled(false);
    if (plain()) {
        takeBar(actionBar);
        if (isVisible())
            actionBar->show();
    } else {
        auto *row = static_cast<QHBoxLayout *>(layout());
        row->setEnabled(false);
        m_actionBar = actionBar;
        row->addWidget(m_actionBar, 0, Qt::AlignRight | Qt::AlignVCenter);
        if (isVisible())
            actionBar->show();
        row->setEnabled(true);
        row->invalidate();
    }
    if (holds) {
        holder->setEnabled(true);
        holder->invalidate();
    }
}

void FormFieldItemLabel::takeBar(QWidget *actionBar)
{
    m_actionBar = actionBar;
    actionBar->setParent(this);
    actionBar->installEventFilter(this);
    placeBar();
}

QSize FormFieldItemLabel::barRoom() const
{
    if (!m_actionBar || (m_actionBar->isHidden() && !m_actionBar->sizePolicy().retainSizeWhenHidden()))
        return {};
    // As a layout sizes an item: its size hint within its minimum and maximum sizes.
    return m_actionBar->sizeHint().expandedTo(m_actionBar->minimumSize()).boundedTo(m_actionBar->maximumSize());
}

void FormFieldItemLabel::placeBar()
{
    if (!plain() || !m_actionBar)
        return;
    const QSize room = barRoom();
    setContentsMargins(10, 8, 10 + room.width(), 0);
    if (room.isEmpty())
        return;
    const int height = std::min(this->height(), room.height());
    m_actionBar->setGeometry(QStyle::visualRect(layoutDirection(), rect(),
                                                QRect(width() - room.width(), (this->height() - height) / 2, room.width(), height)));
}

bool FormFieldItemLabel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_actionBar && plain() && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        placeBar();
    return WrappingLabel::eventFilter(watched, event);
}

void FormFieldItemLabel::resizeEvent(QResizeEvent *event)
{
    WrappingLabel::resizeEvent(event);
    placeBar();
}

void FormFieldItemLabel::restyle(const QString &text, bool required, const std::optional<QColor> &color)
{
    const QString shown = formFieldLabelText(text, required);
    if (m_label->text() != shown)
        m_label->setText(shown);
    const QColor colour = color.value_or(m_themeColour);
    if (m_label->palette().color(QPalette::WindowText) != colour) {
        QPalette p = m_label->palette();
        p.setColor(QPalette::WindowText, colour);
        m_label->setPalette(p);
    }
}

namespace {

// The size hint of a label of `text` in `font` with a text's own margins: a word-wrapped label
// picks the width of its hint from its width less its margins, so a plain label's own hint,
// its right margin widened by the bar, would be narrower than the box of text and bar was. One
// label, never shown, measures them all (its answers kept in the labels' shared table).
QSize textPartSizeHint(const QString &text, const QFont &font)
{
    static QPointer<WrappingLabel> measurer;
    if (!measurer) {
        measurer = new WrappingLabel(QString());
        measurer->setAttribute(Qt::WA_DontShowOnScreen);
        measurer->setContentsMargins(10, 8, 10, 0);
        QObject::connect(qApp, &QObject::destroyed, [] { delete measurer.data(); });
    }
    if (measurer->font() != font)
        measurer->setFont(font);
    if (measurer->text() != text)
        measurer->setText(text);
    return measurer->sizeHint();
}

} // namespace

// A plain label's text takes its margins, the bar's width among them; the bar's height is the
// least the label takes, as the box of the two was.
QSize FormFieldItemLabel::sizeHint() const
{
    if (!plain())
        return QWidget::sizeHint();
    const QSize room = barRoom();
    if (room.isEmpty())
        return WrappingLabel::sizeHint();
    if (m_textPartHint.text != text() || m_textPartHint.font != font())
        m_textPartHint = {text(), font(), textPartSizeHint(text(), font())};
    const QSize text = m_textPartHint.hint;
    return {text.width() + room.width(), std::max(text.height(), room.height())};
}

QSize FormFieldItemLabel::minimumSizeHint() const
{
    if (!plain())
        return QWidget::minimumSizeHint();
    const QSize text = WrappingLabel::minimumSizeHint();
    return {text.width(), std::max(text.height(), barRoom().height())};
}

bool FormFieldItemLabel::hasHeightForWidth() const
{
    return plain() ? WrappingLabel::hasHeightForWidth() : QWidget::hasHeightForWidth();
}

int FormFieldItemLabel::heightForWidth(int width) const
{
    if (!plain())
        return QWidget::heightForWidth(width);
    const int text = WrappingLabel::heightForWidth(width);
    return text < 0 ? text : std::max(text, barRoom().height());
}

FormFieldItem::FormFieldItem(QWidget *label, QWidget *input, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("formFieldItem"));
    markRole(this, ThemeRole::Card);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 5);
    column->setSpacing(0);
    column->addWidget(label);
    column->addWidget(input);
}

FormFieldItemLabel *formCustomFieldLabel(const QString &text, QWidget *parent)
{
    return new FormFieldItemLabel(text, {}, parent);
}

} // namespace widgets

#include "moc_form_field_label.cpp"
