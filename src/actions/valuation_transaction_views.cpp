/*
 * Shows two modal dialogs and a list for valuation transactions, each as a thin layer over a state
 * object that holds the data and decides the outcome. Widgets pass ticks, text, taps and button
 * presses to the state; its signals close the dialog or refresh the list. The install function at
 * the end puts factories for them into the shared hook tables. A dialog factory finds a widget
 * near its context, pushes the dialog on that widget's navigator and waits until it is closed.
 */
#include "actions/valuation_transaction_views.h"

#include "commands/command_dependencies.h"
#include "commands/financial_tools_views.h"
#include "commands/run_financial_tools_command.h"
#include "widgets/buttons/buttons_bar.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/buttons/miravolt_tick.h"
#include "widgets/dialogs/dialog_action_buttons.h"
#include "widgets/display/progress_circle.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/navigation/navigator.h"
#include "widgets/theme/theme_roles.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace actions {

namespace valuation_views_detail {

constexpr double dialogWidthFraction = 0.3;
constexpr double postingsHeightFraction = 0.8;
const QColor tickGreen = QColor(0xFF4CAF50);

// Starts with the context itself and climbs its QObject parents to the nearest widget. The result
// is null if there is none, and the dialog factories then show nothing.
QWidget *widgetAbove(QObject *context)
{
    for (QObject *at = context; at; at = at->parent())
        if (auto *widget = qobject_cast<QWidget *>(at))
            return widget;
    return nullptr;
}

// The dialog's app bar: its title between what goes in front and at the end.
QWidget *appBar(QWidget *parent, QLabel *&title, const QString &text, QWidget *leading, QWidget *trailing)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("appBar"));
    widgets::markRole(bar, widgets::ThemeRole::AppBar);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    // Either end may be null and is then left out. A given widget becomes a child of the bar,
    // which owns it from then on.
    if (leading) {
        leading->setParent(bar);
        row->addWidget(leading);
    }
    title = new QLabel(text, bar);
    title->setObjectName(QStringLiteral("title"));
    widgets::markRole(title, widgets::ThemeRole::AppBarTitle);
    // The stretch gives the title all the spare width and so keeps the trailing widget at the
    // right edge.
    row->addWidget(title, 1);
    if (trailing) {
        trailing->setParent(bar);
        row->addWidget(trailing);
    }
    return bar;
}

// Takes the width from the surrounding window, rounded down: a window 1205 wide gives int(361.5) =
// 361. The width is fixed until the next call and doesn't follow later resizing of the window.
void fitToWindowWidth(QWidget *dialog)
{
    // A widget without a parent is its own window. Measuring it against itself would shrink it to
    // 30 % at each show, so it is left alone.
    if (const QWidget *window = dialog->window(); window && window != dialog)
        dialog->setFixedWidth(int(window->width() * dialogWidthFraction));
}

// Pushes `dialog` on the navigator above `place` and closes it when its state asks to.
template <typename State>
meta::Completion<> pushDialog(QWidget *place, QWidget *dialog, State *state)
{
    widgets::Navigator *navigator = widgets::Navigator::of(place);
    // The factories create the dialog without a parent; from here on it belongs to the navigator's
    // widget tree, which also gives it a window to measure.
    dialog->setParent(navigator);
    const QPointer<QWidget> guarded(dialog);
    // With the dialog as context, the connection ends when the dialog is destroyed, even if the
    // state lives on in a waiting coroutine.
    QObject::connect(state, &State::closeRequested, dialog, [guarded] {
        if (guarded)
            widgets::handleCloseNavigation(guarded);
    });
    // The barrier can dismiss the dialog too, so the completion may finish without the state
    // having asked to close.
    return navigator->push(dialog, {.dialog = true, .barrierDismissible = true});
}

