/*
 * Lays out three labels by hand, in one row that wraps when the width runs out, and calls back
 * when the first is clicked. place() does the work for both sides: the size hints call it to
 * measure, the constructor and resizeEvent() call it to move the labels, so the announced height
 * matches the real one.
 */
#include "admin/breadcrumb_title.h"

#include "admin/system_options_rules.h"

#include "widgets/icons/icon_glyphs.h"
#include "widgets/theme/miravolt_theme.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>

namespace admin {

namespace {

// The colour goes in with its alpha, as #AARRGGBB, so a translucent colour stays translucent.
QLabel *crumb(const QString &text, const QColor &color, bool bold, bool underline, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(16);
    font.setBold(bold);
    font.setUnderline(underline);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; padding: 0; margin: 0; }")
                             .arg(color.name(QColor::HexArgb)));
    label->setContentsMargins(0, 0, 0, 0);
    return label;
}

} // namespace

BreadcrumbTitle::BreadcrumbTitle(const QString &title, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("BreadcrumbTitle"));
    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(parent);
    const QColor blue = theme.miravoltBlueColor();
    m_settings = crumb(settingsGridTitle, blue, false, true, this);
    m_settings->setObjectName(QStringLiteral("settingsCrumb"));
    m_settings->setCursor(Qt::PointingHandCursor);
    m_settings->installEventFilter(this);
    m_chevron = new QLabel(this);
    m_chevron->setObjectName(QStringLiteral("breadcrumbChevron"));
    m_chevron->setPixmap(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("chevron_right")), 20, blue));
    m_chevron->setProperty("chevronColor", blue);
    m_title = crumb(title, QColor(Qt::black), true, false, this);
    m_title->setObjectName(QStringLiteral("titleCrumb"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Must come after all three labels exist, as place() reads each one's size hint.
    place(width(), true);
}

int BreadcrumbTitle::place(int width, bool apply) const
{
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (QLabel *part : { m_settings, m_chevron, m_title }) {
        const QSize size = part->sizeHint();
        // Worked example: parts of 60, 20 and 100 in a width of 150. The second ends at 80 and
        // fits, the third would end at 180 and starts a new row. The test for x above 0 keeps a
        // part wider than the whole width from leaving an empty row before it.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += rowHeight;
            rowHeight = 0;
        }
        if (apply)
            part->setGeometry(x, y, size.width(), size.height());
        x += size.width();
        rowHeight = std::max(rowHeight, size.height());
    }
    return y + rowHeight;
}

int BreadcrumbTitle::heightForWidth(int width) const
{
    return place(width, false);
}

QSize BreadcrumbTitle::sizeHint() const
{
    // Exactly the sum of the parts, which place() still fits in one row because it wraps only
    // beyond the width.
    const int width = m_settings->sizeHint().width() + m_chevron->sizeHint().width() + m_title->sizeHint().width();
    return { width, place(width, false) };
}

QSize BreadcrumbTitle::minimumSizeHint() const
{
    // At the widest part's width no label is cut off; the height is that of the rows this width
    // leads to.
    const int widest
        = std::max({ m_settings->sizeHint().width(), m_chevron->sizeHint().width(), m_title->sizeHint().width() });
    return { widest, place(widest, false) };
}

void BreadcrumbTitle::resizeEvent(QResizeEvent *)
{
    place(width(), true);
}

bool BreadcrumbTitle::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_settings && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A press that is dragged off the label before release does not count as a click, though
        // the event is consumed.
        if (mouse->button() == Qt::LeftButton && m_settings->rect().contains(mouse->position().toPoint()) && m_onTap) {
            // The callback may replace the view this title belongs to.
            const std::function<void()> tap = m_onTap;
            tap();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace admin

#include "moc_breadcrumb_title.cpp"
