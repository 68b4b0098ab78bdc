#include "form/date_time_picker.h"

#include "form/theme_stand_in.h"
#include "widgets/theme/miravolt_theme.h"
#include "meta/runtime/provider.h"

#include <QCalendarWidget>
#include <QCoroSignal>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPointer>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace form {

namespace {

// Runs `dialog` window-modal and answers whether it was accepted; the dialog is deleted once
// its end has been awaited (the awaited signal arrives queued on the dialog, and a dialog
// deleted on close would take that call with it: the picker would never answer).
QCoro::Task<bool> runDialog(QDialog *dialog)
{
    QPointer<QDialog> open(dialog);
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    if (open)
        open->deleteLater();
    co_return result == QDialog::Accepted;
}

QDialog *pickerDialog(QWidget *from, QWidget *content)
{
    auto *dialog = new QDialog(from ? from->window() : nullptr);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(content);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return dialog;
}

class DialogPickers final : public DateTimePickerService {
public:
    QCoro::Task<std::optional<QDate>> pickDate(QWidget *from, DateRequest request) override
    {
        auto *calendar = new QCalendarWidget;
        calendar->setMinimumDate(request.minimum);
        calendar->setMaximumDate(request.maximum);
        calendar->setLocale(request.locale);
        calendar->setSelectedDate(request.initial);
        QDialog *dialog = pickerDialog(from, calendar);
        QDate chosen;
        QObject::connect(dialog, &QDialog::accepted, calendar, [calendar, &chosen] { chosen = calendar->selectedDate(); });
        const bool accepted = co_await runDialog(dialog);
        if (!accepted || !chosen.isValid())
            co_return std::nullopt;
        co_return chosen;
    }

    QCoro::Task<std::optional<QTime>> pickTime(QWidget *from, QTime initial) override
    {
        auto *editor = new QTimeEdit(initial);
        editor->setDisplayFormat(QStringLiteral("HH:mm"));
        QDialog *dialog = pickerDialog(from, editor);
        QTime chosen;
        QObject::connect(dialog, &QDialog::accepted, editor, [editor, &chosen] { chosen = editor->time(); });
        const bool accepted = co_await runDialog(dialog);
        if (!accepted || !chosen.isValid())
            co_return std::nullopt;
        co_return chosen;
    }
};

} // namespace

DateTimePickerService &dialogDateTimePickers()
{
    static DialogPickers pickers;
    return pickers;
}

DateTimePickerService &dateTimePickers(const QObject *from)
{
    if (auto *provided = meta::find<DateTimePickerService>(from))
        return *provided;
    return dialogDateTimePickers();
}

DateTimePicker::DateTimePicker(const QString &text, const QString &icon, bool readOnly, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_readOnly(readOnly)
{
    setObjectName(QStringLiteral("DateTimePicker"));
    setText(text);
    setToolTip(text);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(readOnly ? Qt::ArrowCursor : Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!m_readOnly)
            Q_EMIT tapped();
    });
}

bool DateTimePicker::plain() const { return meta::find<CriterionInputMarker>(this) != nullptr; }

QColor DateTimePicker::textColour() const
{
    if (m_readOnly)
        return widgets::MiravoltTheme::of(this).blurredTextColor();
    if (m_hovered)
        return widgets::MiravoltTheme::of(this).theme().colorScheme.tertiaryOrSecondary();
    return widgets::MiravoltTheme::of(this).focusedTextColor();
}

QSize DateTimePicker::sizeHint() const { return QSize(160, 39); }

void DateTimePicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (!plain()) {
        painter.setPen(QPen(QColor::fromRgba(theme::grey300), 1));
        painter.setBrush(m_readOnly ? QBrush(QColor::fromRgba(theme::grey100)) : QBrush(QColor::fromRgba(theme::inputBackgroundColor)));
        painter.drawRoundedRect(box, 4, 4);
    }
    const QColor colour = textColour();
    // The icon: 22 pixels with 8 left and right of it.
    const QRect iconRect(width() - 8 - 22, (height() - 22) / 2, 22, 22);
    painter.setPen(colour);
    QFont iconFont = font();
    iconFont.setPixelSize(16);
    painter.setFont(iconFont);
    painter.drawText(iconRect, Qt::AlignCenter,
                     m_icon == QLatin1String("access_time") ? QStringLiteral("\u25F7") : QStringLiteral("\u25A6"));
    QFont textFont = font();
    textFont.setPixelSize(14);
    painter.setFont(textFont);
    const QRect textRect(8, 0, iconRect.left() - 8 - 8, height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(textFont).elidedText(text(), Qt::ElideRight, textRect.width()));
}

void DateTimePicker::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    setHovered(true);
}

void DateTimePicker::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

void DateTimePicker::setHovered(bool hovered)
{
    if (m_readOnly || hovered == m_hovered)
        return;
    m_hovered = hovered;
    if (hovered && !plain()) {
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor(255, 255, 255, 153));
        shadow->setOffset(0, 2);
        shadow->setBlurRadius(6);
        setGraphicsEffect(shadow);
    } else {
        setGraphicsEffect(nullptr);
    }
    update();
}

} // namespace form

#include "moc_date_time_picker.cpp"
