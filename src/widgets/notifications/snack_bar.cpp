/*
 * Keeps at most one message label per window and reuses it for later messages. presentSnackBar()
 * finds the window's bar by object name or creates it, and SnackBar::show() styles, places and
 * shows it and restarts its timer. When the time is up the bar is only hidden, so it stays a child
 * of the window for the next message. installSnackBar() has to run before the styled presenter
 * leads here.
 */
#include "widgets/notifications/snack_bar.h"

#include "widgets/theme/miravolt_theme.h"
#include "widgets/theme/theme_style_sheet.h"
#include "widgets/widget_hooks.h"

#include "meta/log/console.h"
#include "meta/runtime/clock.h"

#include <QEvent>
#include <QLabel>

namespace widgets {

namespace {

constexpr meta::Duration shownFor{4000};
constexpr unsigned defaultTextColor = 0xFFFFFFFFu;
const char *const barName = "applicationSnackBar";

// The bar over one window; it follows the window's width and hides when its time is up.
class SnackBar final : public QLabel {
public:
    explicit SnackBar(QWidget *window) : QLabel(window)
    {
        setObjectName(QString::fromLatin1(barName));
        setWordWrap(true);
        setContentsMargins(16, 14, 16, 14);
        // It tells and takes nothing: clicks reach what lies under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The bar is in no layout, so it watches the window to learn of its resizes.
        window->installEventFilter(this);
    }

    // Hides the QLabel function of the same name, hence the qualified call below. The text is set
    // before place(), because the wrapped height depends on it.
    void show(const SnackBarMessage &message)
    {
        const QColor background = MiravoltTheme::of(parentWidget()).theme().colorScheme.onSurface;
        const QColor text = QColor::fromRgba(message.textColor.value_or(defaultTextColor));
        setStyleSheet(QStringLiteral("#%1 { background: %2; color: %3; }")
                          .arg(QString::fromLatin1(barName), cssColor(background), cssColor(text)));
        setText(message.text);
        place();
        QLabel::show();
        raise();
        // Each message gets its full time: with one at 0 s and the next at 3 s, the bar hides at 7
        // s, where the first timer would have hidden it at 4 s.
        if (m_timer)
            m_timer->cancel();
        m_timer = meta::runAfter(shownFor, this, [this] { hide(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The event is only observed: the base class's result is returned, so the window still
        // handles its own resize.
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            place();
        return QLabel::eventFilter(watched, event);
    }

private:
    // In a window 600 high, a bar of 48 lies at y = 552 across the full width.
    void place()
    {
        const int width = parentWidget()->width();
        const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
        setGeometry(0, parentWidget()->height() - height, width, height);
    }

    meta::Timer m_timer;
};

SnackBar *barOf(const QWidget *window)
{
    // Only this file names a label so.
    return window ? static_cast<SnackBar *>(
                        window->findChild<QLabel *>(QString::fromLatin1(barName), Qt::FindDirectChildrenOnly))
                  : nullptr;
}

} // namespace

void presentSnackBar(QWidget *context, const SnackBarMessage &message)
{
    // window() gives a widget without a parent itself, so only a null context ends up on the
    // console.
    QWidget *window = context ? context->window() : nullptr;
    if (!window) {
        meta::consolePrint(message.text.toStdString());
        return;
    }
    SnackBar *bar = barOf(window);
    if (!bar)
        bar = new SnackBar(window);
    bar->show(message);
}

QLabel *shownSnackBar(const QWidget *window)
{
    // A bar that has timed out still exists, so finding it is not enough; it must be visible.
    SnackBar *bar = barOf(window);
    return bar && bar->isVisible() ? bar : nullptr;
}

void installSnackBar()
{
    setStyledSnackBarPresenter(&presentSnackBar);
}

} // namespace widgets
