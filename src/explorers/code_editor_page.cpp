/*
 * Builds the two panes of a code-list editor, which talk through one shared
 * `ObjectListEditorViewProvider`. The picker writes a kind and a list id into the provider, by a
 * tap or by an automatic pick. The details pane follows the provider's change signal and builds a
 * page for a new id. Each page owns a `CodeEditorState`: widgets in the body call into that state,
 * and its `changed` signal brings the page and the body up to date. Work that could destroy or
 * re-enter the widget now running is put off with `deleteLater`, queued calls or `afterFrame`, and
 * callbacks that may outlive their widget hold it in a `QPointer`.
 */
#include "explorers/code_editor_page.h"

#include "explorers/code_editor_state.h"
#include "explorers/object_list_editor_view_provider.h"

#include "api/helpers/markdown_sanitiser.h"
#include "form/code_input_rules.h"
#include "form/record_task_drawer.h"
#include "form/text_field_cell.h"
#include "lists/datatable/custom_data_table.h"
#include "meta/future/future_value_store.h"
#include "meta/runtime/async.h"
#include "meta/runtime/provider.h"
#include "record/object_record_model.h"
#include "record/record_controller.h"
#include "shell/models/app_controller.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/buttons/legacy_buttons.h"
#include "widgets/buttons/miravolt_tick.h"
#include "widgets/buttons/text_button.h"
#include "widgets/display/move_up_down_panel.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/observable_values.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QScreen>
#include <QStackedLayout>
#include <QToolButton>
#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace explorers {

namespace {

// The factory lives in a function-local static, so it exists from the first call on. It is
// returned by reference because `setConditionRecalculationStrip` replaces it in place.
ConditionRecalculationStripFactory &stripFactory()
{
    static ConditionRecalculationStripFactory factory;
    return factory;
}

QLabel *boldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

// Hands back the factory that was installed before, so a caller can put it back later. A page asks
// for its strip once, in its constructor, so a factory set afterwards has no effect on pages
// already open.
ConditionRecalculationStripFactory setConditionRecalculationStrip(ConditionRecalculationStripFactory factory)
{
    return std::exchange(stripFactory(), std::move(factory));
}

// ---- The confirmation ------------------------------------------------------------------------

CodeDeletionDialog::CodeDeletionDialog(miravolt_api::CodeListType type, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("codeDeletionDialog"));
    setModal(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    auto *text = new QLabel(this);
    text->setObjectName(QStringLiteral("consequence"));
    text->setTextFormat(Qt::MarkdownText);
    text->setWordWrap(true);
    // The label renders Markdown, so the text goes through the sanitiser before it is set.
    text->setText(api::sanitiseMarkdownContent(CodeEditorRules::deleteText(type)));
    column->addWidget(text);
    m_option = new QRadioButton(CodeEditorRules::deleteOption(type), this);
    m_option->setObjectName(QStringLiteral("continueAndRemoveReference"));
    QFont font = m_option->font();
    font.setPixelSize(14);
    m_option->setFont(font);
    connect(m_option, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            m_choice = ConfirmationChoice::continueAndRemoveReference;
    });
    column->addWidget(m_option);
    column->addSpacing(20);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = widgets::NewBuildButton(QStringLiteral("Cancel"), [this] { reject(); }, widgets::ButtonType::secondary);
    cancel->setParent(this);
    cancel->setObjectName(QStringLiteral("Cancel"));
    // Ok closes the dialog either way, but `accepted()` fires only when `deleteConfirmed` agrees
    // with the recorded choice. `askToDelete` can therefore take `accepted()` alone as the order
    // to delete.
    auto *ok = widgets::NewBuildButton(QStringLiteral("Ok"), [this] {
        if (CodeEditorRules::deleteConfirmed(true, m_choice))
            accept();
        else
            reject();
    });
    ok->setParent(this);
    ok->setObjectName(QStringLiteral("Ok"));
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    const QScreen *screen = parent ? parent->screen() : QApplication::primaryScreen();
    // The width is 40 % of the screen's available width, capped at 480: a 1000 pixel screen gives
    // 400, while 1920 would give 768 and is cut to 480. Without a screen it is 480.
    setFixedWidth(std::min(480, screen ? int(screen->availableGeometry().width() * 0.4) : 480));
}

