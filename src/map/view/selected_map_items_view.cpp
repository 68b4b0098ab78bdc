/*
 * Lists mapped items in a dialog, to open one of them or to tick several and hand them to a
 * callback. showSelectedMapItems builds the dialog and the view, installs the closer for outside
 * presses and waits until the dialog finishes. The view converts the items once into a record set
 * for the list model and leaves texts, selection and callback to SelectedMapItemsRules. The view's
 * buttons and the opening of an object all end in closeRequested, which accepts the dialog, so the
 * dialog's result code does not tell confirm from cancel; the callback does.
 */
#include "map/view/selected_map_items_view.h"

#include "lists/expandable_object_list_item.h"
#include "lists/list_dependencies.h"
#include "lists/object_list_row_model.h"
#include "lists/object_selector.h"
#include "lists/record_data_source.h"
#include "lists/selection_controller.h"
#include "lists/selector_rules.h"
#include "lists/with_scrollbar.h"
#include "meta/keys/object_key.h"
#include "shell/views/device_scaffold.h"
#include "widgets/buttons/buttons_bar.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/icons/icon_glyphs.h"

#include <QCoroSignal>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace map {

namespace {

// Closes the dialog, calling nothing, when a press lands outside it in the window it stands
// over; the press itself goes no further.
class OutsidePressCloser final : public QObject {
public:
    // Owned by the dialog, so the filter goes away with it; Qt drops a destroyed filter object by
    // itself.
    OutsidePressCloser(QDialog *dialog, QWidget *window) : QObject(dialog), m_dialog(dialog), m_window(window)
    {
        // Installed on the application because a press goes to the child widget under it, which a
        // filter on the window alone would not see.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // Events of the whole application pass here, so the cheap type test comes first.
        if (type != QEvent::MouseButtonPress && type != QEvent::TouchBegin)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        // The dialog is a window of its own, so presses inside it have a different window() and
        // pass through, as do those in other windows. The visibility test matters because a closed
        // dialog is deleted only later, and must not swallow another press in between.
        if (!widget || !m_dialog || !m_window || !m_dialog->isVisible() || widget->window() != m_window)
            return false;
        // Rejecting emits finished just as accepting does, so the waiting showSelectedMapItems
        // goes on.
        m_dialog->reject();
        return true;
    }

private:
    // Both are guarded because either widget may be destroyed while the filter is still installed.
    QPointer<QDialog> m_dialog;
    QPointer<QWidget> m_window;
};


// The rows as the list delegate reads them: the key, the title and the subtitles, the note of
// an estimated location as the last subtitle.
miravolt_api::RecordSet rowsOf(const std::vector<MappedItemPtr> &items)
{
    // The longest item decides the number of subtitle columns. With one item of one subtitle plus
    // a note and another of three subtitles, lines is 3 and the set has five columns.
    std::size_t lines = 0;
    for (const auto &item : items)
        lines = std::max(lines, item->subtitles().size() + (SelectedMapItemsRules::estimateNote(*item) ? 1 : 0));
    miravolt_api::RecordSet set;
    const auto addColumn = [&set](const std::string &alias) {
        miravolt_api::RecordColumn *column = set.add_columns();
        column->set_alias(alias);
        // The new column is already counted, so its index is the size less one, starting at 0.
        column->set_index(set.columns_size() - 1);
    };
    addColumn("ID");
    addColumn("__TITLE");
    for (std::size_t line = 1; line <= lines; ++line)
        addColumn("__SUBTITLE" + std::to_string(line));
    for (const auto &item : items) {
        // Cells are added in the order of the columns above: key, title, subtitles. A change to
        // one order needs the same change to the other.
        miravolt_api::RecordRow *row = set.add_rows();
        *row->add_columns()->mutable_objectkeyvalue() = item->objectKey();
        row->add_columns()->set_stringvalue(item->title());
        std::vector<std::string> subtitles = item->subtitles();
        if (const auto note = SelectedMapItemsRules::estimateNote(*item))
            subtitles.push_back(note->toStdString());
        // Shorter items are filled up with empty strings, so each row has as many cells as there
        // are columns.
        for (std::size_t line = 0; line < lines; ++line)
            row->add_columns()->set_stringvalue(line < subtitles.size() ? subtitles[line] : std::string());
    }
    return set;
}

} // namespace

