/*
 * Shows the two dialogs of the financial tools, choosing a posting and previewing a posting before
 * it is confirmed, and installs them as hooks. The postings dialog works through a shared state
 * object: the list writes the selection into it, the buttons follow its change signal and send
 * presses back, and its close request ends the dialog. The preview turns a record set into a
 * grouped grid and returns whether the user confirmed. Both are coroutines that resume when their
 * dialog has ended, and both give up early when there is no widget to stand over.
 */
#include "commands/views/financial_tools_views.h"

#include "commands/financial_tools_views.h"
#include "commands/views/command_views.h"

#include "lists/datatable/sf_data_grid_table.h"
#include "lists/user_preferences_store.h"
#include "meta/metadata/field.h"
#include "meta/metadata/metadata_registry.h"
#include "meta/metadata/record_column_view_attribute.h"
#include "meta/values/value.h"
#include "widgets/buttons/buttons_bar.h"
#include "widgets/dialogs/responsive_dialog_view.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/notifications/notification_scope.h"

#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace commands {

namespace {

// Finds the widget a dialog is shown over: the context's own or nearest widget, else the active
// window. The result can be null, which both dialogs check before they build anything.
QWidget *dialogContext(QObject *context)
{
    if (QWidget *widget = contextWidget(context))
        return widget;
    return QApplication::activeWindow();
}

// "Clear" and "Accept", rebuilt at each change of the selection.
class PostingsButtons final : public QWidget {
public:
    PostingsButtons(std::shared_ptr<PostingsDialogState> state, QWidget *parent) : QWidget(parent), m_state(std::move(state))
    {
        setObjectName(QStringLiteral("postingsButtons"));
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        // The connection ends with this widget, so a state that outlives the dialog does not call
        // into a deleted one.
        connect(m_state.get(), &PostingsDialogState::changed, this, &PostingsButtons::rebuild);
        rebuild();
    }

private:
    void rebuild()
    {
        // Empty on the first call from the constructor. Later the old bar is hidden at once, since
        // deleteLater leaves it in place until the event loop runs and it would show beside the
        // new one. Deleting it directly would be unsafe when the change comes from a press: the
        // pressed button's handler may still be running.
        if (m_bar) {
            m_bar->hide();
            m_bar->deleteLater();
        }
        const bool enabled = m_state->buttonsEnabled();
        // A plain pointer is enough for the handlers: the bar is a child of this widget, which
        // holds a share of the state.
        PostingsDialogState *state = m_state.get();
        m_bar = widgets::BuildButtonsBar(
            {{QStringLiteral("Clear"), widgets::ButtonType::secondary, [state] { state->press(PostingDialogEvent::clear); }, enabled},
             {QStringLiteral("Accept"), widgets::ButtonType::primary, [state] { state->press(PostingDialogEvent::accept); }, enabled}},
            this);
        m_layout->addWidget(m_bar);
    }