// ---- The body -----------------------------------------------------------------------------

CodeEditorBody::CodeEditorBody(CodeEditorState *state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("CodeEditorBody"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(0);
    auto *captionRow = new QHBoxLayout;
    captionRow->addWidget(new QLabel(QStringLiteral("Code Caption:"), this));
    m_caption = new QLineEdit(this);
    m_caption->setObjectName(QStringLiteral("codeCaption"));
    captionRow->addWidget(m_caption, 1);
    column->addLayout(captionRow);
    column->addSpacing(8);
    // `textEdited` reports typing but not `setText`, so filling the field from the state does not
    // write the same caption back into it.
    connect(m_caption, &QLineEdit::textEdited, this, [this](const QString &text) { m_state->setCaption(text); });
    // After the first frame the caption field takes the list's caption.
    meta::afterFrame(this, [this] { m_caption->setText(m_state->caption()); });

    auto *row = new QHBoxLayout;
    row->setContentsMargins(10, 0, 0, 0);
    row->setSpacing(0);
    // Kept because `refresh` swaps the table inside this row long after the constructor has
    // returned.
    m_tableRow = row;
    using Move = CodeEditorRules::Move;
    // Makes one callback per direction. The panel passes a bool that is not needed here, and the
    // state does the move.
    const auto mover = [this](Move move) { return [this, move](bool) { m_state->move(move); }; };
    // Both flags start as false. `refresh` sets the real ones once the state holds a list.
    m_panel = new widgets::MoveUpDownPanel(mover(Move::toTop), mover(Move::up), mover(Move::down), mover(Move::toBottom),
                                           false, false, this);
    row->addWidget(m_panel);
    column->addLayout(row, 1);
    connect(m_state, &CodeEditorState::changed, this, &CodeEditorBody::refresh);
    // `refresh` leaves the caption alone so that it cannot disturb typing, which is why a reload
    // has to fill the field separately.
    connect(m_state, &CodeEditorState::reloaded, this, [this] { m_caption->setText(m_state->caption()); });
    // The state may already hold a list, in which case no `changed` signal need follow. Without a
    // list this call returns at once and the row holds just the move panel.
    refresh();
}

lists::datatable::TableColumnBuilder CodeEditorBody::column(int index)
{
    using lists::datatable::TableCell;
    lists::datatable::TableColumnBuilder column;
    // The builders stored in the column run after this method has returned, so they capture by
    // value: the state as a plain pointer, the body as a `QPointer`.
    QPointer<CodeEditorBody> self(this);
    CodeEditorState *state = m_state;
    // Looks the code up in the edited list on each call instead of keeping a copy, so a cell built
    // later shows current data. The row must be a valid index at that moment; `refresh` makes a
    // new table whenever codes are added, removed or reordered.
    const auto code = [state](int row) -> const miravolt_api::CodeListItem & { return state->edited()->items(row); };
    // Read once and then baked into the cells. That works because the flag is part of the shape
    // string in `refresh`, so a change of it leads to new columns.
    const bool editable = state->editable();
    switch (index) {
    case 0:
        column.header = TableCell(QStringLiteral("Code"));
        column.columnName = QStringLiteral("Code");
        column.columnWidth = 120;
        column.cellBuilder = [code](int row, bool) { return TableCell(QString::number(code(row).codeid())); };
        if (editable) {
            TableCell footer;
            footer.widget = [state](QWidget *parent) -> QWidget * {
                auto *button = new widgets::TextButton(widgets::ButtonType::tertiary, QStringLiteral("+ New Code"), [state] { state->newCode(); }, parent);
                button->setObjectName(QStringLiteral("newCode"));
                return button;
            };
            column.footer = footer;
        }
        break;
    case 1:
    case 2: {
        // Text and points share one branch. They differ in header, width, keyboard type, initial
        // text and the setter that takes the edit.
        const bool points = index == 2;
        column.header = TableCell(points ? QStringLiteral("Points") : QStringLiteral("Text"));
        column.columnName = column.header.text;
        if (points)
            column.columnWidth = 120;
        column.rawCell = true;
        column.cellBuilder = [state, code, points, editable](int row, bool) {
            TableCell cell;
            cell.widget = [state, code, points, editable, row](QWidget *parent) -> QWidget * {
                form::TextFieldCellOptions options;
                options.isReadOnly = !editable;
                const QString initial = points ? CodeEditorRules::pointsText(code(row))
                                               : QString::fromStdString(code(row).description());
                // The change callback has to be handed to the cell's constructor, before the
                // cell's address is known. The shared holder closes that gap: it starts empty, is
                // filled right after construction, and reads as null again once the cell is
                // destroyed.
                auto holder = std::make_shared<QPointer<form::BuildTextFieldCell>>();
                auto changed = [state, row, points, holder](const QString &text, const form::TextFieldCellModel::Setter &) {
                    if (!points) {
                        state->setText(row, text);
                        return;
                    }
                    // `setPoints` returns the text that the field should show. If it equals what
                    // was typed, nothing is written back, so the cursor is not disturbed in the
                    // ordinary case.
                    const QString shown = state->setPoints(row, text);
                    // The capped text replaces the typed one once the edit has been taken.
                    if (shown != text && *holder)
                        QMetaObject::invokeMethod(holder->data(), [holder, shown] {
                            // This runs from the event loop, after the edit has finished, so the
                            // cell is looked up again instead of being assumed to exist.
                            if (*holder)
                                (*holder)->model().setValue(shown);
                        }, Qt::QueuedConnection);
                };
                auto *cell = new form::BuildTextFieldCell(points ? form::KeyboardType::Number : form::KeyboardType::Text,
                                                          changed, [state, row] { state->select(row); }, initial, options,
                                                          nullptr, {}, parent);
                *holder = cell;
                cell->setObjectName(points ? QStringLiteral("points%1").arg(row) : QStringLiteral("text%1").arg(row));
                return cell;
            };
            return cell;
        };
        break;
    }
    default:
        column.header = TableCell(QString());
        column.columnName = QStringLiteral(" ");
        column.columnWidth = 80;
        column.rawCell = true;
        column.cellBuilder = [self, editable](int row, bool) {
            TableCell cell;
            cell.widget = [self, editable, row](QWidget *parent) -> QWidget * {
                auto *button = new widgets::IconButton(widgets::materialIcon(QStringLiteral("delete_forever")), QColor(0x55, 0x55, 0x55),
                                                       QStringLiteral("Delete"), [self, row] {
                                                           if (self)
                                                               self->askToDelete(row);
                                                       },
                                                       15, parent);
                button->setObjectName(QStringLiteral("delete%1").arg(row));
                button->setCursor(Qt::PointingHandCursor);
                button->setEnabled(editable);
                return button;
            };
            return cell;
        };
        break;
    }
    return column;
}

lists::datatable::CustomDataTable *CodeEditorBody::table() const
{
    return m_table.data();
}

void CodeEditorBody::askToDelete(int row)
{
    // The method is public, so it cannot rely on the delete button being disabled. The second test
    // also protects the `edited()` dereference below.
    if (!m_state->editable() || !m_state->edited())
        return;
    auto *dialog = new CodeDeletionDialog(m_state->edited()->type(), window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<CodeEditorBody> self(this);
    // The row is the index at the time of asking. `open()` makes the dialog modal to the window
    // that holds the table, so the user cannot reorder the rows there before answering.
    connect(dialog, &QDialog::accepted, this, [self, row] {
        if (self)
            self->m_state->deleteCode(row);
    });
    // `open()` returns immediately, so the signal below goes out while the dialog is still waiting
    // and a listener can answer it. The result arrives later through `accepted()`.
    dialog->open();
    Q_EMIT deletionAsked(dialog);
}

void CodeEditorBody::refresh()
{
    if (!m_state->edited())
        return;
    m_panel->setFlags(m_state->canMoveUp(), m_state->canMoveDown());
    // The rows are built again only when the codes or their order change: a typed text or a
    // tap keeps the cell (and its focus), a new selection only repaints.
    QString shape = QString::number(m_state->editable());
    // The shape string lists the editable flag and then the id and order of each code. An editable
    // list with code 7 at order 1 and code 9 at order 2 gives "1|7:1|9:2". Deleting code 9 gives
    // "1|7:1" and so a new table, while a changed text or points value leaves the string as it
    // was.
    for (const miravolt_api::CodeListItem &code : m_state->edited()->items())
        shape += QStringLiteral("|%1:%2").arg(code.codeid()).arg(code.ordr());
    if (m_table && shape == m_shape) {
        // Only the row tint follows: the cells (and the focus of the one being edited) stay.
        for (QAbstractItemView *view : m_table->findChildren<QAbstractItemView *>())
            view->viewport()->update();
        return;
    }
    m_shape = shape;
    lists::datatable::CustomDataTableOptions options;
    for (int i = 0; i < 4; ++i)
        options.columns.push_back(column(i));
    // The row count is fixed for the life of this table. Adding or removing a code changes the
    // shape and so brings a table with a new count.
    options.rowCount = m_state->edited()->items_size();
    CodeEditorState *state = m_state;
    options.isRowSelected = [state](int row) { return state->selected() == row; };
    options.onRowSelected = [state](int row) { state->select(row); };
    // A new table for new rows: the old one's cell widgets go with it.
    if (m_table) {
        // The call may come from a widget inside the old table, such as its "+ New Code" button
        // still handling a click, so the table is not deleted on the spot. It is taken out of the
        // row and hidden at once so that it does not show next to its successor.
        m_tableRow->removeWidget(m_table);
        m_table->hide();
        m_table->deleteLater();
    }
    m_table = new lists::datatable::CustomDataTable(std::move(options), this);
    m_table->setObjectName(QStringLiteral("codesTable"));
    // Index 0 keeps the table to the left of the move panel, and the stretch gives it the
    // remaining width.
    m_tableRow->insertWidget(0, m_table, 1);
}

// ---- The page -----------------------------------------------------------------------------

CodeEditorPage::CodeEditorPage(std::optional<std::int32_t> id, miravolt_api::CodeListType type, QWidget *parent)
    : QWidget(parent), m_state(new CodeEditorState(id, type, this)), m_context(new record::UiContext(this))
{
    // The list's record, for the task drawer and its commands (deleting the whole list).
    std::shared_ptr<const miravolt_api::CodeList> loaded;
    // A copy taken at construction, so edits made in the state do not reach the record behind the
    // drawer. The pointer stays null if the state has no list at this point.
    if (m_state->edited())
        loaded = std::make_shared<const miravolt_api::CodeList>(*m_state->edited());
    // The controller expects a service that loads records. This one answers with the copy held
    // above, whatever key is asked for, and makes no request of its own.
    const record::RecordServiceWrapper service([loaded](const meta::RecordKey &key, meta::Duration) {
        return std::make_unique<record::ObjectRecordModel>(
            key, [loaded](meta::RecordKey) -> QCoro::Task<record::ObjectRecordModel::MessagePtr> { co_return loaded; });
    });
    m_controller = record::RecordController::create(m_context, m_state->recordKey(), service, m_context);
    setObjectName(QStringLiteral("CodeEditorPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("codeEditorAppBar"));
    bar->setProperty("miravoltRole", QStringLiteral("appBar"));
    bar->setFixedHeight(56);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 0, 8, 0);
    auto *title = boldLabel(QStringLiteral("Code Editor"), bar);
    title->setObjectName(QStringLiteral("title"));
    barRow->addWidget(title, 1);
    // Never disabled: a press during a save starts nothing new (the state is busy).
    if (widgets::newBrandThemeActive().value()) {
        m_save = new widgets::BuildButton(QStringLiteral("Save"), [this] { save(); }, QString(), bar);
        m_save->setContentsMargins(5, 0, 5, 0);
    } else {
        auto *button = new QToolButton(bar);
        button->setToolTip(QStringLiteral("Save"));
        button->setAutoRaise(true);
        auto *tick = new widgets::MiravoltTick(widgets::MiravoltTickStatus::None, QColor(0x22, 0x22, 0x22), 24, button);
        tick->setObjectName(QStringLiteral("tick"));
        button->setFixedSize(40, 40);
        tick->move(8, 8);
        connect(button, &QToolButton::clicked, this, [this] { save(); });
        m_save = button;
    }
    m_save->setObjectName(QStringLiteral("save"));
    barRow->addWidget(m_save);
    // The menu button opens the end drawer; beside a docked drawer it is hidden.
    auto *menu = new QToolButton(bar);
    menu->setObjectName(QStringLiteral("tasksButton"));
    menu->setToolTip(QStringLiteral("Tasks"));
    menu->setAutoRaise(true);
    menu->setIcon(QIcon(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("menu")), 24, QColor(0x22, 0x22, 0x22))));
    // Toggles the drawer, but leaves a docked one alone, since that one is part of the page
    // layout.
    connect(menu, &QToolButton::clicked, this, [this] {
        if (m_drawer && !m_docked)
            m_drawer->setVisible(!m_drawer->isVisible());
    });
    m_drawerButton = menu;
    barRow->addWidget(menu);
    column->addWidget(bar);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_content = new QWidget(this);
    m_stack = new QStackedLayout(m_content);
    m_loading = new QLabel(QStringLiteral("Loading ..."), m_content);
    m_loading->setObjectName(QStringLiteral("loading"));
    m_loading->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_loading);
    row->addWidget(m_content, 1);
    m_drawer = new form::RecordTaskDrawer(m_controller, false, this);
    row->addWidget(m_drawer);
    // `placeDrawer` touches both the drawer and its menu button, so it can run only after both
    // have been created.
    placeDrawer();
    // The drawer follows the lock and the layout mode (a window resized across the width
    // where the drawer locks) while the page is open.
    connect(&shell::AppController::instance(), &shell::AppController::changed, this, [this] {
        // The comparison matters because `placeDrawer` also resets visibility. Without it, an
        // unrelated change of the controller would close an end drawer that the user has just
        // opened.
        if (shell::AppController::instance().shouldShowLockedDrawer() != m_docked)
            placeDrawer();
    });
    connect(&widgets::workstationMode(), &widgets::ObservableFlag::changed, this, [this] {
        if (shell::AppController::instance().shouldShowLockedDrawer() != m_docked)
            placeDrawer();
    });
    column->addLayout(row, 1);

    if (stripFactory()) {
        // The factory may return null, and then the page simply has no strip. A strip is not added
        // to any layout, so its position is set by hand in `placeStrip`.
        m_strip = stripFactory()(this);
        if (m_strip) {
            m_strip->setObjectName(QStringLiteral("conditionRecalculationStrip"));
            // It shows and hides its content as recalculations come and go: its height follows.
            m_strip->installEventFilter(this);
            placeStrip();
        }
    }
    connect(m_state, &CodeEditorState::changed, this, [this] {
        showBody();
        refreshSave();
    });
    // Shows whatever the state has now: the body if a list is present, otherwise the loading label
    // until `changed` arrives.
    showBody();
}

