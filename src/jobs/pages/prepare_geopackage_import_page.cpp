/*
 * Loads the description of a paused import's package, lets the user choose options in a grid, and
 * saves or submits them. The page owns the model and swaps one body widget between a loading text,
 * a failure text and TableDescriptionView, which works on the same model by reference. A showing
 * calls build(), which starts load() and picks the body; the model's changed signal picks it again
 * until the view is up. From then on that signal serves the view's tick, and pulls and clicks run
 * save() and submit() as detached coroutines.
 */
#include "jobs/pages/prepare_geopackage_import_page.h"

#include "jobs/geopackage_table_description_model.h"
#include "jobs/pages/data_table_builder.h"
#include "jobs/pages/paginated_data_table.h"
#include "jobs/pages/pull_gesture.h"

#include "lists/filtered_list_controller.h"
#include "shell/start_up.h"
#include "widgets/buttons/miravolt_tick.h"
#include "widgets/dialogs/common_dialog.h"
#include "widgets/display/display_panels.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/theme/miravolt_theme.h"

#include "miravolt_software/api_v4/jobs.pb.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace jobs_pages {

namespace {

// The tick of the app bar: pressing it submits, only while something can be imported.
class SubmitButton final : public QToolButton {
public:
    // The 8 pixel margins leave 24 by 24 of the fixed 40, which is the size of the tick that
    // refreshTick() puts into this layout.
    explicit SubmitButton(QWidget *parent) : QToolButton(parent)
    {
        setObjectName(QStringLiteral("submitButton"));
        setAutoRaise(true);
        setFixedSize(40, 40);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 8, 8, 8);
    }
};

} // namespace

