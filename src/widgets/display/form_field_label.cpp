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
#include <QMouseEvent>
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

    if (placement == HelpTextPlacement::None && !options.actionBar) {
        // The label's own margins pad it.
        m_label = this;
        setText(shown);
        setContentsMargins(10, 8, 10, 0);
        styleText(this, body.pixelSize, 700, colour);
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
            m_label->setParent(this);
            m_label->setContentsMargins(10, 8, 10, 0);
            labelPart = m_label;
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
    if (m_watchesOwnPresses && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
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
    // once for each label given a bar in the same turn: the label's layout and the one it is in
    // are held while the label changes, and laid out with the others in the next pass.
    QLayout *holder = parentWidget() ? parentWidget()->layout() : nullptr;
    const bool holds = holder && holder->isEnabled();
    if (holds)
        holder->setEnabled(false);
    std::vector<QWidget *> shown{actionBar};
    if (plain()) {
        // As the constructor lays out a label with a bar and no help text.
        auto *textPart = new WrappingLabel(text(), this);
        textPart->setObjectName(QStringLiteral("label"));
        styleText(textPart, font().pixelSize(), 700, palette().color(QPalette::WindowText));
        textPart->setContentsMargins(10, 8, 10, 0);
        setText(QString());
        setContentsMargins(0, 0, 0, 0);
        setFont(QFont());
        setPalette(QPalette());
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(textPart, 3);
        m_label = textPart;
        if (m_toolTip)
            watchLongPress();
        shown.push_back(textPart);
    }
    auto *row = static_cast<QHBoxLayout *>(layout());
    row->setEnabled(false);
    m_actionBar = actionBar;
    row->addWidget(m_actionBar, 0, Qt::AlignRight | Qt::AlignVCenter);
    if (isVisible())
        for (QWidget *part : shown)
            part->show();
    row->setEnabled(true);
    row->invalidate();
    if (holds) {
        holder->setEnabled(true);
        holder->invalidate();
    }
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

QSize FormFieldItemLabel::sizeHint() const { return plain() ? WrappingLabel::sizeHint() : QWidget::sizeHint(); }

QSize FormFieldItemLabel::minimumSizeHint() const
{
    return plain() ? WrappingLabel::minimumSizeHint() : QWidget::minimumSizeHint();
}

bool FormFieldItemLabel::hasHeightForWidth() const
{
    return plain() ? WrappingLabel::hasHeightForWidth() : QWidget::hasHeightForWidth();
}

int FormFieldItemLabel::heightForWidth(int width) const
{
    return plain() ? WrappingLabel::heightForWidth(width) : QWidget::heightForWidth(width);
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
