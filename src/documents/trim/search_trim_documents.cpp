/*
 * Lets the user search for records by number, title word, registration date and type, and pick one
 * of the results in a dialog. A TrimSearchState holds the criteria, results, sort and selection;
 * its change signal makes the search page rebuild its content, so callbacks alter the state rather
 * than the widgets. The dialog puts the search page, and optionally a folder page, into a stack
 * turned by swiping. Both pages end through one close callback, which stores the chosen file and
 * pops the dialog, and the awaiting coroutine then returns that file. An empty SelectedFile means
 * that nothing was chosen.
 */
#include "documents/trim/search_trim_documents.h"

#include "documents/trim/select_document_from_trim_folder.h"
#include "documents/trim/trim_page_parts.h"
#include "documents/trim/trim_rules.h"

#include "form/combo_box.h"
#include "form/date_inputs.h"
#include "form/local_date_time.h"
#include "form/record_form.h"
#include "form/simple_text_editing_input.h"
#include "form/text_editing_controller.h"
#include "form/text_input_configuration.h"
#include "api/signin/session_store.h"
#include "lists/datatable/custom_data_table.h"
#include "shell/start_up.h"
#include "widgets/appbars/view_scaffold.h"
#include "widgets/buttons/buttons_bar.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/display/display_panels.h"
#include "widgets/display/form_field_label.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/navigation/navigator.h"
#include "widgets/notifications/notification_scope.h"
#include "widgets/theme/miravolt_theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QGestureEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QSwipeGesture>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

namespace documents::trim {
namespace {


QLabel *semiBold(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

// A missing date becomes a default LocalDateTime. A given one becomes midnight UTC, the
// counterpart of chosenDate, which reads the day in UTC again: 5 March goes in as 5 March 00:00
// UTC and comes back as 5 March in whatever time zone the user is. Reading the local day instead
// could shift it by one.
form::LocalDateTime shownDate(const std::optional<QDate> &date)
{
    return date ? form::LocalDateTime::utcMidnight(*date) : form::LocalDateTime();
}

std::optional<QDate> chosenDate(const form::LocalDateTime &value)
{
    // Both checks are needed before the dereference: an input without a value and one without a
    // UTC time each count as no date.
    const std::optional<QDateTime> utc = value.utc();
    if (!value.hasValue() || !utc)
        return std::nullopt;
    return utc->date();
}

// The dialog's pages side by side without a tab bar: a horizontal drag of the mouse or a swipe
// of the fingers over what does not take it itself goes to the next or the previous page.
class SwipedPages final : public QStackedWidget {
public:
    explicit SwipedPages(QWidget *parent) : QStackedWidget(parent)
    {
        setObjectName(QStringLiteral("trimPages"));
        grabGesture(Qt::SwipeGesture);
    }

protected:
    // Turns the page once, when the swipe has finished; its earlier phases are taken without
    // effect. Fingers moving left bring in the next page, as with the mouse drag below. Other
    // events go to the base class.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::Gesture) {
            auto *gesture = static_cast<QGestureEvent *>(event);
            if (auto *swipe = static_cast<QSwipeGesture *>(gesture->gesture(Qt::SwipeGesture));
                swipe && swipe->state() == Qt::GestureFinished) {
                if (swipe->horizontalDirection() == QSwipeGesture::Left)
                    turn(1);
                else if (swipe->horizontalDirection() == QSwipeGesture::Right)
                    turn(-1);
            }
            return true;
        }
        return QStackedWidget::event(event);
    }
    // Accepting the press makes Qt deliver the matching release to this widget, which the drag
    // measurement depends on. A press that a child accepts does not arrive here, so dragging
    // inside a text field, for example, turns nothing.
    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressedAt = event->position().toPoint();
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!m_pressedAt)
            return;
        const QPoint moved = event->position().toPoint() - *m_pressedAt;
        m_pressedAt.reset();
        // A drag mostly sideways and at least a tenth of the width turns the page.
        if (std::abs(moved.x()) > std::max(40, width() / 10) && std::abs(moved.x()) > 2 * std::abs(moved.y()))
            turn(moved.x() < 0 ? 1 : -1);
    }

private:
    // Does not wrap around: a step before the first or past the last page is dropped, so with a
    // single page dragging has no effect.
    void turn(int by)
    {
        const int next = currentIndex() + by;
        if (next >= 0 && next < count())
            setCurrentIndex(next);
    }

    // Where the current drag began; empty when no press is pending, which makes a stray release
    // harmless to the page index.
    std::optional<QPoint> m_pressedAt;
};

} // namespace