TableDescriptionView::TableDescriptionView(jobs::PrepareGeoPackageImportModel &model, jobs::GeoPackageTables tables,
                                           QWidget *parent)
    : QWidget(parent), m_model(model), m_filter(std::make_unique<lists::FilteredListController>())
{
    setObjectName(QStringLiteral("_TableDescriptionView"));
    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("prepareGeoPackageAppBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#prepareGeoPackageAppBar { background: %1; } #prepareGeoPackageTitle { color: %2; }")
                           .arg(theme.newAppbarBackgroundColor().name(), theme.newAppbarTextColor().name()));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 6, 8, 6);
    auto *title = new QLabel(QString::fromLatin1(jobs::kPrepareGeoPackageTitle), bar);
    title->setObjectName(QStringLiteral("prepareGeoPackageTitle"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    title->setFont(titleFont);
    barRow->addWidget(title, 1);
    auto *submit = new SubmitButton(bar);
    m_submit = submit;
    barRow->addWidget(submit);
    column->addWidget(bar);
    // The button is never disabled, just drawn faint with an arrow cursor, so the click itself has
    // to check that something can be imported.
    connect(submit, &QToolButton::clicked, this, [this] {
        if (m_model.anyImportable())
            shell::runDetached(this->submit());
    });

    auto *quote = new QLabel(QString::fromLatin1(jobs::kPrepareGeoPackageQuote));
    quote->setObjectName(QStringLiteral("prepareGeoPackageQuote"));
    quote->setWordWrap(true);
    column->addWidget(new widgets::BlockQuote(quote, Qt::transparent));

    m_builder = new DataTableBuilder(m_filter.get(), std::move(tables), this);
    column->addWidget(m_builder, 1);
    auto *pull = new PullGesture(m_builder->table());
    connect(pull, &PullGesture::pulled, this, [this] { shell::runDetached(save()); });
    connect(&m_model, &jobs::PrepareGeoPackageImportModel::changed, this, &TableDescriptionView::refreshTick);
    refreshTick();
}

TableDescriptionView::~TableDescriptionView() = default;

void TableDescriptionView::refreshTick()
{
    // The tick is replaced at each change, because its colour is given when it is made. On the
    // first call m_tick is null and the delete does nothing; later the deleted tick also leaves
    // the button's layout.
    delete m_tick;
    const bool active = m_model.anyImportable();
    QColor colour(Qt::black);
    // An alpha of 50 out of 255 draws the inactive tick at about 20% black.
    if (!active)
        colour.setAlpha(50);
    auto *tick = new widgets::MiravoltTick(widgets::MiravoltTickStatus::None, colour, 24, m_submit);
    // Lets presses fall through to the button underneath; otherwise the tick, which covers its
    // middle, would receive them.
    tick->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_submit->layout()->addWidget(tick);
    m_tick = tick;
    m_submit->setToolTip(m_model.submitTooltip());
    m_submit->setProperty("active", active);
    m_submit->setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QCoro::Task<void> TableDescriptionView::save()
{
    // The view can be deleted while the save or the error dialog is awaited. The guarded pointer
    // is tested after each wait, before this is used again; the same holds in submit().
    QPointer<TableDescriptionView> self(this);
    QCoro::Task<meta::Result<>> saving = m_model.save();
    const meta::Result<> saved = co_await std::move(saving);
    if (!self)
        co_return;
    if (saved.isFailure())
        co_await widgets::showError(this, saved.error());
    if (self)
        Q_EMIT finished();
}

QCoro::Task<void> TableDescriptionView::submit()
{
    QPointer<TableDescriptionView> self(this);
    QCoro::Task<meta::Result<>> submitting = m_model.submit();
    const meta::Result<> submitted = co_await std::move(submitting);
    if (!self)
        co_return;
    if (submitted.isFailure()) {
        co_await widgets::showError(this, submitted.error());
        // After a failure the view stays open with its choices, and finished() is emitted once the
        // dialog has ended.
        if (self)
            Q_EMIT finished();
        co_return;
    }
    // Only a successful submit closes the page. finished() goes out first, and nothing touches
    // this object after the close.
    Q_EMIT finished();
    widgets::handleCloseNavigation(this);
}

PrepareGeoPackageImportPage::PrepareGeoPackageImportPage(const miravolt_api::JobState &jobState, QWidget *parent,
                                                         jobs::GeoPackageImportCalls calls)
    : QWidget(parent),
      m_model(std::make_unique<jobs::PrepareGeoPackageImportModel>(jobState.job_key().job_id(), std::move(calls)))
{
    setObjectName(QStringLiteral("PrepareGeoPackageImportPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Once the view exists, changes come from the user's choices too, and refreshTick() handles
    // them. Picking the body again is needed just while the loading or failure text is up.
    connect(m_model.get(), &jobs::PrepareGeoPackageImportModel::changed, this, [this] {
        if (!m_view)
            show();
    });
}

PrepareGeoPackageImportPage::~PrepareGeoPackageImportPage() = default;

void PrepareGeoPackageImportPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    build(); // each showing is a build: a general loading error is fetched again

}

void PrepareGeoPackageImportPage::build()
{
    // A showing during a running load must not start a second one. show() follows so that the body
    // matches the state the call has left.
    if (!m_model->loading())
        shell::runDetached(load());
    show();
}

QCoro::Task<void> PrepareGeoPackageImportPage::load()
{
    QCoro::Task<meta::Result<jobs::GeoPackageTables>> loading = m_model->loadDescription();
    // The returned result is dropped: the page reads it from m_model->result() when changed is
    // emitted, and this coroutine does not use the page after the wait.
    co_await std::move(loading);
}

// Hides QWidget::show() inside this class: it chooses the body widget and does not make the page
// visible.
void PrepareGeoPackageImportPage::show()
{
    const auto &result = m_model->result();
    // A view whose tables are still there is kept as it is, so showing the page again does not
    // lose the grid's state.
    const bool ready = result && !m_model->loading();
    if (ready && result->value() && m_view)
        return;
    // Deleting the old body also takes it out of the layout, so the page holds one body at a time.
    // If the body was the view, m_view pointed to the same widget.
    delete m_body;
    m_view = nullptr;
    // A result with neither tables nor an error counts as still loading, so the branches below can
    // rely on having one of the two.
    if (!ready || (!result->value() && !result->isFailure())) {
        m_body = widgets::statusMessage(QStringLiteral("Loading ..."));
    } else if (result->isFailure()) {
        m_body = widgets::statusMessage(QString::fromStdString(result->error()->toString()));
        m_body->setObjectName(QStringLiteral("prepareGeoPackageFailure"));
    } else {
        m_view = new TableDescriptionView(*m_model, *result->value());
        m_body = m_view;
    }
    layout()->addWidget(m_body);
}

} // namespace jobs_pages

#include "moc_prepare_geopackage_import_page.cpp"