// One posting: the description over its date, highlighted with a green tick when selected.
class PostingDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The view uses the same painter for the other rows, so font and pen changes must be
        // undone at the end.
        painter->save();
        const bool selected = index.data(PostingsListModel::SelectedRole).toBool();
        const QPalette &palette = option.palette;
        if (selected)
            painter->fillRect(option.rect, palette.color(QPalette::Highlight).lighter(170));
        const QRect area = option.rect.adjusted(16, 6, -16, -6);
        const int tickSize = 20;
        // Room for the tick is kept in unselected rows as well, so the text isn't cut differently
        // when the selection changes. In a row 400 wide, the area is 400 - 32 = 368 and the text
        // gets 368 - 28 = 340.
        const QRect text = area.adjusted(0, 0, -(tickSize + 8), 0);
        QFont titleFont = option.font;
        painter->setFont(titleFont);
        painter->setPen(palette.color(QPalette::Text));
        const QRect titleRect(text.left(), text.top(), text.width(), text.height() / 2);
        // Only the description is elided; its metrics match because it is drawn in the unchanged
        // option font.
        painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                        titleRect.width()));
        QFont subtitleFont = option.font;
        subtitleFont.setPointSizeF(subtitleFont.pointSizeF() * 0.9);
        painter->setFont(subtitleFont);
        painter->setPen(palette.color(QPalette::PlaceholderText));
        painter->drawText(QRect(text.left(), titleRect.bottom(), text.width(), text.height() / 2),
                          Qt::AlignLeft | Qt::AlignVCenter, index.data(PostingsListModel::DateTextRole).toString());
        if (selected) {
            const QPixmap tick =
                widgets::glyphPixmap(widgets::tickGlyph(widgets::MiravoltTickStatus::None), tickSize, tickGreen);
            painter->drawPixmap(QRect(area.right() - tickSize, area.center().y() - tickSize / 2, tickSize, tickSize),
                                tick);
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // Two text lines, the 12 pixels that painting trims off above and below, and 8 to spare.
        // With a font height of 16 the row is 52 high, the inner area 40, and each line gets 20.
        // The index plays no part, which the list's uniform item sizes rely on.
        return {200, option.fontMetrics.height() * 2 + 20};
    }
};

} // namespace valuation_views_detail

using valuation_views_detail::appBar;
using valuation_views_detail::fitToWindowWidth;
using valuation_views_detail::PostingDelegate;
using valuation_views_detail::pushDialog;
using valuation_views_detail::postingsHeightFraction;

RollbackValuationTransactionsView::RollbackValuationTransactionsView(
    std::shared_ptr<commands::RollbackTransactionsDialogState> state, QWidget *parent)
    : QWidget(parent), m_state(std::move(state))
{
    setObjectName(QStringLiteral("rollbackTransactionsDialog"));
    widgets::markRole(this, widgets::ThemeRole::Dialog);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    auto *close = new widgets::CloseButtonWidget;
    m_close = close;
    column->addWidget(appBar(this, m_title, QStringLiteral("Rollback"), nullptr, close));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 12, 16, 0);
    m_text = new QLabel(QStringLiteral("This process may affect key valuation data.\nPlease select which data to "
                                       "reverse. \n\n Rollback Options"),
                        this);
    m_text->setObjectName(QStringLiteral("rollbackText"));
    m_text->setWordWrap(true);
    body->addWidget(m_text);
    auto *options = new QWidget(this);
    options->setObjectName(QStringLiteral("rollbackOptions"));
    options->setFixedHeight(100);
    auto *rows = new QVBoxLayout(options);
    rows->setContentsMargins(0, 0, 0, 0);
    // The handlers below use this plain pointer; m_state keeps the object alive for as long as the
    // view exists.
    commands::RollbackTransactionsDialogState *rules = m_state.get();
    for (const std::string &name : commands::RollbackTransactionsDialogState::optionNames()) {
        auto *tick = new QCheckBox(QStringLiteral("Reverse ") + QString::fromStdString(name), options);
        // The object name is the bare option name, without "Reverse", because option() searches by
        // it.
        tick->setObjectName(QString::fromStdString(name));
        // Set before connecting, so showing the initial value isn't written back to the state as a
        // user's change.
        tick->setChecked(rules->ticked(name));
        connect(tick, &QCheckBox::toggled, this, [rules, name](bool checked) { rules->setTicked(name, checked); });
        rows->addWidget(tick);
        m_options.push_back(tick);
    }
    rows->addStretch();
    body->addWidget(options);
    column->addLayout(body);

    // The buttons only tell the state what was pressed. Closing comes back through its
    // closeRequested signal, which pushDialog connects.
    widgets::ButtonsBar *buttons = widgets::BuildButtonsBar(
        {{QStringLiteral("Cancel"), widgets::ButtonType::secondary, [rules] { rules->cancel(); }},
         {QStringLiteral("Rollback"), widgets::ButtonType::primary, [rules] { rules->rollback(); }}},
        this);
    // The positions follow the order of the list above; changing that order means changing these
    // two lines.
    m_cancel = buttons->buttons().at(0);
    m_rollback = buttons->buttons().at(1);
    column->addWidget(buttons);
}

// Compares the object names given in the constructor, not the visible labels.
QCheckBox *RollbackValuationTransactionsView::option(const QString &name) const
{
    for (QCheckBox *tick : m_options)
        if (tick->objectName() == name)
            return tick;
    return nullptr;
}

void RollbackValuationTransactionsView::showEvent(QShowEvent *event)
{
    // Done at show time, because in the constructor a dialog made by the factory has no parent and
    // so no surrounding window yet.
    fitToWindowWidth(this);
    QWidget::showEvent(event);
}

