/*
 * Draws the compact profile card once, from session facts read in the constructor; afterwards only
 * the card's width changes. Without a valid session no child widget is made, the pointers stay
 * null and the size hint is empty.
 */
#include "admin/profile/profile_section_mobile_view.h"

#include "admin/profile/profile_name_block.h"
#include "admin/profile/profile_photo.h"
#include "api/signin/session_store.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>

namespace admin {

namespace {

// Three tenths of the enclosing window's width, at least 200: 1200 gives 360, 500 gives 150 and so
// 200. A view that is itself the window counts as 1000 wide and gets 300.
int mobileCardWidth(const QWidget *view)
{
    const QWidget *window = view->window();
    return std::max(200, int((window && window != view ? window->width() : 1000) * 0.3));
}

} // namespace

ProfileSectionMobileView::ProfileSectionMobileView(QWidget *parent)
    : QWidget(parent), m_facts(profileFacts(api::sessionStore().model()))
{
    setObjectName(QStringLiteral("ProfileSectionMobileView"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (!m_facts.hasValidSession)
        return;
    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("profileMobileCard"));
    // Lightness runs from 0 to 255, so the lower half counts as dark.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    m_card->setStyleSheet(QStringLiteral("#profileMobileCard { background: %1; border-radius: 7px; }")
                              .arg(profile_look::lightGreyBackground(dark).name(QColor::HexArgb)));
    outer->addWidget(m_card, 0, Qt::AlignLeft);
    auto *grid = new QGridLayout(m_card);
    grid->setContentsMargins(5, 5, 5, 5);
    auto *badge = new QHBoxLayout;
    m_photo = new ProfilePhoto({}, false, m_card);
    badge->addWidget(m_photo);
    m_name = new ProfileNameBlock(m_card);
    m_name->show(m_facts);
    badge->addWidget(m_name, 1);
    grid->addLayout(badge, 0, 0);
    // A production database yields no label, and m_database stays null.
    if (const std::optional<QString> label = mobileDatabaseLabel(m_facts)) {
        m_database = new QLabel(*label, m_card);
        m_database->setObjectName(QStringLiteral("profileDatabaseLabel"));
        QFont font = m_database->font();
        font.setPixelSize(13);
        m_database->setFont(font);
        m_database->setStyleSheet(QStringLiteral("color: %1;").arg(profile_look::mutedGrey(dark).name(QColor::HexArgb)));
        m_database->setContentsMargins(4, 4, 4, 4);
        grid->addWidget(m_database, 1, 0, Qt::AlignRight | Qt::AlignBottom);
    }
    m_card->setFixedWidth(mobileCardWidth(this));
}

QSize ProfileSectionMobileView::sizeHint() const
{
    return m_card ? m_card->sizeHint() : QSize(0, 0);
}

// Measures the window again rather than using the event's size, which also corrects a width
// computed before the view was placed in its window. The event arrives without a card too, hence
// the check.
void ProfileSectionMobileView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_card)
        m_card->setFixedWidth(mobileCardWidth(this));
}

} // namespace admin

#include "moc_profile_section_mobile_view.cpp"
