/*
 * Shows context descriptors in a sortable table and opens the list belonging to the row clicked. A
 * load puts up a progress circle, awaits the descriptors and then replaces the body with a failure
 * message or with a new table and model. A click marks the row and, depending on the descriptor's
 * parameter type, goes straight to showContext or first asks for an id in a dialog. The page holds
 * plain pointers to the current table and model, which showBody clears, and a generation counter
 * that keeps overtaken loads from changing the page.
 */
#include "pages/context_tool_page.h"

#include "pages/context_tool_rules.h"
#include "pages/find_tool_rules.h"

#include "shell/start_up.h"
#include "widgets/display/display_panels.h"
#include "widgets/display/progress_circle.h"
#include "widgets/icons/icon_glyphs.h"

#include <google/protobuf/util/message_differencer.h>

#include <QGuiApplication>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

namespace pages {

using miravolt_api::ContextDescriptor;

namespace {

// Compares by content, because the selection is kept as a copy of a descriptor and not as a row
// number; the highlight therefore follows its descriptor when sorting moves it.
bool sameDescriptor(const ContextDescriptor &a, const ContextDescriptor &b)
{
    return google::protobuf::util::MessageDifferencer::Equals(a, b);
}

QLabel *barTitle(const QString &text, const QString &background, QWidget *parent)
{
    auto *title = new QLabel(text, parent);
    title->setObjectName(QStringLiteral("appBarTitle"));
    title->setFixedHeight(56);
    title->setContentsMargins(16, 0, 16, 0);
    title->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; font-size: 20px; }").arg(background));
    return title;
}

} // namespace

// --- table model ---------------------------------------------------------------------------

ContextDescriptorModel::ContextDescriptorModel(std::vector<ContextDescriptor> descriptors, QObject *parent)
    : QAbstractTableModel(parent), m_descriptors(std::move(descriptors))
{
}

int ContextDescriptorModel::rowCount(const QModelIndex &parent) const
{
    // Qt expects a flat table to report no children under a valid index.
    return parent.isValid() ? 0 : int(m_descriptors.size());
}

int ContextDescriptorModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : contextToolColumnCount;
}

QVariant ContextDescriptorModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ContextDescriptor &descriptor = m_descriptors[std::size_t(index.row())];
    if (role == Qt::DisplayRole)
        return contextToolCellText(descriptor, index.column());
    if (role == Qt::DecorationRole && index.column() == int(ContextToolColumn::BuiltIn) && descriptor.system())
        return QIcon(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("check")), 18, QColor(0xFF1976D2)));
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    // The highlight comes from the model because the view runs with NoSelection.
    if (role == Qt::BackgroundRole && isRowSelected(index.row()))
        return QColor(0xFFE5F3FF);
    return {};
}

QVariant ContextDescriptorModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return contextToolHeader(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void ContextDescriptorModel::headerClicked(int column)
{
    // The rule is given the column and direction in force before this click; sort then stores the
    // new ones.
    sort(column, sortFlagForClick(column, m_sortColumn, m_sortAscending));
}

void ContextDescriptorModel::sort(int column, bool ascending)
{
    Q_EMIT layoutAboutToBeChanged();
    sortDescriptors(m_descriptors, column, ascending);
    Q_EMIT layoutChanged();
    // Both must be stored before sortChanged, whose handler reads them back to place the header's
    // arrow.
    m_sortColumn = column;
    m_sortAscending = ascending;
    Q_EMIT sortChanged();
}

void ContextDescriptorModel::changeSelectedRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    const ContextDescriptor &descriptor = m_descriptors[std::size_t(row)];
    // Choosing an equal descriptor again repaints nothing, though activateRow still opens it.
    if (m_selected && sameDescriptor(*m_selected, descriptor))
        return;
    m_selected = descriptor;
    // Announces the whole table, since the row highlighted before must be repainted too and its
    // number is not kept. The range check above ensures there is at least one row, so both corners
    // are valid.
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
}