AssetTransactionCommentView::AssetTransactionCommentView(std::shared_ptr<commands::TransactionCommentDialogState> state,
                                                         QWidget *parent)
    : QWidget(parent), m_state(std::move(state))
{
    setObjectName(QStringLiteral("transactionCommentDialog"));
    widgets::markRole(this, widgets::ThemeRole::Dialog);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    // The back button's handler checks this pointer, so it does nothing once the view is gone.
    QPointer<AssetTransactionCommentView> self(this);
    auto *back = new widgets::IconButton(widgets::materialIcon(QStringLiteral("arrow_back")), QColor(0xFFFFFFFF),
                                         QStringLiteral("Back"), [self] {
                                             // Going back closes the view directly and calls
                                             // neither cancel() nor ok() on the state.
                                             if (self)
                                                 widgets::handleCloseNavigation(self);
                                         });
    back->setObjectName(QStringLiteral("backButton"));
    m_back = back;
    column->addWidget(appBar(this, m_title, QStringLiteral("Transaction Comment"), back, nullptr));

    auto *field = new QVBoxLayout;
    field->setContentsMargins(16, 12, 16, 12);
    m_label = new QLabel(QStringLiteral("Comment"), this);
    m_label->setObjectName(QStringLiteral("commentLabel"));
    field->addWidget(m_label);
    m_comment = new QPlainTextEdit(QString::fromStdString(m_state->text()), this);
    m_comment->setObjectName(QStringLiteral("Comment"));
    m_comment->setMinimumHeight(150);
    commands::TransactionCommentDialogState *rules = m_state.get();
    // Each edit is copied to the state at once, so ok() needs no text from the view. The initial
    // text was set before this connection and isn't reported as an edit.
    connect(m_comment, &QPlainTextEdit::textChanged, this,
            [this, rules] { rules->setText(m_comment->toPlainText().toStdString()); });
    field->addWidget(m_comment, 1);
    column->addLayout(field, 1);

    widgets::ButtonsBar *buttons =
        widgets::BuildButtonsBar({{QStringLiteral("Cancel"), widgets::ButtonType::secondary, [rules] { rules->cancel(); }},
                                  {QStringLiteral("Ok"), widgets::ButtonType::primary, [rules] { rules->ok(); }}},
                                 this);
    m_cancel = buttons->buttons().at(0);
    m_ok = buttons->buttons().at(1);
    column->addWidget(buttons);
}

void AssetTransactionCommentView::showEvent(QShowEvent *event)
{
    fitToWindowWidth(this);
    QWidget::showEvent(event);
}

PostingsListModel::PostingsListModel(commands::PostingsListState *state, QObject *parent)
    : QAbstractListModel(parent), m_state(state)
{
    connect(state, &commands::PostingsListState::phaseChanged, this, [this] {
        // The row count only grows: with 0 rows announced and 12 postings present, rows 0 to 11
        // are inserted. A phase change that brings no additional postings leaves the model
        // untouched.
        const int rows = int(m_state->postings().size());
        if (rows <= m_rows)
            return;
        beginInsertRows({}, m_rows, rows - 1);
        // Changed between the begin and end calls, as Qt requires, so that views see the new count
        // only once the insertion has been announced.
        m_rows = rows;
        endInsertRows();
    });
    connect(state, &commands::PostingsListState::rowsChanged, this, [this](const std::vector<std::size_t> &rows) {
        // Rows the views haven't been told about are skipped, since they have no valid index yet.
        // Only the selected role is reported, as description and date stay the same.
        for (const std::size_t row : rows)
            if (int(row) < m_rows)
                Q_EMIT dataChanged(index(int(row)), index(int(row)), {SelectedRole});
    });
}

int PostingsListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : m_rows;
}

QVariant PostingsListModel::data(const QModelIndex &index, int role) const
{
    // Checked against the announced count, not the size of the postings, so a view can't read rows
    // ahead of their insertion.
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    const commands::PostingItem &posting = m_state->postings()[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(posting.description);
    case DateTextRole:
        return commands::PostingsListState::dateText(posting.date);
    case SelectedRole:
        return m_state->isSelected(std::size_t(index.row()));
    default:
        return {};
    }
}

