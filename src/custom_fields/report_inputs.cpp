// The report list and the report preview of report forms.
#include "custom_fields/report_inputs.h"

#include "custom_fields/message_field.h"
#include "custom_fields/record_input_factories.h"
#include "custom_fields/report_input_rules.h"
#include "custom_fields/rule_reading.h"
#include "custom_fields/selectable_list.h"

#include "lists/object_selector.h"
#include "lists/selection_controller.h"
#include "meta/records/field_state.h"
#include "meta/records/record_controller.h"
#include "meta/records/record_state.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/string_value.h"
#include "widgets/dialogs/dialog_launchers.h"
#include "widgets/display/progress_circle.h"
#include "widgets/theme/miravolt_theme.h"

#include "miravolt_software/api_v4/report.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace custom_fields {

using namespace miravolt_api;

Configuration reportListField()
{
    return {
        .id = "report_list_field", .hasInputBuilder = true, .attributes = {attribute(ObjectType_Report, "ReportList")}};
}

Configuration reportPreviewField()
{
    return {.id = "report_preview_field",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Report, "ReportDataResultData")}};
}

// ---- the report list ----

ReportListView::ReportListView(meta::FieldState &fieldState, std::shared_ptr<meta::RecordController> controller,
                               QWidget *parent)
    : QWidget(parent), m_fieldState(fieldState), m_controller(std::move(controller)),
      m_selection(std::make_unique<lists::SelectionController<int>>()), m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("ReportListView"));
    setCursor(Qt::PointingHandCursor);
    // The reports are copied once, here, and nothing changes the vector afterwards, so the row
    // numbers used by m_selected and the selector stay valid for the life of the view. Without a
    // result in the field the vector stays empty.
    if (const auto listed = currentMessage<GetReportsByObjectTypeResult>(m_fieldState))
        m_reports.assign(listed->reports().begin(), listed->reports().end());
    m_selected = reportIndexFor(m_reports, reportDefinitionOf(m_fieldState.record()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 0, 10, 5);
    column->addWidget(m_text);
    showSelected();
}

ReportListView::~ReportListView() { m_selection->dispose(); }

QString ReportListView::shownText() const { return m_text->text(); }

void ReportListView::showSelected()
{
    QPalette palette = m_text->palette();
    if (m_selected) {
        m_text->setText(QString::fromStdString(m_reports[*m_selected].reportname()));
        // The label may still carry the blurred colour of the unselected state, so the normal text
        // colour has to be set back explicitly.
        palette.setColor(QPalette::WindowText, palette.color(QPalette::Text));
    } else {
        m_text->setText(QStringLiteral("Tap to select"));
        palette.setColor(QPalette::WindowText, widgets::MiravoltTheme::of(this).blurredTextColor());
    }
    m_text->setPalette(palette);
}

void ReportListView::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must happen inside the view, so dragging off it before letting go cancels the
    // tap. The returned task is dropped because the coroutine carries on without an owner.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        showSelector();
    QWidget::mouseReleaseEvent(event);
}

// Suspends while the dialog is open and resumes with its result. The dialog works on row numbers
// into m_reports, carried as QVariant, and only a valid number within range reaches choose.
QCoro::Task<void> ReportListView::showSelector()
{
    const QPointer<ReportListView> guard(this);
    lists::SelectionController<int> *selection = m_selection.get();
    const auto state = m_controller ? m_controller->currentState() : nullptr;
    // While an operation is set on the record's state, the selector is read-only and its list
    // ignores taps.
    const bool busy = state && state->op().has_value();
    std::vector<int> rows;
    for (int i = 0; i < int(m_reports.size()); ++i)
        rows.push_back(i);
    // The list callbacks work on copies of the rows and reports, so they never read the view's
    // members; the selection controller is the one thing shared, by pointer.
    const std::vector<Report> reports = m_reports;

    lists::ObjectSelectorOptions options;
    options.title = QStringLiteral("Select a report");
    options.objectType = ObjectType_Report;
    options.readOnly = busy;
    options.selectionIsEmpty = [](const QVariant &) { return false; };
    options.selectActionIsEnabled = [](const QVariant &item, const QString &) { return item.isValid(); };
    options.buildList = [rows, reports, selection, busy](std::function<void(QVariant)> select, QWidget *parent) -> QWidget * {
        auto *list = new SelectableList<int>(
            rows, *selection, [reports](const int &row) { return QString::fromStdString(reports[std::size_t(row)].reportname()); },
            ObjectType_DiaryEntry, busy, parent);
        // The selector's current item is the first selected report, none once the selection is empty.
        const int subscription = selection->subscribe([selection, select](const lists::SelectionEvent<int> &) {
            const std::vector<int> &chosen = selection->selection();
            select(chosen.empty() ? QVariant() : QVariant(chosen.front()));
        });
        // The subscription has to end with the list: its callback holds this dialog's `select`,
        // while the controller belongs to the view and is used again at the next opening.
        QObject::connect(list, &QObject::destroyed, [selection, subscription] { selection->unsubscribe(subscription); });
        return list;
    };
    QCoro::Task<lists::SelectorResult> showing = lists::showObjectSelector(this, std::move(options));
    const lists::SelectorResult result = co_await std::move(showing);
    // The view can be destroyed while the dialog is open, so no member may be touched before this
    // check.
    if (!guard)
        co_return;
    const auto *made = lists::selectionMade(result);
    if (!made || !made->value.isValid()) {
        // Closing without a pick empties only the dialog's selection; m_selected, the shown name
        // and the record's definition stay as they were.
        m_selection->clear();
        co_return;
    }
    const int row = made->value.toInt();
    if (row >= 0 && row < int(m_reports.size()))
        choose(std::size_t(row));
}