bool ContextDescriptorModel::isRowSelected(int row) const
{
    // Rows with identical content are highlighted together.
    return m_selected && row >= 0 && row < rowCount() && sameDescriptor(*m_selected, m_descriptors[std::size_t(row)]);
}

// --- parameter dialog ----------------------------------------------------------------------

ContextParametersDialog::ContextParametersDialog(ContextDescriptor descriptor, std::function<void(int id)> onSubmit,
                                                 QWidget *parent)
    : QDialog(parent), m_descriptor(std::move(descriptor)), m_onSubmit(std::move(onSubmit))
{
    setObjectName(QStringLiteral("contextParametersDialog"));
    setWindowTitle(QStringLiteral("Context parameters"));
    // Used when the platform reports no primary screen.
    QSize screen(1280, 800);
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        screen = primary->size();
    setFixedSize(contextParameterDialogSize(screen, textScaleFactor()));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(barTitle(QStringLiteral("Context parameters"), QStringLiteral("#1976D2"), this));

    auto *field = new QWidget(this);
    auto *fieldColumn = new QVBoxLayout(field);
    fieldColumn->setContentsMargins(20, 20, 20, 20);
    auto *label = new QLabel(contextParameterLabel(m_descriptor.parameterobjecttype()), field);
    label->setObjectName(QStringLiteral("idLabel"));
    fieldColumn->addWidget(label);
    m_id = new QLineEdit(field);
    m_id->setObjectName(QStringLiteral("idInput"));
    // Only a hint to on-screen keyboards; other characters can still be entered, so
    // canSubmitContextParameter has to judge the text.
    m_id->setInputMethodHints(Qt::ImhDigitsOnly);
    label->setBuddy(m_id);
    fieldColumn->addWidget(m_id);
    column->addWidget(field);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(20, 0, 20, 20);
    bar->addStretch();
    m_submit = new QPushButton(QStringLiteral("SUBMIT"), this);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    m_submit->setFlat(true);
    QFont font = m_submit->font();
    font.setPixelSize(16);
    m_submit->setFont(font);
    // The field starts empty and textChanged fires only on a change, so the first state is set by
    // hand.
    m_submit->setEnabled(false);
    bar->addWidget(m_submit);
    column->addLayout(bar);
    column->addStretch();

    connect(m_id, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_submit->setEnabled(canSubmitContextParameter(text)); });
    connect(m_submit, &QPushButton::clicked, this, &ContextParametersDialog::submit);
}

void ContextParametersDialog::submit()
{
    // Repeats the test that enables the button, so contextParameterId is reached only with text
    // that has passed it.
    if (!canSubmitContextParameter(m_id->text()))
        return;
    const int id = contextParameterId(m_id->text());
    // The id and the callback are copied to locals before accept, so nothing after the close reads
    // a member of a dialog that may be about to be deleted.
    const std::function<void(int)> onSubmit = m_onSubmit;
    // The dialog is a window of its own, not a route of the page navigator.
    accept();
    if (onSubmit)
        onSubmit(id);
}

// --- page ----------------------------------------------------------------------------------

void showContext(QWidget *context, const ContextDescriptor &descriptor, std::optional<int> id)
{
    const query::ContextQuery found = contextToolQuery(descriptor, id);
    shell::runDetached(showFoundList(context, QString::fromStdString(descriptor.context()), found));
}

ContextToolPage::ContextToolPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("contextToolPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QWidget;
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(barTitle(QStringLiteral("Context Tool"), QStringLiteral("#263238"), frame));
    m_body = new QWidget(frame);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_body, 1);
    outer->addWidget(new widgets::ApplyConditionalPadding(frame, this));
    // Comes last because showBody needs m_body and its layout in place.
    reload();
}

void ContextToolPage::reload()
{
    // The load may still be waiting for its answer when this returns, so calls can overlap; load
    // sorts that out by generation.
    shell::runDetached(load());
}

