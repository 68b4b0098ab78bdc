/*
 * Lays a status banner over the bottom edge of a wrapped child widget and keeps it in step with a
 * JobMonitorScopeModel. The constructor builds the child, the banner and then the model; after
 * that each changed signal runs refresh(), which copies the model's text and visibility into the
 * widgets. The banner is in no layout, so placeBanner() sets its geometry by hand, after a refresh
 * that shows it and after each resize.
 */
#include "jobs/pages/job_monitor_scope.h"

#include "jobs/job_monitor_scope_model.h"

#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "widgets/theme/miravolt_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace jobs_pages {

namespace {

// The banner's colour for a busy or succeeded job.
constexpr QRgb kBannerColour = 0xFF323232;

} // namespace

// The child is made in the initializer list, before the banner, so the banner starts above it
// among the siblings. The layout holds the child alone, which fills the whole widget; the banner
// covers its lower edge without taking room from it.
JobMonitorScope::JobMonitorScope(const std::function<QWidget *(QWidget *parent)> &child,
                                 std::optional<meta::RecordKey> recordKey, std::optional<miravolt_api::JobKey> jobKey,
                                 QWidget *parent)
    : QWidget(parent), m_child(child(this))
{
    setObjectName(QStringLiteral("JobMonitorScope"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_child);

    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("JobMonitorBanner"));
    m_banner->setAttribute(Qt::WA_StyledBackground);
    m_banner->setStyleSheet(QStringLiteral("#JobMonitorBanner { background-color: %1; }")
                                .arg(QColor::fromRgba(kBannerColour).name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(m_banner);
    row->setContentsMargins(16, 8, 16, 8);
    m_text = new QLabel(m_banner);
    m_text->setObjectName(QStringLiteral("JobStatusText"));
    QFont font = m_text->font();
    font.setPixelSize(widgets::MiravoltTheme::of(this).theme().titleLarge.pixelSize);
    m_text->setFont(font);
    m_text->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(m_text, 1);
    m_view = new QPushButton(QStringLiteral("View"), m_banner);
    m_view->setObjectName(QStringLiteral("JobViewButton"));
    m_view->setFlat(true);
    m_view->setCursor(Qt::PointingHandCursor);
    m_view->setStyleSheet(QStringLiteral("QPushButton { color: white; font-size: 16px; border: none; "
                                         "background: transparent; padding: 4px 8px; }"));
    row->addWidget(m_view);
    connect(m_view, &QPushButton::clicked, this, [this] { shell::runDetached(shell::Routes::showDownloads(this)); });

    // Comes after the widgets because refresh() reads the model and writes to the banner, label
    // and button. The direct call shows the model's starting state without waiting for a signal.
    m_model = new jobs::JobMonitorScopeModel(std::move(recordKey), std::move(jobKey), this);
    connect(m_model, &jobs::JobMonitorScopeModel::changed, this, &JobMonitorScope::refresh);
    refresh();
}

JobMonitorScope::~JobMonitorScope() = default;

void JobMonitorScope::refresh()
{
    const bool visible = m_model->bannerVisible();
    m_text->setText(QString::fromStdString(m_model->text()));
    m_view->setVisible(m_model->offersView());
    m_banner->setVisible(visible);
    if (visible) {
        placeBanner();
        m_banner->raise();
    }
}

void JobMonitorScope::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBanner();
}

void JobMonitorScope::placeBanner()
{
    // The height follows the size hint: in a widget 600 high, a hint of 50 puts the banner's top
    // at 550.
    const int height = m_banner->sizeHint().height();
    m_banner->setGeometry(0, this->height() - height, width(), height);
}

} // namespace jobs_pages

#include "moc_job_monitor_scope.cpp"
