/*
 * Ties a header button to a container and sends clicks, the initial state and outside calls
 * through setExpanded. That one path builds the content when needed, shows or hides the container,
 * turns the arrow and reports a change, so m_expanded and what is shown stay in step.
 */
#include "widgets/display/expansion_tile.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace widgets {

ExpansionTile::ExpansionTile(const QString &title, std::function<QWidget *(QWidget *parent)> makeContent,
                             Options options, QWidget *parent)
    : QWidget(parent), m_header(new QToolButton(this)), m_container(new QWidget(this)),
      m_containerLayout(new QVBoxLayout(m_container)), m_makeContent(std::move(makeContent))
{
    setObjectName(QStringLiteral("ExpansionTile"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header->setObjectName(QStringLiteral("expansionTileHeader"));
    m_header->setText(title);
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_header->setMinimumHeight(40);
    m_header->setAutoRaise(true);
    m_header->setCursor(Qt::PointingHandCursor);
    // Without a colour no style sheet is set. HexArgb keeps the alpha: opaque red is written
    // #ffff0000.
    if (options.headerColor || options.textColor) {
        QString style = QStringLiteral("QToolButton#expansionTileHeader { text-align: left; padding: 0 8px;");
        if (options.headerColor)
            style += QStringLiteral(" background: %1;").arg(options.headerColor->name(QColor::HexArgb));
        if (options.textColor)
            style += QStringLiteral(" color: %1;").arg(options.textColor->name(QColor::HexArgb));
        m_header->setStyleSheet(style + QStringLiteral(" }"));
    }
    connect(m_header, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    m_containerLayout->setContentsMargins(8, 8, 8, 8);
    m_container->hide();
    layout->addWidget(m_header);
    layout->addWidget(m_container);
    // Runs once the container's layout exists, as an initially open tile builds its content here.
    setExpanded(options.initiallyExpanded);
    showArrow();
}

QString ExpansionTile::title() const
{
    return m_header->text();
}

void ExpansionTile::setExpanded(bool expanded)
{
    // A builder that returns null leaves m_content null, so the next opening calls it again. Once
    // made, the content is only hidden on closing and keeps its state.
    if (expanded && !m_content && m_makeContent) {
        m_content = m_makeContent(m_container);
        if (m_content)
            m_containerLayout->addWidget(m_content);
    }
    // Compared before m_expanded is overwritten. The signal goes out last, so a receiver reads the
    // new state.
    const bool changed = expanded != m_expanded;
    m_expanded = expanded;
    m_container->setVisible(expanded);
    showArrow();
    if (changed)
        Q_EMIT expansionChanged(expanded);
}

void ExpansionTile::showArrow()
{
    m_header->setArrowType(m_expanded ? Qt::DownArrow : Qt::RightArrow);
}

} // namespace widgets

#include "moc_expansion_tile.cpp"
