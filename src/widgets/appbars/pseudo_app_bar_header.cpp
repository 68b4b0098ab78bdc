/*
 * Builds a stand-alone header strip and a container that keeps its child clear of screen panels.
 * The strip has two forms, chosen once in the constructor: a menu button alone when a callback is
 * given, otherwise a back button in a coloured square followed by the logo. The container watches
 * the window it sits in and recomputes its layout margins whenever that window moves or is
 * resized.
 */
#include "widgets/appbars/pseudo_app_bar_header.h"

#include "widgets/appbars/bar_parts.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/navigation/navigator.h"
#include "widgets/observable_values.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/theme/theme_style_sheet.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

namespace widgets {

PseudoAppBarHeader::PseudoAppBarHeader(std::function<void()> onMenu, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pseudoAppBarHeader"));
    const MiravoltTheme theme = MiravoltTheme::of(parent);
    // The mode is read once, here; a later change does not alter the height of an existing header.
    setFixedHeight(workstationMode().value() ? 45 : 55);
    fillBackground(this, theme.newAppbarBackgroundColor());
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (onMenu) {
        m_menu = new IconButton(materialIcon(QStringLiteral("menu")), theme.theme().primaryColor,
                                QStringLiteral("Navigation menu"), std::move(onMenu), 24, this);
        row->addWidget(m_menu, 0, Qt::AlignVCenter);
        row->addStretch(1);
        return;
    }
    m_square = new QWidget(this);
    m_square->setObjectName(QStringLiteral("backSquare"));
    m_square->setFixedSize(35, 35);
    m_square->setAttribute(Qt::WA_StyledBackground, true);
    // The selector names the square itself, so the button inside it does not take on the
    // background and the rounded corners.
    m_square->setStyleSheet(QStringLiteral("#backSquare { background: %1; border-radius: 6px; }")
                                .arg(cssColor(QColor::fromRgba(0xFF000066))));
    auto *inSquare = new QHBoxLayout(m_square);
    inSquare->setContentsMargins(0, 0, 0, 0);
    // The callback holds the header weakly, so a call after the header is gone does nothing.
    QPointer<PseudoAppBarHeader> self(this);
    m_menu = new IconButton(materialIcon(QStringLiteral("menu")), QColor::fromRgba(0xFFFFFFFF), QStringLiteral("Back"), [self] {
        if (self)
            Navigator::of(self)->pop();
    }, 20, m_square);
    m_menu->setPadding(0);
    inSquare->addWidget(m_menu, 0, Qt::AlignCenter);
    row->addSpacing(10);
    row->addWidget(m_square, 0, Qt::AlignVCenter);
    row->addSpacing(4);
    row->addWidget(brandLogo(30, this), 0, Qt::AlignVCenter);
    row->addStretch(1);
}

SafeAreaWithoutBottomAndRightPadding::SafeAreaWithoutBottomAndRightPadding(QWidget *child, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("safeAreaWithoutBottomAndRightPadding"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
}

QMargins SafeAreaWithoutBottomAndRightPadding::paddingFor(const QMargins &insets)
{
    // Insets of left 12, top 30, right 5 and bottom 8 become 12, 30, 0 and 0.
    return {insets.left(), insets.top(), 0, 0};
}

bool SafeAreaWithoutBottomAndRightPadding::event(QEvent *event)
{
    // Follows the window it is shown in: its moves and resizes change the insets.
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        // Reparenting can put this widget in another window, so the filter leaves the former one
        // first; otherwise its moves would go on arriving here.
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window();
        m_window->installEventFilter(this);
        refresh();
    }
    return QWidget::event(event);
}

bool SafeAreaWithoutBottomAndRightPadding::eventFilter(QObject *watched, QEvent *event)
{
    // Only observes: the event goes on to the base class, so the window still handles its own
    // moves and resizes.
    if (watched == m_window && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        refresh();
    return QWidget::eventFilter(watched, event);
}

void SafeAreaWithoutBottomAndRightPadding::refresh()
{
    // Stays at zero while no window or screen is known, which gives the child the whole area.
    QMargins insets;
    if (m_window && m_window->screen()) {
        // The parts of the window outside the screen's usable area (panels, docks).
        const QRect available = m_window->screen()->availableGeometry();
        // A frame whose top is at 10 on a screen usable from 40 gets a top inset of 30. A side
        // lying inside the usable area would come out negative and is held at 0.
        const QRect frame = m_window->frameGeometry();
        insets = QMargins(std::max(0, available.left() - frame.left()), std::max(0, available.top() - frame.top()),
                          std::max(0, frame.right() - available.right()), std::max(0, frame.bottom() - available.bottom()));
    }
    layout()->setContentsMargins(paddingFor(insets));
}

} // namespace widgets

#include "moc_pseudo_app_bar_header.cpp"