TrimRecordsDataTable::TrimRecordsDataTable(TrimSearchState &state, QWidget *parent)
    : QWidget(parent), m_state(state), m_table(nullptr)
{
    setObjectName(QStringLiteral("TrimRecordsDataTable"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Made with its columns and sort at once: a table made empty first would show its sort
    // arrow on the first column and then move it.
    m_table = new lists::datatable::CustomDataTable(tableOptions(), this);
    layout->addWidget(m_table);
}

void TrimRecordsDataTable::refresh()
{
    m_table->setOptions(tableOptions());
}

// Describes the table for the state as it is now. Row count and sort are copied into the options,
// whereas the cell and selection callbacks read the state each time they run, so they can meet
// results other than those counted here.
lists::datatable::CustomDataTableOptions TrimRecordsDataTable::tableOptions()
{
    QPointer<TrimRecordsDataTable> self(this);
    lists::datatable::CustomDataTableOptions options;
    const QStringList &captions = trimColumnCaptions();
    for (int column = 0; column < captions.size(); ++column) {
        lists::datatable::TableColumnBuilder builder;
        builder.header = lists::datatable::TableCell(captions[column]);
        builder.columnName = captions[column];
        builder.cellBuilder = [self, column](int row, bool) -> lists::datatable::TableCell {
            // The results may have been dropped or become shorter since the row count was taken; a
            // blank cell is returned rather than reading past their end.
            if (!self || !self->m_state.results() || row >= int(self->m_state.results()->size()))
                return {};
            return trimCell((*self->m_state.results())[std::size_t(row)], column);
        };
        // The table is rebuilt by the sort: that runs after the tap's own handling.
        builder.onSort = [self](int index, bool flag) {
            QTimer::singleShot(0, self, [self, index, flag] {
                if (self)
                    self->m_state.sort(index, flag);
            });
        };
        options.columns.push_back(std::move(builder));
    }
    options.isRowSelected = [self](int row) { return self && self->m_state.isRowSelected(row); };
    options.onRowSelected = [self](int row) {
        if (self)
            self->m_state.selectRow(row);
    };
    options.rowCount = m_state.results() ? int(m_state.results()->size()) : 0;
    options.sortColumnIndex = m_state.sortColumn();
    options.sortAscending = m_state.sortLargestFirst();
    return options;
}

// The three controllers belong to the page and outlive the input widgets, which each rebuild makes
// anew; that is how typed text survives a rebuild. Their changes are copied into the state, where
// the search finds them.
SearchTrimDocuments::SearchTrimDocuments(TrimService service, std::function<void(SelectedFile)> close, QWidget *parent)
    : QWidget(parent), m_state(new TrimSearchState(std::move(service), this)), m_close(std::move(close)),
      m_recordNumber(std::make_unique<form::TextEditingController>()),
      m_titleWord(std::make_unique<form::TextEditingController>()),
      m_recordType(std::make_unique<form::TextEditingController>())
{
    setObjectName(QStringLiteral("SearchTrimDocuments"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The bottom bar closes the list's box, without a gap above it.
    layout->setSpacing(0);
    QPointer<SearchTrimDocuments> self(this);
    auto *scope = new widgets::NotificationScope({.builder = [self](QWidget *parent) -> QWidget * {
        auto *scroll = new QScrollArea(parent);
        scroll->setObjectName(QStringLiteral("trimSearchScroll"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto *holder = new QWidget;
        if (self) {
            // The column is known only once the scope has run this builder. Until then rebuild
            // returns without doing anything.
            self->m_column = new QVBoxLayout(holder);
            self->m_column->setContentsMargins(12, 12, 12, 12);
        }
        scroll->setWidget(holder);
        return scroll;
    }},
                                                 this);
    layout->addWidget(scope, 1);
    auto *barBox = new QWidget(this);
    barBox->setObjectName(QStringLiteral("trimSearchBar"));
    barBox->setAutoFillBackground(true);
    QPalette barPalette = barBox->palette();
    barPalette.setColor(QPalette::Window, Qt::white);
    barBox->setPalette(barPalette);
    m_barSlot = new QVBoxLayout(barBox);
    m_barSlot->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(barBox);

    connect(m_recordNumber.get(), &form::TextEditingController::changed, this,
            [this] { m_state->recordNumber = m_recordNumber->text(); });
    connect(m_titleWord.get(), &form::TextEditingController::changed, this,
            [this] { m_state->titleWord = m_titleWord->text(); });
    connect(m_recordType.get(), &form::TextEditingController::changed, this,
            [this] { m_state->recordType = m_recordType->text(); });
    // Connected before the record types are requested, so that the state's change signal can
    // replace the loading text with the proper input.
    connect(m_state, &TrimSearchState::changed, this, &SearchTrimDocuments::rebuild);
    rebuild();
    shell::runDetached(m_state->loadRecordTypes());
}

SearchTrimDocuments::~SearchTrimDocuments() = default;

widgets::ButtonsBar *SearchTrimDocuments::buttonsBar() const
{
    return m_bar;
}

// Ignored while a search is running. Focus is taken away only from a widget inside this page, so
// an input elsewhere in the window keeps it.
void SearchTrimDocuments::search()
{
    if (m_state->searching())
        return;
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    shell::runDetached(m_state->search());
}

// Without a selection nothing happens and the dialog stays open; an empty file is never passed on
// as a choice from here.
void SearchTrimDocuments::select()
{
    if (const std::optional<SelectedFile> chosen = m_state->selection())
        m_close(*chosen);
}

void SearchTrimDocuments::cancel()
{
    m_close(SelectedFile());
}

// Replaces the whole content from the state. This often runs from a callback of a widget inside
// the old content, such as a group header, so that content may not be deleted on the spot: it is
// hidden, which takes it out of the layout's space, and deleted once the event loop is reached
// again.
void SearchTrimDocuments::rebuild()
{
    if (!m_column)
        return;
    // The inputs keep their controllers; only the page's parts are made anew.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("trimSearchContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    QPointer<SearchTrimDocuments> self(this);
    const auto collapse = [self] {
        if (self)
            self->m_state->collapseGroups();
    };
    column->addWidget(new form::RecordGroup({.name = QStringLiteral("Search fields"),
                                             .expanded = !m_state->searchFieldsCollapsed()},
                                            [self](const QString &, const QString &) {
                                                if (self)
                                                    self->m_state->toggleSearchFieldsGroup();
                                            },
                                            collapse, content));
    // A collapsed group's part is left out of the content altogether, so opening the group builds
    // it from the current state.
    if (!m_state->searchFieldsCollapsed())
        column->addWidget(searchFields(content));
    column->addWidget(new form::RecordGroup({.name = QStringLiteral("Select TRIM Document"),
                                             .expanded = !m_state->documentsCollapsed()},
                                            [self](const QString &, const QString &) {
                                                if (self)
                                                    self->m_state->toggleTrimDocsGroup();
                                            },
                                            collapse, content));
    if (!m_state->documentsCollapsed())
        column->addWidget(documents(content));
    column->addStretch(1);
    m_column->addWidget(content);
    m_content = content;
    refreshBar();
}

QWidget *SearchTrimDocuments::searchFields(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("trimSearchFields"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(labelledField(QStringLiteral("Record Number"),
                               new form::SimpleTextEditingInput(*m_recordNumber, {}, {.singleLine = true}), box));
    column->addWidget(labelledField(QStringLiteral("Title Word"),
                               new form::SimpleTextEditingInput(*m_titleWord, {}, {.singleLine = true}), box));

    auto *dates = new QWidget(box);
    auto *row = new QHBoxLayout(dates);
    row->setContentsMargins(0, 0, 0, 0);
    QPointer<SearchTrimDocuments> self(this);
    // Adds caption, input and, where needed, a clear button for one end of the range. It captures
    // the local variables by reference and may therefore be called only within this method; the
    // callbacks that live on with the widgets take their own copy of the setter.
    const auto dateParts = [&](const QString &caption, const std::optional<QDate> &value,
                               std::function<void(std::optional<QDate>)> set, const QString &name) {
        row->addWidget(semiBold(caption, dates));
        auto *input = new form::SimpleDateInput(shownDate(value), [set](const form::LocalDateTime &chosen) {
            set(chosenDate(chosen));
        });
        input->setObjectName(name);
        row->addWidget(input, 1);
        // The button exists only for a date that is set, and pressing it passes nullopt to the
        // same setter the input uses.
        if (value) {
            auto *clear = new widgets::IconButton(widgets::materialIcon(QStringLiteral("close")), Qt::black,
                                                  QStringLiteral("Clear"), [set] { set(std::nullopt); }, 20, dates);
            clear->setObjectName(name + QStringLiteral("Clear"));
            row->addWidget(clear);
        }
    };
    dateParts(
        QStringLiteral("From:"), m_state->dateFrom(),
        [self](std::optional<QDate> d) {
            if (self)
                self->m_state->setDateFrom(d);
        },
        QStringLiteral("dateRegisteredFrom"));
    dateParts(
        QStringLiteral("To:"), m_state->dateTo(),
        [self](std::optional<QDate> d) {
            if (self)
                self->m_state->setDateTo(d);
        },
        QStringLiteral("dateRegisteredTo"));
    column->addWidget(labelledField(QStringLiteral("Date Registered"), dates, box));
    column->addWidget(labelledField(QStringLiteral("Record Type"), recordTypeInput(box), box));

    std::vector<widgets::Button> buttons;
    // Left empty during a search, so the button is without action as well as disabled until the
    // next rebuild.
    widgets::Callback pressed;
    if (!m_state->searching())
        pressed = [self] {
            if (self)
                self->search();
        };
    buttons.push_back({QStringLiteral("Search"), widgets::ButtonType::primary, pressed, !m_state->searching()});
    auto *bar = widgets::BuildButtonsBar(buttons, box);
    bar->setObjectName(QStringLiteral("SearchButton"));
    m_searchButton = bar;
    column->addWidget(bar);
    return box;
}

// Gives one of three widgets: a grey label while the types load, a text input when the state
// offers no drop-down, or a combo box of the types. The last two work on the same controller, so
// the rest of the page need not know which one is shown.
QWidget *SearchTrimDocuments::recordTypeInput(QWidget *parent)
{
    if (m_state->loadingRecordTypes()) {
        auto *loading = new QLabel(QStringLiteral("Loading ..."), parent);
        QFont font = loading->font();
        font.setPixelSize(14);
        loading->setFont(font);
        loading->setStyleSheet(QStringLiteral("color: grey;"));
        return loading;
    }
    if (!m_state->recordTypeIsDropDown()) {
        auto *input = new form::SimpleTextEditingInput(*m_recordType, {}, {.singleLine = true});
        input->setObjectName(QStringLiteral("recordTypeText"));
        return input;
    }
    std::vector<QString> types(m_state->recordTypes().begin(), m_state->recordTypes().end());
    // Empty text counts as no choice. The callback below does the reverse and writes a cleared
    // choice back as empty text.
    const std::optional<QString> value =
        m_recordType->text().isEmpty() ? std::nullopt : std::optional<QString>(m_recordType->text());
    form::ComboBoxOptions options;
    options.hint = QStringLiteral("Tap to select");
    QPointer<SearchTrimDocuments> self(this);
    form::ComboBox<QString>::Drawing drawing;
    drawing.itemText = [](const QString &type) { return type; };
    auto *combo = new form::ComboBox<QString>(
        std::move(types),
        [self](std::optional<QString> chosen) {
            if (self)
                self->m_recordType->setText(chosen.value_or(QString()));
        },
        value, options, drawing, parent);
    combo->setObjectName(QStringLiteral("recordTypeDropDown"));
    return combo;
}

QWidget *SearchTrimDocuments::documents(QWidget *parent)
{
    // The previous table goes away with the old content, so the pointer is cleared first. It
    // remains null when the search message or the empty notice is returned instead of a table.
    m_results = nullptr;
    if (m_state->searching()) {
        widgets::StatusMessageOptions options;
        options.backgroundColor = QColor::fromRgba(0xFFECEFF1);
        QWidget *status = widgets::statusMessage(QStringLiteral("Searching ..."), options, parent);
        status->setObjectName(QStringLiteral("trimSearching"));
        return status;
    }
    if (m_state->showsNoRecords())
        return widgets::noRecords(true, parent);
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("trimResultsCard"));
    card->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(4, 4, 4, 4);
    m_results = new TrimRecordsDataTable(*m_state, card);
    m_results->setMinimumHeight(240);
    layout->addWidget(m_results);
    return card;
}

void SearchTrimDocuments::refreshBar()
{
    if (m_bar) {
        m_bar->hide();
        m_bar->deleteLater();
    }
    QPointer<SearchTrimDocuments> self(this);
    widgets::Callback selectPressed;
    // The callback and the enabled flag both follow canSelect, so without a selectable row the
    // button is disabled and has nothing to call.
    if (m_state->canSelect())
        selectPressed = [self] {
            if (self)
                self->select();
        };
    std::vector<widgets::Button> buttons;
    buttons.push_back({QStringLiteral("Cancel"), widgets::ButtonType::secondary, [self] {
                           if (self)
                               self->cancel();
                       }});
    buttons.push_back({QStringLiteral("Select"), widgets::ButtonType::primary, selectPressed, m_state->canSelect()});
    m_bar = widgets::BuildButtonsBar(buttons);
    m_barSlot->addWidget(m_bar);
    // Made again while the page shows: shown now, not at the layout's later pass.
    if (m_barSlot->parentWidget()->isVisible())
        m_bar->show();
}

// Leaving withFolderPage empty makes the session model's switch for features in development decide
// about the second page. The default is evaluated even when a value is passed, because value_or
// computes its argument first, so the session store is read in either case.
AddTrimDocument::AddTrimDocument(TrimService service, std::function<void(SelectedFile)> close, QWidget *parent,
                                 std::optional<bool> withFolderPage)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("AddTrimDocument"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel *title = appBarTitle(QStringLiteral("Search TRIM documents"), parent ? parent : this);
    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(parent ? parent : this);
    // Both pages share this one function object, so any state it carries is common to them. The
    // folder page's callback passes on an empty file.
    auto closing = std::make_shared<std::function<void(SelectedFile)>>(std::move(close));
    m_search = new SearchTrimDocuments(std::move(service), [closing](SelectedFile chosen) { (*closing)(std::move(chosen)); });
    m_pages = new SwipedPages(this);
    m_pages->addWidget(m_search);
    if (withFolderPage.value_or(api::sessionStore().model().enableFeaturesInDevelopment())) {
        m_folder = new SelectDocumentFromTrimFolder([closing] { (*closing)(SelectedFile()); });
        m_pages->addWidget(m_folder);
    }
    m_pages->setCurrentIndex(0);
    auto *scaffold = new widgets::ViewScaffold(
        {.title = title,
         .actions = [](QWidget *context) -> QList<QWidget *> { return {documents::closeButton(context)}; },
         .appBarColor = theme.newAppbarBackgroundColor(),
         .body = m_pages},
        this);
    layout->addWidget(scaffold);
}

QCoro::Task<SelectedFile> showTrimSearchDialog(QWidget *context)
{
    QCoro::Task<SelectedFile> shown = showTrimSearchDialog(context, TrimService::live());
    co_return co_await std::move(shown);
}

// Pushes the dialog and suspends until it has closed. Without a navigator for the context it
// returns an empty file at once. The context is used only before the await, so it need not outlive
// the dialog.
QCoro::Task<SelectedFile> showTrimSearchDialog(QWidget *context, TrimService service)
{
    widgets::Navigator *navigator = widgets::Navigator::of(context);
    if (!navigator)
        co_return SelectedFile();
    // Shared between this coroutine and the close callback. Dismissing the dialog by its barrier
    // does not run the callback, so the file stays empty and reads as a cancellation.
    auto result = std::make_shared<SelectedFile>();
    // The callback needs the page's address before the page exists, so it gets this holder, which
    // is filled right after construction.
    auto dialog = std::make_shared<QPointer<QWidget>>();
    QPointer<widgets::Navigator> guard(navigator);
    auto *page = new AddTrimDocument(std::move(service), [result, guard, dialog](SelectedFile chosen) {
        *result = std::move(chosen);
        // Pops only while this dialog is the top route. A late or repeated close therefore cannot
        // remove another route that has taken its place.
        if (guard && *dialog && guard->topRoute() == *dialog)
            guard->pop();
    });
    *dialog = page;
    // An invisible navigator may not have a useful size, so its parent's is taken if there is one.
    // For an area of 1000 by 800 the page is at least 600 wide and 640 high.
    QWidget *area = navigator->isVisible() || !navigator->parentWidget() ? navigator : navigator->parentWidget();
    page->setMinimumWidth(int(area->width() * 0.6));
    page->setMinimumHeight(int(area->height() * 0.8));
    meta::Completion<> closed = navigator->push(page, {.dialog = true, .barrierDismissible = true});
    co_await closed;
    co_return *result;
}

// Registers the dialog as the function that setTrimSearch keeps. The lambda is needed to pick the
// overload with the live service, as the name alone would be ambiguous.
void installTrimSearch()
{
    setTrimSearch([](QWidget *context) { return showTrimSearchDialog(context); });
}

} // namespace documents::trim

#include "moc_search_trim_documents.cpp"