CodeEditorPage::~CodeEditorPage()
{
    // The drawer reads the controller until it has gone.
    delete m_drawer;
    // The order is fixed: the drawer goes first, then the controller it reads. Left to the
    // `QWidget` destructor, the drawer would be deleted only after this body had disposed of the
    // controller.
    m_controller->dispose();
}

void CodeEditorPage::placeDrawer()
{
    // Docked it shows beside the body; as the end drawer it starts closed.
    m_docked = shell::AppController::instance().shouldShowLockedDrawer();
    // The object name tells the two modes apart for anything that looks the widget up by name; it
    // is the same drawer in both.
    m_drawer->setObjectName(m_docked ? QStringLiteral("dockedTasks") : QStringLiteral("endDrawer"));
    m_drawer->setVisible(m_docked);
    m_drawerButton->setVisible(!m_docked);
}

bool CodeEditorPage::hasEndDrawer() const
{
    return !m_docked;
}

void CodeEditorPage::openEndDrawer()
{
    if (m_drawer && !m_docked)
        m_drawer->show();
}

void CodeEditorPage::save()
{
    if (m_state->busy())
        return;
    m_state->save();
}

void CodeEditorPage::refreshSave()
{
    // The tick is made only for the tool-button form of the save control, so the lookup may find
    // nothing and the status is then dropped.
    if (auto *tick = m_save->findChild<widgets::MiravoltTick *>())
        tick->setStatus(m_state->busy() ? widgets::MiravoltTickStatus::Busy : widgets::MiravoltTickStatus::None);
}

