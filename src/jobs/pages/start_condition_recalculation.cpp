/*
 * Turns the state of a ConditionRecalculationModel into a small strip of icon, text and bar. The
 * constructor builds the widgets, creates the model as a child and connects its changed signal to
 * refresh(), which copies visibility, fraction and accessible name from the model to the widgets.
 * Data flows one way: nothing here writes to the model.
 */
#include "jobs/pages/start_condition_recalculation.h"

#include "jobs/job_monitor_scope_model.h"

#include "icons/icon_theme.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/theme/miravolt_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

namespace jobs_pages {

namespace {

// The bar's range: the fraction in ten-thousandths.
constexpr int kBarSteps = 10000;

} // namespace

StartConditionRecalculation::StartConditionRecalculation(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StartConditionRecalculation"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_strip = new QWidget(this);
    m_strip->setObjectName(QStringLiteral("ConditionRecalculationStrip"));
    outer->addWidget(m_strip);
    auto *column = new QVBoxLayout(m_strip);
    column->setContentsMargins(8, 4, 8, 4);
    auto *row = new QHBoxLayout;
    auto *clock = new widgets::GlyphIcon(widgets::materialIcon(QStringLiteral("timer")), 20,
                                         QColor::fromRgbF(0, 0, 0, 0.54), m_strip);
    row->addWidget(clock);
    m_label = new QLabel(QStringLiteral("Re-Calculating Condition..."), m_strip);
    m_label->setObjectName(QStringLiteral("ConditionRecalculationText"));
    row->addWidget(m_label, 1);
    column->addLayout(row);

    // The chunk colour is chosen once, from the surface colour at construction; refresh() does not
    // touch it.
    const bool dark = icons::isDarkSurface(widgets::MiravoltTheme::of(this).theme().colorScheme.surface);
    const QColor value = dark ? QColor::fromRgbF(1, 1, 1, 0.6) : QColor::fromRgbF(0, 0, 0, 0.45);
    m_bar = new QProgressBar(m_strip);
    m_bar->setObjectName(QStringLiteral("ConditionRecalculationBar"));
    m_bar->setRange(0, kBarSteps);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(4);
    // HexArgb keeps the alpha: the dark value becomes #99ffffff, since 0.6 of 255 is 153, or 99 in
    // hex.
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { background-color: #9E9E9E; border: none; }"
                                        "QProgressBar::chunk { background-color: %1; }")
                             .arg(value.name(QColor::HexArgb)));
    column->addWidget(m_bar);

    m_model = new jobs::ConditionRecalculationModel(this);
    connect(m_model, &jobs::ConditionRecalculationModel::changed, this, &StartConditionRecalculation::refresh);
    // Sets the state before the first change arrives. refresh() uses m_strip, m_bar and m_model,
    // so it can run only once all three exist.
    refresh();
}

void StartConditionRecalculation::refresh()
{
    m_strip->setVisible(m_model->recalculating());
    // QProgressBar ignores a value outside its range, so an unclamped 1.2 would leave the old
    // position; clamped, it gives 10000, and 0.256 gives 2560.
    const double fraction = std::clamp(m_model->fraction(), 0.0, 1.0);
    m_bar->setValue(int(std::lround(fraction * kBarSteps)));
    m_bar->setAccessibleName(QString::fromStdString(m_model->semanticLabel()));
}

} // namespace jobs_pages

#include "moc_start_condition_recalculation.cpp"