    std::shared_ptr<PostingsDialogState> m_state;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_bar;
};

// Returns nothing itself; the outcome stays in the state, which the caller shares. The list hook
// is looked up at each showing, so a list installed later is used from the next dialog on.
QCoro::Task<void> showPostingsDialog(QObject *context, std::shared_ptr<PostingsDialogState> state)
{
    QWidget *place = dialogContext(context);
    if (!place)
        co_return;
    // The list is the installed one; without it the dialog says so.
    QWidget *list = FinancialToolsViews::current().postingsList(
        nullptr, [state](std::optional<PostingItem> posting) { state->select(std::move(posting)); });
    // The message takes the list's place, so the dialog keeps its title and buttons.
    if (!list) {
        auto *missing = new QLabel(QStringLiteral("The postings cannot be shown."));
        missing->setObjectName(QStringLiteral("postingsMessage"));
        list = missing;
    }
    auto *view = new widgets::ResponsiveDialogView(
        list,
        widgets::ResponsiveDialogOptions{.title = QStringLiteral("Postings"),
                                         .buttonBar = new PostingsButtons(state, nullptr),
                                         .buttonsInDialog = true});
    view->setObjectName(QStringLiteral("postingsDialog"));
    QPointer<widgets::ResponsiveDialogView> guarded(view);
    // With the view as the connection's context, the handler is dropped when the view is
    // destroyed, even if the state lives on.
    QObject::connect(state.get(), &PostingsDialogState::closeRequested, view, [guarded] {
        if (guarded)
            widgets::handleCloseNavigation(guarded);
    });
    QCoro::Task<void> shown = widgets::showResponsiveDialog(place, view, true);
    co_await std::move(shown);
}

// The display text of one cell of the preview.
QString cellText(const meta::Field &field, const miravolt_api::RecordRow &row, int index)
{
    // A row may hold fewer cells than the column's index asks for; such a cell is shown empty.
    if (index < 0 || index >= row.columns_size())
        return {};
    return QString::fromStdString(field.readValue(row.columns(index))->formattedValue());
}

// Returns true only when the dialog was closed with a positive answer. Nothing is posted here;
// acting on the answer is left to the caller.
QCoro::Task<bool> showPreviewDialog(QObject *context, PostingPreviewRequest request)
{
    QWidget *place = dialogContext(context);
    if (!place || !request.recordSet)
        co_return false;
    // The cell builders share the records too, so the rows stay alive as long as the grid can ask
    // for a cell.
    const std::shared_ptr<const miravolt_api::RecordSet> records = request.recordSet;
    // The grid groups by its first columns: the grouping columns come first, in their order,
    // then the others in the record set's order.
    std::vector<int> order;
    // With columns Date, Account, Amount and grouping by Account, Date, the order becomes 1, 0
    // here and 1, 0, 2 after the second loop. A caption that matches no column is skipped, and the
    // first column wins when several share a caption.
    for (const std::string &caption : request.groupingColumns)
        for (int position = 0; position < records->columns_size(); ++position)
            if (records->columns(position).caption() == caption) {
                // A grouping caption named twice must not add its column twice.
                if (std::find(order.begin(), order.end(), position) == order.end())
                    order.push_back(position);
                break;
            }
    // Taken before the other columns are appended, as it marks where the grouping columns end.
    const std::size_t grouped = order.size();
    // Only the grouped front part is searched, because this loop meets each position once and
    // cannot repeat its own additions.
    for (int position = 0; position < records->columns_size(); ++position)
        if (std::find(order.begin(), order.begin() + std::ptrdiff_t(grouped), position) == order.begin() + std::ptrdiff_t(grouped))
            order.push_back(position);
    lists::datatable::SFDataGridTableOptions options;
    for (const int position : order) {
        const miravolt_api::RecordColumn &column = records->columns(position);
        const meta::Field field(std::make_shared<const meta::RecordColumnViewAttribute>(
            column, &meta::MetadataRegistry::applicationLookup));
        lists::datatable::TableColumnBuilder builder;
        builder.header = lists::datatable::TableCell(QString::fromStdString(column.caption()));
        builder.columnName = QString::fromStdString(column.caption());
        // Cells are read by the column's own index and not by its place in the grid, so the
        // reordering above does not shift values under the wrong header.
        builder.cellBuilder = [records, field, index = column.index()](int item, bool) {
            if (item < 0 || item >= records->rows_size())
                return lists::datatable::TableCell();
            return lists::datatable::TableCell(cellText(field, records->rows(item), index));
        };
        options.columns.push_back(std::move(builder));
    }
    options.rowCount = records->rows_size();
    // The group names are the same captions that were set as column names above; the two have to
    // stay equal for the grid to match them.
    for (std::size_t level = 0; level < grouped; ++level)
        options.groupColumns.push_back(QString::fromStdString(records->columns(order[level]).caption()));
    options.lastColumnFill = true;
    options.allowColumnsResizing = true;

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("previewContent"));
    const QWidget *window = place->window();
    // The height is fixed once from the window's current size and rounded down: a window 901 high
    // with a fraction of 0.5 gives 450.
    content->setFixedHeight(int((window ? window->height() : 800) * request.heightFraction));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *grid = new lists::datatable::SFDataGridTable(options, content);
    grid->setObjectName(QStringLiteral("previewGrid"));
    layout->addWidget(grid);

    // Starts as false, so a dialog that ends without calling onClose, or calls it without an
    // answer, counts as not confirmed.
    auto posted = std::make_shared<bool>(false);
    // The close handler is made before the view exists, so it gets a shared slot that is filled
    // once the view has been created.
    auto guarded = std::make_shared<QPointer<widgets::ResponsiveDialogView>>();
    auto *view = new widgets::ResponsiveDialogView(
        content, widgets::ResponsiveDialogOptions{
                     .onClose = [posted, guarded](std::optional<bool> answer) {
                         *posted = answer.value_or(false);
                         if (*guarded)
                             widgets::handleCloseNavigation(*guarded);
                     },
                     .title = QStringLiteral("Preview"),
                     .secondaryCaption = QStringLiteral("Cancel"),
                     .primaryCaption = QStringLiteral("Post"),
                     .buttonsInDialog = true,
                     .dialogWidth = window ? std::optional(int(window->width() * 0.8)) : std::nullopt,
                 });
    view->setObjectName(QStringLiteral("previewDialog"));
    *guarded = view;
    QCoro::Task<void> shown = widgets::showResponsiveDialog(place, view, false);
    co_await std::move(shown);
    co_return *posted;
}

} // namespace

void installFinancialToolsViews()
{
    FinancialToolsViews::install({
        .postingsDialog = showPostingsDialog,
        .previewDialog = showPreviewDialog,
        .writeUserPreference = [](std::string name, std::int64_t value) -> QCoro::Task<void> {
            // The store is asked for at each write, so the one in force at that moment receives
            // the value.
            QCoro::Task<void> writing = lists::userPreferencesStore().write(std::move(name), value);
            co_await std::move(writing);
        },
        .setJobKeyValue = setScopeJobKey,
    });
}

} // namespace commands