// Needs an index below m_reports.size(), since the vector is read unchecked. The name and the
// record's definition change at once, the report's data only later from the event loop.
void ReportListView::choose(std::size_t index)
{
    m_selected = index;
    showSelected();
    const std::string definition = m_reports[index].reportdefinition();
    meta::ChangeMap changes;
    changes.set(report_fields::definition, meta::makeUpdate(std::make_shared<const meta::StringValue>(definition)));
    m_fieldState.performUpdates(changes);
    // The old report goes on the next turn, then the chosen one is loaded. A failed call is
    // not reported here (the preview reports its own).
    const std::shared_ptr<meta::RecordController> controller = m_controller;
    // With the view as the timer's context, the callback is dropped if the view is destroyed
    // first. Controller and definition are captured by value, so the callback reads no member.
    QTimer::singleShot(0, this, [controller, definition] {
        ReportLoader::writeData(controller, std::make_shared<const ReportDataResult>());
        // The coroutine takes its values as parameters, not captures: parameters are copied into
        // the coroutine's frame, while captures would die with the lambda as soon as the timer
        // callback returns, in the middle of the load.
        [](std::shared_ptr<meta::RecordController> form, std::string chosen) -> QCoro::Task<void> {
            co_await ReportLoader(std::move(form)).load(std::move(chosen));
        }(controller, definition);
    });
}

// ---- the report preview ----

