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

// The picker's box: a rounded rect of radius 4 with a line of 1 pixel, antialiased. On whole
// pixels with opaque colours the straight sides and the inside are rows and columns of whole
// pixels of the line's and the fill's colour (which is what the antialiased box covers there),
// and only each corner's square is painted as a rounded rect, of the least size whose corner
// is the same, clipped to the square: laying the whole box out antialiased took more than the
// rest of the picker's paint.
void paintBox(QPainter &painter, const QRect &box, const QColor &line, const QColor &fill)
{
    constexpr qreal radius = 4;
    constexpr int c = 6;
    const auto rounded = [&](const QRect &r) {
        painter.setPen(QPen(line, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    };
    const QTransform transform = painter.transform();
    const bool wholePixels = transform.type() <= QTransform::TxTranslate && transform.dx() == qRound(transform.dx()) &&
                             transform.dy() == qRound(transform.dy()) && painter.device() &&
                             painter.device()->devicePixelRatio() == 1 && painter.opacity() == 1 &&
                             painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
                             line.alpha() == 255 && fill.alpha() == 255 && box.width() >= 2 * c &&
                             box.height() >= 2 * c;
    if (!wholePixels) {
        rounded(box);
        return;
    }
    painter.fillRect(QRect(box.left() + c, box.top(), box.width() - 2 * c, 1), line);
    painter.fillRect(QRect(box.left() + c, box.bottom(), box.width() - 2 * c, 1), line);
    painter.fillRect(QRect(box.left(), box.top() + c, 1, box.height() - 2 * c), line);
    painter.fillRect(QRect(box.right(), box.top() + c, 1, box.height() - 2 * c), line);
    painter.fillRect(QRect(box.left() + c, box.top() + 1, box.width() - 2 * c, box.height() - 2), fill);
    painter.fillRect(QRect(box.left() + 1, box.top() + c, c - 1, box.height() - 2 * c), fill);
    painter.fillRect(QRect(box.right() - c + 1, box.top() + c, c - 1, box.height() - 2 * c), fill);
    for (const QPoint corner : {box.topLeft(), QPoint(box.right() - c + 1, box.top()),
                                QPoint(box.left(), box.bottom() - c + 1), QPoint(box.right() - c + 1, box.bottom() - c + 1)}) {
        // The least box with this corner: two squares wide and high, on the square's side.
        const QRect small(corner.x() == box.left() ? box.left() : box.right() - 2 * c + 1,
                          corner.y() == box.top() ? box.top() : box.bottom() - 2 * c + 1, 2 * c, 2 * c);
        painter.save();
        painter.setClipRect(QRect(corner, QSize(c, c)), Qt::IntersectClip);
        rounded(small);
        painter.restore();
    }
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
    if (!plain())
        paintBox(painter, rect(), QColor::fromRgba(theme::grey300),
                 QColor::fromRgba(m_readOnly ? theme::grey100 : theme::inputBackgroundColor));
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