void ContextToolPage::showBody(QWidget *body)
{
    QLayout *layout = m_body->layout();
    // takeAt hands over the layout item, hence the delete below. The widget itself is destroyed
    // later by the event loop, so code of its own that is still running can finish.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // Both would dangle once the old body is destroyed. They stay null while the circle or a
    // failure message is shown.
    m_table = nullptr;
    m_model = nullptr;
    layout->addWidget(body);
}

QCoro::Task<void> ContextToolPage::load()
{
    // The page may be destroyed during the await; this pointer is then null and is tested before
    // any member is read.
    const QPointer<ContextToolPage> self(this);
    // If this load holds 4 and another reload raises the member to 5, the answer to 4 finds 4 != 5
    // and is dropped, whichever arrives first.
    const int generation = ++m_generation;
    m_waiting = true;
    m_failureText.clear();
    auto *waiting = new QWidget;
    auto *centred = new QVBoxLayout(waiting);
    centred->addWidget(new widgets::ProgressCircle(36, 4, QColor(), waiting), 0, Qt::AlignCenter);
    waiting->setObjectName(QStringLiteral("contextToolWaiting"));
    showBody(waiting);

    const meta::Result<std::vector<ContextDescriptor>> result = co_await getContextDescriptors();
    // A newer load decides what is shown.
    if (!self || generation != m_generation)
        co_return;
    m_waiting = false;
    if (result.isFailure()) {
        m_failureText = QString::fromStdString(result.error()->toString());
        QWidget *message = widgets::statusMessage(m_failureText);
        message->setObjectName(QStringLiteral("contextToolFailure"));
        showBody(message);
        // Emitted after a failure as well as a success, but not by a load that a newer one has
        // overtaken.
        Q_EMIT loaded();
        co_return;
    }
    auto *table = new QTableView;
    table->setObjectName(QStringLiteral("contextToolTable"));
    // A success without a value gives an empty table. The table is the model's parent, so the two
    // are destroyed together.
    auto *model = new ContextDescriptorModel(result.value().value_or(std::vector<ContextDescriptor>()), table);
    table->setModel(model);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->setIconSize(QSize(18, 18));
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setSortIndicatorShown(true);
    table->horizontalHeader()->setSectionsClickable(true);
    table->horizontalHeader()->setSortIndicator(model->sortColumn(), Qt::AscendingOrder);
    // Clicks go to the model's own rule instead of the view's built-in sorting, so
    // sortFlagForClick picks the direction.
    connect(table->horizontalHeader(), &QHeaderView::sectionClicked, model,
            [model](int section) { model->headerClicked(section); });
    connect(model, &ContextDescriptorModel::sortChanged, table, [table, model] {
        // Qt's indicator draws the arrow of the order the rows run in.
        table->horizontalHeader()->setSortIndicator(model->sortColumn(),
                                                    model->sortAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
    });
    connect(table, &QTableView::clicked, this, [this](const QModelIndex &index) { activateRow(index.row()); });
    showBody(table);
    table->resizeColumnsToContents();
    // Set after showBody, which resets both pointers.
    m_table = table;
    m_model = model;
    Q_EMIT loaded();
}

void ContextToolPage::activateRow(int row)
{
    // Without a model, as during a load or after a failure, activation does nothing.
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return;
    m_model->changeSelectedRow(row);
    openContext(m_model->descriptors()[std::size_t(row)]);
}

void ContextToolPage::openContext(const ContextDescriptor &descriptor)
{
    // This type takes no parameter, so the query is made without an id and no dialog appears.
    if (descriptor.parameterobjecttype() == miravolt_api::ObjectType_None) {
        showContext(this, descriptor, std::nullopt);
        return;
    }
    const QPointer<ContextToolPage> self(this);
    // The lambda keeps its own copy of the descriptor, as a reload can destroy the model it came
    // from while the dialog is open. The guarded pointer covers the page in the same way.
    auto *dialog = new ContextParametersDialog(descriptor, [self, descriptor](int id) {
        if (self)
            showContext(self, descriptor, id);
    }, this);
    // open returns at once, so the id arrives through the callback and the dialog has to free
    // itself when it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace pages

#include "moc_context_tool_page.cpp"