ReportPreview::ReportPreview(meta::FieldState &fieldState, std::shared_ptr<meta::RecordController> controller,
                             QWidget *parent)
    : QWidget(parent), m_fieldState(fieldState), m_controller(std::move(controller)),
      m_content(ReportPreviewContent::Prompt)
{
    setObjectName(QStringLiteral("ReportPreview"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_listener = m_fieldState.addListener([this] { rebuild(); });
    const auto data = currentMessage<ReportDataResult>(m_fieldState);
    const bool monitoring = m_controller && m_controller->hasRunningJob();
    // Loading starts before the first rebuild. The coroutine runs at once up to its first
    // suspension, so m_loading is already set and the form can open with the spinner instead of
    // the prompt.
    if (reportPreviewLoadsOnStart(data.get(), monitoring))
        load();
    rebuild();
}

ReportPreview::~ReportPreview()
{
    // The listener captures this view, so it must be gone before the view is. The field state
    // therefore has to outlive the preview.
    m_fieldState.removeListener(m_listener);
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
}

// A load ends through `ended`, which is handed to the loader and is also called here when the call
// itself fails. An empty text means success, any other text is the reason shown to the user.
QCoro::Task<void> ReportPreview::load()
{
    const QPointer<ReportPreview> guard(this);
    m_loading = true;
    // The definition is fixed at the start, so a failure is booked to the report that was asked
    // for even if the record names another one by then.
    const std::string definition = reportDefinitionOf(m_fieldState.record());
    const auto ended = [guard, definition](const std::string &failure) {
        if (!guard)
            return;
        guard->m_loading = false;
        guard->m_failedDefinition = failure.empty() ? std::string() : definition;
        guard->m_failure = failure;
        guard->rebuild();
    };
    const meta::Result<> sent = co_await ReportLoader(m_controller).load(definition, ended);
    // The view may be gone after the await. From here on only locals are used, and `ended` checks
    // its guard before touching the view.
    if (sent.isFailure()) {
        meta::sendNotification(meta::UnknownErrorNotification::of(sent.error()));
        const std::optional<std::string> text = sent.error() ? sent.error()->message() : std::nullopt;
        // An error without a message still needs a text, because an empty m_failure would read as
        // a successful load.
        ended(text && !text->empty() ? *text : std::string("the server gave no answer"));
    }
}

// Works out the content afresh from the field, the record and the load's outcome, and replaces the
// shown widget only if the result differs. It runs on construction, on field changes and when a
// load ends.
void ReportPreview::rebuild()
{
    const auto data = currentMessage<ReportDataResult>(m_fieldState);
    const std::string definition = reportDefinitionOf(m_fieldState.record());
    // A failure counts only while the record still names the definition that failed. If "A" failed
    // and the record now holds "B", the old text stays in m_failure but is not shown.
    const bool failed = !m_failure.empty() && definition == m_failedDefinition;
    const ReportPreviewContent content = reportPreviewContent(data.get(), m_loading, definition, failed);
    // The token tells apart two states of the same kind: the embed token for a viewer, the reason
    // for a failure. `data` is dereferenced for Viewer alone, so reportPreviewContent must not
    // answer Viewer for null data.
    const std::string token = content == ReportPreviewContent::Viewer ? data->pbiembededtoken()
                              : content == ReportPreviewContent::Failed ? m_failure
                                                                        : std::string();
    // Without this return every field notification would recreate the viewer and load the report
    // again. m_shown is null on the first run, so something is built even though m_content already
    // starts as Prompt.
    if (m_shown && content == m_content && token == m_shownToken)
        return;
    delete m_shown;
    m_content = content;
    m_shownToken = token;
    auto *column = static_cast<QVBoxLayout *>(layout());
    switch (content) {
    case ReportPreviewContent::Viewer:
        // The viewer is made without a parent; adding it to the layout makes it a child of the
        // preview.
        m_shown = widgets::makeReportViewer(QString::fromStdString(token), QString::fromStdString(data->pbiembededurl()));
        column->addWidget(m_shown);
        break;
    case ReportPreviewContent::Spinner:
        m_shown = new widgets::ProgressCircle(spinnerSize, 3, QColor(Qt::gray), this);
        m_shown->setFixedSize(spinnerSize, spinnerSize);
        column->addWidget(m_shown, 0, Qt::AlignCenter);
        break;
    case ReportPreviewContent::Prompt:
    case ReportPreviewContent::Failed: {
        const QString text = content == ReportPreviewContent::Prompt
                                 ? QStringLiteral("Please select report")
                                 : QStringLiteral("The report could not be loaded: %1").arg(QString::fromStdString(m_failure));
        auto *prompt = new QLabel(text, this);
        prompt->setWordWrap(true);
        prompt->setAlignment(Qt::AlignCenter);
        QPalette palette = prompt->palette();
        palette.setColor(QPalette::WindowText, widgets::MiravoltTheme::of(this).blurredTextColor());
        prompt->setPalette(palette);
        m_shown = prompt;
        // A failure's text wraps across the box's width.
        column->addWidget(m_shown, 0, content == ReportPreviewContent::Prompt ? Qt::AlignCenter : Qt::AlignVCenter);
        break;
    }
    }
    m_shown->setObjectName(QStringLiteral("reportPreviewContent"));
}

void ReportPreview::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QWidget *top = window();
    // The window is known for certain only once the preview is shown, and can differ at a later
    // show, so the filter moves along. A preview that is its own window is not watched and keeps
    // its height.
    if (top != this && top != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        top->installEventFilter(this);
    }
    fitWindow();
}

bool ReportPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        fitWindow();
    // The event is only observed; the base class lets it go on to the window.
    return QWidget::eventFilter(watched, event);
}

void ReportPreview::fitWindow()
{
    // The client runs on desktops only: 87 % of the window's height.
    if (m_watchedWindow)
        setFixedHeight(int(m_watchedWindow->height() * desktopHeightShare));
}

} // namespace custom_fields

#include "moc_report_inputs.cpp"