SelectedMapItemsRules::SelectedMapItemsRules(std::vector<MappedItemPtr> items, SelectedMapItemsOptions options)
    : m_items(std::move(items)), m_options(std::move(options))
{
    // Without multiple selection m_selection stays null, and confirm has to cope with that.
    if (!m_options.isMultiSelect)
        return;
    m_selection = std::make_unique<lists::SelectionController<miravolt_api::ObjectKey>>(true);
    std::vector<miravolt_api::ObjectKey> keys;
    for (const auto &item : m_items)
        keys.push_back(item->objectKey());
    // Everything starts ticked, so confirming at once returns all the items.
    m_selection->setSelection(std::move(keys));
}

SelectedMapItemsRules::~SelectedMapItemsRules() = default;

QString SelectedMapItemsRules::title() const
{
    return m_options.title.value_or(QStringLiteral("Select an item"));
}

QString SelectedMapItemsRules::primaryButtonText() const
{
    return m_options.primaryButtonText.value_or(QStringLiteral("Save"));
}

std::optional<QString> SelectedMapItemsRules::estimateNote(const MappedItem &item)
{
    // An empty result means no note. rowsOf relies on this twice, for counting the lines and for
    // filling them, so the answer must be the same both times.
    if (!item.isEstimateLocation())
        return std::nullopt;
    QString type;
    switch (item.objectKey().objecttype()) {
    case miravolt_api::ObjectType_Asset: type = QStringLiteral("Asset"); break;
    case miravolt_api::ObjectType_Action: type = QStringLiteral("Action"); break;
    case miravolt_api::ObjectType_Defect: type = QStringLiteral("Defect"); break;
    default: type = QStringLiteral("object"); break;
    }
    return QStringLiteral("This is an estimated location of this ") + type;
}

QSizeF SelectedMapItemsRules::dialogSize(bool landscape, double textScale)
{
    return lists::selectorDialogSize(landscape, textScale);
}

int SelectedMapItemsRules::maximumContentWidth(double screenWidth)
{
    // Leaves 80 pixels beside the content within 100 to 700: a width of 500 gives 420, 1000 gives
    // 700, and 150 would give 70 but is raised to 100.
    return std::max(100, std::min(int(screenWidth) - 80, 700));
}

void SelectedMapItemsRules::cancel() const
{
    // Hands back all the items with false, whatever is ticked at that moment.
    if (m_options.callBack)
        m_options.callBack(false, m_items);
}

void SelectedMapItemsRules::confirm() const
{
    if (!m_options.callBack)
        return;
    // Walks the items rather than the selection, so the result keeps their original order. With no
    // selection object the callback still gets true, with an empty list.
    std::vector<MappedItemPtr> chosen;
    for (const auto &item : m_items)
        if (m_selection && m_selection->isSelected(item->objectKey()))
            chosen.push_back(item);
    m_options.callBack(true, chosen);
}

struct SelectedMapItemsView::Rows {
    lists::ObjectListRowModel model;
};

