/*
 * Lists the fields that can be overwritten as checkboxes and keeps the ticks in the shared
 * command, not in the panel. A click writes through OverwriteOptionsRules into the command, then
 * rebuild() reads each row back from it and sets the box and the tile's highlight. Whoever else
 * holds the command therefore sees each choice at once.
 */
#include "actions/overwrite_options_panel.h"

#include "actions/overwrite_options_rules.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/theme/theme_style_sheet.h"

#include "miravolt_software/api_v4/actions.pb.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace actions {

namespace {

// Must match the attribute name in the style sheet of m_box, or ticked tiles lose their highlight.
constexpr const char *selectedProperty = "selected";

} // namespace

// The command must not be null: the constructor already dereferences it through rebuild().
OverwriteOptionsPanel::OverwriteOptionsPanel(std::shared_ptr<miravolt_api::ApplyStandardActionCommand> command,
                                             QWidget *parent)
    : QWidget(parent), m_command(std::move(command))
{
    setObjectName(QStringLiteral("overwriteOptionsPanel"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Its minimum height, set last, is the column's hint plus 40, at most 520: a hint of 400 gives
    // 440, one of 600 gives 520.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The column follows the width of the view, where the long texts wrap, so only the height
    // needs scrolling.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *column = new QWidget(scroll);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    scroll->setWidget(column);

    m_warning = new QLabel(QStringLiteral("Applying a Standard Action will significantly impact the information held "
                                          "for this action!\n\nAre you sure you want to continue?"),
                           column);
    QFont bold = m_warning->font();
    bold.setBold(true);
    m_warning->setFont(bold);
    m_warning->setWordWrap(true);
    m_explanation = new QLabel(QStringLiteral("The following is a list of the existing Action Fields with a value, which "
                                              "you can overwrite with the corresponding Standard Action value, by "
                                              "ticking the checkbox."),
                               column);
    m_explanation->setWordWrap(true);
    layout->addWidget(m_warning);
    layout->addWidget(m_explanation);

    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(this);
    m_box = new QFrame(column);
    m_box->setObjectName(QStringLiteral("overwriteOptionsBox"));
    m_box->setStyleSheet(
        QStringLiteral("QFrame#overwriteOptionsBox { border: 1px solid %1; }"
                       "QWidget[selected=\"true\"] { background: %2; }")
            .arg(widgets::cssColor(QColor(Qt::gray)), widgets::cssColor(theme.selectedBackgroundColor())));
    auto *rows = new QVBoxLayout(m_box);
    // One pixel on each side keeps the tiles off the frame's border.
    rows->setContentsMargins(1, 1, 1, 1);
    rows->setSpacing(0);
    for (const OverwriteOptionsRules::RowLabel &row : OverwriteOptionsRules::rows()) {
        auto *tile = new QWidget(m_box);
        tile->setAttribute(Qt::WA_StyledBackground, true);
        auto *tileLayout = new QHBoxLayout(tile);
        tileLayout->setContentsMargins(12, 6, 12, 6);
        auto *check = new QCheckBox(row.label, tile);
        tileLayout->addWidget(check);
        tileLayout->addStretch();
        rows->addWidget(tile);
        // Tiles and boxes are added in the order of rows(), so one position means the same row in
        // all three; rebuild() depends on this.
        m_tiles.push_back(tile);
        m_checks.push_back(check);
        // The row's key is copied into the lambda, which outlives the loop variable.
        connect(check, &QCheckBox::toggled, this, [this, which = row.row](bool ticked) {
            OverwriteOptionsRules(*m_command).set(which, ticked);
            rebuild();
        });
    }
    layout->addWidget(m_box);
    layout->addStretch();
    rebuild();
    // The whole column shows while the window leaves room for it; a smaller one scrolls.
    scroll->setMinimumHeight(std::min(column->sizeHint().height() + 40, 520));
}

bool OverwriteOptionsPanel::tileSelected(int row) const
{
    // Takes the position in the list, not the key used by the rules. A position out of range, a
    // negative one included, makes at() throw.
    return m_tiles.at(std::size_t(row))->property(selectedProperty).toBool();
}

void OverwriteOptionsPanel::rebuild()
{
    const OverwriteOptionsRules rules(*m_command);
    const auto &rows = OverwriteOptionsRules::rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool ticked = rules.ticked(rows[i].row);
        // Without the blocker, setChecked() would emit toggled, which writes to the command and
        // calls rebuild() again from within itself.
        const QSignalBlocker blocker(m_checks[i]);
        m_checks[i]->setChecked(ticked);
        // A property never set reads as false, so unticked tiles are left alone on the first run.
        if (m_tiles[i]->property(selectedProperty).toBool() != ticked) {
            m_tiles[i]->setProperty(selectedProperty, ticked);
            // Qt does not apply attribute selectors again when a property changes; unpolish and
            // polish make the style look at the tile anew.
            m_tiles[i]->style()->unpolish(m_tiles[i]);
            m_tiles[i]->style()->polish(m_tiles[i]);
        }
    }
}

} // namespace actions

#include "moc_overwrite_options_panel.cpp"
