/*
 * Stacks two centred, bold labels and fills their texts, colours and visibility from one
 * ProfileFacts value; the colours are looked up at each such call, so a changed theme shows with
 * the next one.
 */
#include "admin/profile/profile_name_block.h"

#include "admin/profile/profile_section_rules.h"
#include "widgets/theme/miravolt_theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace admin {

namespace {

QLabel *nameLabel(const QString &objectName, int pixelSize, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(true);
    label->setFont(font);
    // At most two lines.
    label->setMaximumHeight(QFontMetrics(font).lineSpacing() * 2 + 2);
    return label;
}

void setNameColour(QLabel *label, const QColor &colour)
{
    // Changes a copy of the label's palette, so its other colour roles keep their values.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

ProfileNameBlock::ProfileNameBlock(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 0, 0, 0);
    layout->setSpacing(2);
    m_user = nameLabel(QStringLiteral("profileUserName"), 18, this);
    m_organisation = nameLabel(QStringLiteral("profileOrganisationName"), 16, this);
    layout->addWidget(m_user);
    layout->addWidget(m_organisation);
}

// This overload hides QWidget::show() for calls made through a ProfileNameBlock, and it fills the
// labels without making the block itself visible.
void ProfileNameBlock::show(const ProfileFacts &facts)
{
    m_user->setText(facts.userName);
    setNameColour(m_user, facts.isDeveloperEnvironment ? profile_look::deepOrange()
                                                   : widgets::MiravoltTheme::of(this).focusedTextColor());
    // Lightness runs from 0 to 255, so a white window (255) counts as light and a black one (0) as
    // dark.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    setNameColour(m_organisation, profile_look::mutedGrey(dark));
    m_organisation->setText(facts.organisationName.value_or(QString()));
    // A hidden label takes no room in the layout, so without an organisation no blank line remains
    // under the user name.
    m_organisation->setVisible(facts.organisationName.has_value());
    m_organisation->setToolTip(facts.servicesId);
}

} // namespace admin

#include "moc_profile_name_block.cpp"