PostingsList::PostingsList(commands::PostingsLoader loader, commands::PostingSelection onSelected, QWidget *parent)
    : QWidget(parent), m_state(new commands::PostingsListState(std::move(loader), std::move(onSelected), this))
{
    setObjectName(QStringLiteral("postingsList"));
    // The order in which pages are added matters, because showPhase() picks them by index: 0
    // progress, 1 message, 2 list.
    auto *stack = new QStackedLayout(this);
    auto *pending = new QWidget(this);
    auto *centred = new QVBoxLayout(pending);
    m_progress = new widgets::ProgressCircle(32, 3, QColor(), pending);
    m_progress->setObjectName(QStringLiteral("postingsProgress"));
    centred->addWidget(m_progress, 0, Qt::AlignCenter);
    stack->addWidget(pending);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("postingsMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    stack->addWidget(m_message);
    // The model connects to phaseChanged here, before showPhase() is connected below. Qt calls
    // slots in the order of connection, so the rows are in place before the list page is shown.
    m_model = new PostingsListModel(m_state, this);
    m_view = new QListView(this);
    m_view->setObjectName(QStringLiteral("postings"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(new PostingDelegate(m_view));
    // Qt's own selection stays off because the state holds the selection. A click goes to tap(),
    // and the highlight returns through SelectedRole.
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setUniformItemSizes(true);
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            m_state->tap(std::size_t(index.row()));
    });
    // Repaints the whole visible list whenever any row reports a change.
    connect(m_model, &QAbstractItemModel::dataChanged, m_view->viewport(), qOverload<>(&QWidget::update));
    stack->addWidget(m_view);
    connect(m_state, &commands::PostingsListState::phaseChanged, this, &PostingsList::showPhase);
    // Shows the initial phase, since no signal has announced it. Loading starts last, so that even
    // a phase change made during start() reaches the model and the pages.
    showPhase();
    m_state->start();
}

void PostingsList::showPhase()
{
    // The cast holds because the constructor installs a QStackedLayout; replacing that layout
    // would break it.
    auto *stack = static_cast<QStackedLayout *>(layout());
    switch (m_state->phase()) {
    case commands::PostingsListState::Phase::pending:
        stack->setCurrentIndex(0);
        break;
    case commands::PostingsListState::Phase::failed:
        // Failure and empty result share one label, so each case must set both text and colour.
        m_message->setText(m_state->errorText());
        m_message->setStyleSheet(QStringLiteral("color: red;"));
        stack->setCurrentIndex(1);
        break;
    case commands::PostingsListState::Phase::empty:
        m_message->setText(QStringLiteral("No postings found"));
        m_message->setStyleSheet(QStringLiteral("color: grey;"));
        stack->setCurrentIndex(1);
        break;
    case commands::PostingsListState::Phase::loaded:
        stack->setCurrentIndex(2);
        break;
    }
}

void PostingsList::showEvent(QShowEvent *event)
{
    // As with the dialogs, a list that is its own window keeps its height. Otherwise a window 900
    // high gives a fixed height of 720, worked out afresh at each show.
    if (const QWidget *window = this->window(); window && window != this)
        setFixedHeight(int(window->height() * postingsHeightFraction));
    QWidget::showEvent(event);
}

void installValuationTransactionViews()
{
    // Works on a copy of the current hooks and replaces a single one, so hooks installed earlier
    // survive. Anything that later installs a fresh set would drop this one.
    commands::CommandDependencies dependencies = commands::CommandDependencies::current();
    dependencies.rollbackTransactionsDialog =
        [](QObject *context, std::shared_ptr<commands::RollbackTransactionsDialogState> state) -> QCoro::Task<void> {
        // Without a widget to show the dialog on, the coroutine ends at once and the state stays
        // as it was passed in.
        QWidget *place = valuation_views_detail::widgetAbove(context);
        if (!place)
            co_return;
        auto *dialog = new RollbackValuationTransactionsView(state);
        meta::Completion<> closed = pushDialog(place, dialog, state.get());
        // The coroutine's own shared pointer keeps the state alive until the dialog has closed.
        co_await closed;
    };
    commands::CommandDependencies::install(std::move(dependencies));

    commands::FinancialToolsViews views = commands::FinancialToolsViews::current();
    // The comment is taken by value, because the coroutine may outlive the caller's string; it
    // becomes the initial text of the field.
    views.commentDialog = [](QObject *context, std::string comment) -> QCoro::Task<std::optional<std::string>> {
        QWidget *place = valuation_views_detail::widgetAbove(context);
        // With no place for the dialog, the caller gets no value instead of the comment it passed
        // in.
        if (!place)
            co_return std::nullopt;
        auto state = std::make_shared<commands::TransactionCommentDialogState>(std::move(comment));
        auto *dialog = new AssetTransactionCommentView(state);
        meta::Completion<> closed = pushDialog(place, dialog, state.get());
        co_await closed;
        // Read only after closing. The view may be gone by then, but the shared state still holds
        // the answer.
        co_return state->answer();
    };
    views.postingsList = [](QWidget *parent, commands::PostingSelection onSelected) -> QWidget * {
        // Loading begins as soon as the list is constructed. The widget belongs to the given
        // parent, or to the caller if that is null.
        return new PostingsList(commands::financial_tools::loadPostings, std::move(onSelected), parent);
    };
    commands::FinancialToolsViews::install(std::move(views));
}

} // namespace actions

#include "moc_valuation_transaction_views.cpp"