SelectedMapItemsView::SelectedMapItemsView(
    std::vector<MappedItemPtr> items, SelectedMapItemsOptions options, bool workstation, QWidget *parent)
    : QWidget(parent)
    , m_rules(std::make_unique<SelectedMapItemsRules>(std::move(items), std::move(options)))
    , m_rows(std::make_unique<Rows>())
{
    setObjectName(QStringLiteral("SelectedMapItemsView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QWidget *appBar = lists::primaryTitleBar(QStringLiteral("selectedMapItemsAppBar"), 56, this);
    // The cast is unchecked, so it depends on primaryTitleBar giving its widget a QHBoxLayout.
    auto *bar = static_cast<QHBoxLayout *>(appBar->layout());
    auto *title = new QLabel(m_rules->title(), appBar);
    title->setObjectName(QStringLiteral("selectedMapItemsTitle"));
    QFont font = title->font();
    font.setPixelSize(20);
    font.setWeight(QFont::Medium);
    title->setFont(font);
    bar->addWidget(title, 1);
    // This button only closes; it goes past cancel, so the callback is not called.
    if (workstation) {
        auto *close = new widgets::IconButton(widgets::materialIcon(QStringLiteral("close")), Qt::white,
            QStringLiteral("Close"), [this] { Q_EMIT closeRequested(); });
        close->setObjectName(QStringLiteral("selectedMapItemsClose"));
        bar->addWidget(close);
    }
    column->addWidget(appBar);

    // The rows are a snapshot of the items taken here. Ticks are not part of them but live in the
    // selection controller.
    m_rows->model.setDataSource(lists::RecordDataSource::create(rowsOf(m_rules->items())));
    auto *scrolled = new lists::WithScrollbar([this](QScrollBar *controller) -> QWidget * {
        auto *list = new QListView;
        list->setObjectName(QStringLiteral("selectedMapItemsList"));
        // Qt's own selection is off because the delegate shows and changes the ticks through the
        // selection controller.
        list->setSelectionMode(QAbstractItemView::NoSelection);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The list adopts the bar supplied by WithScrollbar, so the wrapper and the list scroll
        // with the same one.
        list->setVerticalScrollBar(controller);
        list->setFrameShape(QFrame::NoFrame);
        list->setItemDelegate(new lists::ExpandableObjectListItem(list, &m_rows->model,
            { .selectionController = m_rules->selection(), .closeBeforeOpen = true,
                // The dialog is a window of its own, no route of the page's navigator: it
                // closes, and the object opens from the map beneath it.
                .showObject =
                    [this](const std::string &title, const meta::RecordKey &key) {
                        // Copied to a local before the dialog is told to close, so the step after
                        // the signal does not depend on this view. If the page's widget is gone by
                        // then, nothing is opened.
                        const QPointer<QWidget> context = m_openContext;
                        Q_EMIT closeRequested();
                        if (context)
                            lists::ListDependencies::current().showObject(context, title, key);
                    },
                .showSelectionCheckBox = m_rules->showsCheckBoxes() }));
        list->setModel(&m_rows->model);
        return list;
    });
    column->addWidget(scrolled, 1);

    if (m_rules->hasButtonBar()) {
        auto *buttons = widgets::BuildButtonsBar({
            { .caption = QStringLiteral("Cancel"),
                .onPressed =
                    [this] {
                        // The callback runs before the close request, so the caller has its answer
                        // while the dialog is still open. The primary button keeps the same order.
                        m_rules->cancel();
                        Q_EMIT closeRequested();
                    } },
            { .caption = m_rules->primaryButtonText(),
                .onPressed =
                    [this] {
                        m_rules->confirm();
                        Q_EMIT closeRequested();
                    } },
        });
        buttons->setParent(this);
        buttons->setObjectName(QStringLiteral("selectedMapItemsButtons"));
        column->addWidget(buttons);
    }
}

// Defined below Rows because unique_ptr needs the complete type to delete it.
SelectedMapItemsView::~SelectedMapItemsView() = default;

QCoro::Task<void> showSelectedMapItems(QWidget *context, std::vector<MappedItemPtr> items, SelectedMapItemsOptions options)
{
    // With nothing to show, or nothing to show it over, the task ends without calling the
    // callback.
    if (items.empty() || !context)
        co_return;
    const bool workstation = shell::DeviceScaffold::forWorkstation();
    // A guarded pointer, since the dialog deletes itself once closed.
    QPointer<QDialog> dialog = new QDialog(context->window());
    dialog->setObjectName(QStringLiteral("SelectedMapItemsDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Has to come before the next step, which moves the options away.
    dialog->setWindowTitle(options.title.value_or(QStringLiteral("Select an item")));
    auto *view = new SelectedMapItemsView(std::move(items), std::move(options), workstation, dialog);
    view->setOpenContext(context);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    QObject::connect(view, &SelectedMapItemsView::closeRequested, dialog, &QDialog::accept);
    const QWidget *window = context->window();
    // This is the size of the window the dialog stands over, not of the display.
    const QSize screen = window->size();
    if (workstation) {
        const QSizeF size
            = SelectedMapItemsRules::dialogSize(screen.width() > screen.height(), lists::clientTextScale());
        // std::clamp needs its lower bound not to exceed the upper, which the inner maximum of 100
        // ensures. In a window 600 wide the limit is 520, so a wanted width of 640 becomes 520.
        const int width = std::clamp(qRound(size.width()), 100,
            std::max(100, SelectedMapItemsRules::maximumContentWidth(screen.width())));
        dialog->resize(QSize(width, qRound(size.height())));
    } else {
        // Away from a workstation the dialog takes the full size of the window.
        dialog->resize(screen);
    }
    // Not modal to the window, so that a press outside reaches the closer (a blocked window's
    // presses reach nobody).
    new OutsidePressCloser(dialog, context->window());
    dialog->show();
    // show returns at once, so the waiting is done here, until the dialog is accepted or rejected.
    co_await qCoro(dialog.data(), &QDialog::finished);
}

} // namespace map

#include "moc_selected_map_items_view.cpp"