void CodeEditorPage::showBody()
{
    if (!m_state->edited()) {
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    // A new body (selection, caption fill) when id + number of codes changes.
    if (m_body && m_bodyKey == m_state->bodyKey())
        return;
    // The change that calls for a new body may have started in a widget of the old one, so the old
    // body is deleted later, from the event loop.
    if (m_body)
        m_body->deleteLater();
    // Stored together with the new body so that later `changed` signals with the same key return
    // early. The body then refreshes itself through its own connection and keeps its focus and
    // caption text.
    m_bodyKey = m_state->bodyKey();
    m_body = new CodeEditorBody(m_state, m_content);
    m_stack->addWidget(m_body);
    m_stack->setCurrentWidget(m_body);
}

void CodeEditorPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeStrip();
}

bool CodeEditorPage::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the layout request before the strip does. Waiting for the next turn of the
    // event loop lets the strip handle it first, so `sizeHint` is up to date when `placeStrip`
    // reads it. The event itself is passed on.
    if (watched == m_strip && event->type() == QEvent::LayoutRequest)
        QTimer::singleShot(0, this, [this] { placeStrip(); });
    return QWidget::eventFilter(watched, event);
}

void CodeEditorPage::placeStrip()
{
    // Over the page, 580 pixels from its top, as high as what it shows.
    if (!m_strip)
        return;
    // Leaves 8 pixels free on both sides: a page 1000 wide gives a strip from x = 8 with a width
    // of 984. Below 16 pixels the width is held at 0 instead of going negative.
    const QRect place(8, 580, std::max(0, width() - 16), m_strip->sizeHint().height());
    if (m_strip->geometry() != place)
        m_strip->setGeometry(place);
    // The strip overlaps the content and the drawer, which are its siblings, so it has to be on
    // top of the stacking order to be seen.
    m_strip->raise();
}

CodeEditorDetails::CodeEditorDetails(QWidget *parent)
    : QWidget(parent), m_provider(meta::find<ObjectListEditorViewProvider>(parent))
{
    setObjectName(QStringLiteral("CodeEditorDetails"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (m_provider)
        connect(m_provider, &ObjectListEditorViewProvider::changed, this, &CodeEditorDetails::follow);
    // Builds the first page without waiting for a signal. This also happens when no provider was
    // found, with a default-constructed type.
    follow();
}

void CodeEditorDetails::follow()
{
    const ObjectListEditorType type = m_provider ? m_provider->objectListEditorType() : ObjectListEditorType{};
    // If the provider reports list 12 while the page for list 12 is open, the page stays and just
    // takes over the type, so unsaved edits are kept. Another id, say 15, gets a page and a state
    // of its own.
    if (m_page && m_id == type.codeListId) {
        m_page->state()->setType(type.codeListType);
        return;
    }
    // Deleting directly takes the old page out of the layout before the new one is added, so the
    // two do not share the space.
    if (m_page)
        delete m_page.data();
    m_id = type.codeListId;
    m_page = new CodeEditorPage(type.codeListId, type.codeListType, this);
    layout()->addWidget(m_page);
}

// ---- The picker ---------------------------------------------------------------------------

CodeListPicker::CodeListPicker(QWidget *parent) : QWidget(parent), m_provider(meta::find<ObjectListEditorViewProvider>(parent))
{
    setObjectName(QStringLiteral("CodeListPicker"));
    // A child widget does not paint its own background by default; without this the white set in
    // the palette would not show.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_selector = new QToolButton(this);
    m_selector->setObjectName(QStringLiteral("kindSelector"));
    m_selector->setFixedHeight(46);
    m_selector->setToolTip(QStringLiteral("Select code type"));
    m_selector->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_selector->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_selector->setPopupMode(QToolButton::InstantPopup);
    m_selector->setCursor(Qt::PointingHandCursor);
    m_selector->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid #dddddd; font-weight: bold; text-align: left; padding-left: 12px; }"));
    auto *menu = new QMenu(m_selector);
    for (const CodeListKind &kind : CodeListPickerRules::kinds()) {
        QAction *action = menu->addAction(kind.caption);
        // Copied out because the action fires long after the loop variable `kind` has gone.
        const miravolt_api::CodeListType type = kind.type;
        connect(action, &QAction::triggered, this, [this, type] { chooseKind(type); });
    }
    menu->setMinimumWidth(300);
    m_selector->setMenu(menu);
    column->addWidget(m_selector);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("codeLists"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setStyleSheet(QStringLiteral("QListWidget::item { padding: 12px 16px; }"));
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { tapRow(m_list->row(item)); });
    column->addWidget(m_list, 1);
    m_noItems = new QLabel(QStringLiteral("no items"), this);
    m_noItems->setObjectName(QStringLiteral("noItems"));
    m_noItems->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(m_noItems, 1);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("codeListPickerBar"));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(5, 4, 5, 4);
    auto *add = new widgets::BuildButton(QStringLiteral("Add Code List"), [this] {
        if (!CodeListPickerRules::canAddList(m_kind) || !m_provider)
            return;
        // An empty id stands for a list that does not exist yet; the details pane reacts to the
        // provider's signal by opening a page for it.
        m_provider->setObjectListEditorType({m_kind, std::nullopt});
    }, QString(), bar);
    add->setObjectName(QStringLiteral("addCodeListButton"));
    m_add = add;
    barRow->addWidget(m_add);
    barRow->addStretch(1);
    auto *refreshButton = new widgets::TertiaryCommonButton(
        {.toolTip = QStringLiteral("Refresh"), .icon = widgets::materialIcon(QStringLiteral("refresh")), .iconColor = Qt::black},
        [this] { refresh(); }, bar);
    refreshButton->setObjectName(QStringLiteral("refresh"));
    m_refresh = refreshButton;
    barRow->addWidget(m_refresh);
    column->addWidget(bar);

    if (m_provider)
        connect(m_provider, &ObjectListEditorViewProvider::changed, this, &CodeListPicker::followProvider);
    connect(&meta::FutureValueStore::instance(), &meta::StoreBase::changed, this, &CodeListPicker::rebuild);
    // Starts the load, while the `rebuild` below shows what is already cached. The store's signal
    // calls `rebuild` again when the lists arrive.
    form::getAllCodeLists().load();
    rebuild();
}

std::vector<miravolt_api::CodeList> CodeListPicker::cached() const
{
    const auto state = form::getAllCodeLists().currentState();
    std::vector<miravolt_api::CodeList> all;
    // Both the value and the pointer inside it can be empty before the first load; the result is
    // then an empty vector. The lists are copied, so the caller does not depend on the cache.
    if (state->value() && *state->value())
        all.assign((*state->value())->lists().begin(), (*state->value())->lists().end());
    return all;
}

void CodeListPicker::chooseKind(miravolt_api::CodeListType kind)
{
    m_kind = kind;
    rebuild();
}

void CodeListPicker::rebuild()
{
    m_selector->setText(CodeListPickerRules::captionOf(m_kind) + QStringLiteral("  \u25BE"));
    std::vector<miravolt_api::CodeList> shown = CodeListPickerRules::listsOfKind(cached(), m_kind);
    // Rows change in place: removed and inserted from the first that differs.
    int same = 0;
    // Counts the leading rows that are unchanged, comparing whole messages by their serialised
    // bytes. With A, B, C, D on screen and A, B, D wanted, the count is 2: C and D are removed and
    // D is added again. This relies on `m_shown` matching the rows of `m_list` one for one.
    while (same < int(std::min(shown.size(), m_shown.size())) &&
           shown[std::size_t(same)].SerializeAsString() == m_shown[std::size_t(same)].SerializeAsString())
        ++same;
    // `takeItem` hands ownership to the caller, so the item must be deleted here.
    while (m_list->count() > same)
        delete m_list->takeItem(m_list->count() - 1);
    for (std::size_t i = std::size_t(same); i < shown.size(); ++i) {
        auto *item = new QListWidgetItem(QString::fromStdString(shown[i].description()) + QStringLiteral("   \u203A"));
        m_list->addItem(item);
    }
    m_shown = std::move(shown);
    m_list->setVisible(!m_shown.empty());
    m_noItems->setVisible(m_shown.empty());
    const bool canAdd = CodeListPickerRules::canAddList(m_kind);
    m_add->setEnabled(canAdd);
    m_add->setStyleSheet(canAdd ? QString() : QStringLiteral("color: grey;"));
    // A pick changes the provider, whose signal can come back here through `followProvider`.
    // Waiting for the next frame keeps that from happening in the middle of a rebuild.
    meta::afterFrame(this, [this] { pickAutomatically(); });
}

void CodeListPicker::followProvider()
{
    const bool hasList = m_provider->objectListEditorType().codeListType != miravolt_api::CodeListType_Unknown;
    // Only the step from a list to none counts as a reset. A provider that has not shown a list
    // yet, as at the start, does not cause a reload.
    const bool reset = m_providerHadList && !hasList;
    m_providerHadList = hasList;
    if (reset && !m_reloading) {
        // A reset follows the deletion of the shown list: the cached lists still hold it, so
        // the first list of the kind is picked from the server's lists read again.
        m_reloading = true;
        QPointer<CodeListPicker> self(this);
        // The pointer is a parameter and not a capture: the lambda object is gone after this
        // statement, while the coroutine keeps its parameters across the wait.
        [](QPointer<CodeListPicker> self) -> QCoro::Task<void> {
            co_await form::getAllCodeLists().withMaxAge().nextState();
            if (!self)
                co_return;
            // The flag must be down before the pick scheduled by `rebuild` runs, since
            // `pickAutomatically` does nothing while it is set.
            self->m_reloading = false;
            self->rebuild();
        }(self);
    }
    // Also runs while a reload is pending. The rows are then still the old ones, but the pick that
    // follows is held back by `m_reloading`.
    rebuild();
}

void CodeListPicker::pickAutomatically()
{
    if (!m_provider || m_reloading)
        return;
    // `autoPick` decides from the provider's current type whether a list should be opened at all;
    // an empty result leaves the provider as it is.
    if (const auto list = CodeListPickerRules::autoPick(m_provider->objectListEditorType().codeListType, cached(), m_kind))
        m_provider->setObjectListEditorType({m_kind, list->codelistid()});
}

void CodeListPicker::tapRow(int row)
{
    // `QListWidget::row` gives -1 for an item it does not hold, and the method is public, so both
    // ends of the range are checked before indexing `m_shown`.
    if (!m_provider || row < 0 || row >= int(m_shown.size()))
        return;
    m_provider->setObjectListEditorType({m_kind, m_shown[std::size_t(row)].codelistid()});
}

void CodeListPicker::refresh()
{
    QPointer<CodeListPicker> self(this);
    // As in `followProvider`, the pointer travels as a parameter and is tested after the wait,
    // because the picker may be closed in the meantime. `m_reloading` is not set here, so
    // automatic picks go on during a manual refresh.
    [](QPointer<CodeListPicker> self) -> QCoro::Task<void> {
        co_await form::getAllCodeLists().nextState();
        if (self)
            self->rebuild();
    }(self);
}

} // namespace explorers

#include "moc_code_editor_page.cpp"
