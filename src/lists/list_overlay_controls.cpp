/*
 * Builds the controls that accompany an object list: a filter menu, a count badge that can open
 * that menu, a picker that joins the badge with a sort button, and a map button. The picker adds
 * and removes its two buttons whenever its controller or the workstation mode changes. A filter
 * choice travels from the menu through nested callbacks to the handler held by the list's model. A
 * sort choice passes through a coroutine that resorts the source if needed, reports the sort and
 * then refilters the list.
 */
#include "lists/list_overlay_controls.h"

#include "lists/filtered_list_controller.h"
#include "lists/filtered_list_model_from_data_source.h"
#include "lists/list_control_rules.h"
#include "lists/list_dependencies.h"
#include "lists/list_page_markers.h"
#include "meta/runtime/provider.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/observable_values.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>

namespace lists {

namespace {

constexpr char32_t filterGlyph = 0xF0B0;

} // namespace

ContextQueryFilterSelectorButton::ContextQueryFilterSelectorButton(std::vector<std::string> filters,
                                                                   std::set<std::string> selectedFilters,
                                                                   OnSelectionChanged onSelectionChanged, QWidget *face,
                                                                   QWidget *parent)
    : QToolButton(parent), m_filters(std::move(filters)), m_selected(std::move(selectedFilters)),
      m_onSelectionChanged(std::move(onSelectionChanged))
{
    setObjectName(QStringLiteral("ContextQueryFilterSelectorButton"));
    setToolTip(QStringLiteral("Filters"));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setPopupMode(QToolButton::InstantPopup);
    // With no filters there is no menu worth opening, so the button stays visible but disabled.
    setEnabled(!m_filters.empty());
    if (face) {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(face);
        // The face covers the whole button, so it has to let mouse events through or clicks would
        // not open the menu.
        face->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A tool button works out its size hint from its own icon and text and not from a layout
        // inside it, so the face's size is set as the minimum.
        setMinimumSize(face->sizeHint());
    } else {
        setIcon(QIcon(widgets::glyphPixmap(widgets::fontAwesomeGlyph(filterGlyph), 17, QColor(0xDE000000))));
    }
    // setMenu() does not take ownership, so the button is made the menu's parent.
    setMenu(new QMenu(this));
    menu()->setObjectName(QStringLiteral("filtersMenu"));
    fillMenu();
}

// Builds all entries anew from `m_filters` and `m_selected`, so ticks and bold type show the
// stored set and not the state Qt toggled on the click.
void ContextQueryFilterSelectorButton::fillMenu()
{
    menu()->clear();
    for (const std::string &name : m_filters) {
        QAction *action = menu()->addAction(QString::fromStdString(name));
        action->setCheckable(true);
        const bool selected = m_selected.count(name) > 0;
        action->setChecked(selected);
        QFont font = action->font();
        font.setWeight(selected ? QFont::Bold : QFont::Normal);
        action->setFont(font);
        // Connected to `triggered`, which setChecked() does not emit, so only a user's choice
        // comes back here. The name is captured by value and does not depend on the loop's
        // reference.
        connect(action, &QAction::triggered, this, [this, name] { itemSelected(name); });
    }
}

void ContextQueryFilterSelectorButton::itemSelected(const std::string &name)
{
    // The set must be replaced before fillMenu(), which reads it. The callback then gets the full
    // new set, not just the name that changed: with "a" ticked, choosing "b" passes both.
    m_selected = toggleFilter(m_selected, name);
    fillMenu();
    if (m_onSelectionChanged)
        m_onSelectionChanged(m_selected);
}

ContextQueryCountButton::ContextQueryCountButton(int count, bool more, std::vector<std::string> filters,
                                                 std::set<std::string> selectedFilters,
                                                 ContextQueryFilterSelectorButton::OnSelectionChanged onFilterSelected,
                                                 QWidget *parent)
    : QWidget(parent), m_label(new QLabel)
{
    setObjectName(QStringLiteral("ContextQueryCountButton"));
    // Decided before the callback and the filters are moved into the filter button below. The page
    // marker is looked up from the parent, and an empty callback counts as having no way to
    // filter.
    const bool filtersShown =
        countBadgeHasFilters(bool(onFilterSelected), filters, meta::find<ObjectListPageMarker>(parent) != nullptr);
    // Made without a parent; it gets one either as the filter button's face or from this widget's
    // own layout.
    auto *badge = new QWidget;
    badge->setObjectName(QStringLiteral("countBadge"));
    badge->setAttribute(Qt::WA_StyledBackground);
    badge->setStyleSheet(QStringLiteral("#countBadge { background: #E0E0E0; border-radius: 12px; }"));
    auto *row = new QHBoxLayout(badge);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(4);
    if (filtersShown)
        row->addWidget(new widgets::GlyphIcon(widgets::fontAwesomeGlyph(filterGlyph), 14, QColor(0xDE000000)));
    m_label->setText(QString::fromStdString(countBadgeText(count, more)));
    row->addWidget(m_label);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (filtersShown) {
        m_filterButton = new ContextQueryFilterSelectorButton(std::move(filters), std::move(selectedFilters),
                                                              std::move(onFilterSelected), badge, this);
        layout->addWidget(m_filterButton);
    } else {
        layout->addWidget(badge);
    }
}

QString ContextQueryCountButton::text() const
{
    return m_label->text();
}

ObjectListFilterPicker::ObjectListFilterPicker(std::shared_ptr<RecordDataSource> source,
                                               FilteredListController *controller, int count, bool hideButtons,
                                               bool isObjectListSelector, std::function<void()> onSorted,
                                               QWidget *parent)
    : QWidget(parent), m_source(std::move(source)), m_controller(controller), m_count(count),
      m_hideButtons(hideButtons), m_isObjectListSelector(isObjectListSelector), m_onSorted(std::move(onSorted))
{
    setObjectName(QStringLiteral("ObjectListFilterPicker"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    if (m_controller)
        connect(m_controller, &FilteredListController::changed, this, [this] { rebuild(); });
    connect(&widgets::workstationMode(), &widgets::ObservableFlag::changed, this, [this] { rebuild(); });
    rebuild();
}

bool ObjectListFilterPicker::loaded() const
{
    // Without a controller there is nothing to wait for, so the list counts as loaded.
    return !m_controller || !m_controller->isFetching();
}

// Compares what should be shown with what exists: removes a button whose condition has ended,
// creates a missing one and leaves the rest untouched. While the controller fetches, both buttons
// go; afterwards they are built again, and the badge then reads the source's current filters.
void ObjectListFilterPicker::rebuild()
{
    const bool hasSortButton = m_controller && m_controller->model() && !widgets::workstationMode().value();
    const bool show = loaded() && !m_hideButtons && !m_isObjectListSelector;
    if (m_sortButton && (!show || !hasSortButton)) {
        delete m_sortButton;
        m_sortButton = nullptr;
    }
    if (show && hasSortButton && !m_sortButton) {
        // The sort button may call back after the picker has been destroyed; the guarded pointer
        // turns that call into nothing.
        QPointer<ObjectListFilterPicker> self(this);
        m_sortButton = new SortListButton(
            m_source,
            [self](SortParameters parameters) -> QCoro::Task<void> {
                if (self)
                    co_await self->updateListView(std::move(parameters));
            },
            false, this);
        // Inserted at 0 so that it stays left of the count badge even when the badge was there
        // first. The cast relies on the constructor's QHBoxLayout.
        static_cast<QHBoxLayout *>(layout())->insertWidget(0, m_sortButton);
    }
    if (m_countButton && !show) {
        delete m_countButton;
        m_countButton = nullptr;
    }
    if (show && !m_countButton) {
        // Stays empty without a model or without a handler on it. `onFilterSelected` then stays
        // empty too, which the badge takes into account when it decides whether to offer filters.
        std::function<void(std::vector<std::string>)> onSelectionChanged;
        if (m_controller && m_controller->model())
            onSelectionChanged = m_controller->model()->onSelectionChanged;
        ContextQueryFilterSelectorButton::OnSelectionChanged onFilterSelected;
        if (onSelectionChanged)
            onFilterSelected = [onSelectionChanged](std::set<std::string> names) {
                // The set hands over its names sorted and without duplicates, so ticking "b" and
                // then "a" passes "a", "b".
                onSelectionChanged(std::vector<std::string>(names.begin(), names.end()));
            };
        // The source is used without a null check, so a picker that shows its badge needs one.
        const std::vector<std::string> &selected = m_source->selectedFilters();
        m_countButton = new ContextQueryCountButton(m_count, m_source->more(), m_source->filters(),
                                                    std::set<std::string>(selected.begin(), selected.end()),
                                                    std::move(onFilterSelected), this);
        layout()->addWidget(m_countButton);
    }
    // Lets the picker fit its present buttons even where no outer layout sizes it.
    adjustSize();
}

QCoro::Task<void> ObjectListFilterPicker::updateListView(SortParameters parameters)
{
    // The picker can be destroyed while the coroutine is suspended. This guard tells whether
    // `this` still exists, and the local copy of the source keeps the source alive across the
    // waits.
    QPointer<ObjectListFilterPicker> self(this);
    if (!m_controller || !m_controller->model())
        co_return;
    std::shared_ptr<RecordDataSource> source = m_source;
    // The sort button has just sorted by these parameters and saved them.
    if (source->sortParameters() != parameters)
        co_await source->resortList(parameters);
    // `self` is tested first, because reading `m_controller` already needs a living picker.
    if (!self || !m_controller)
        co_return;
    // Reported after the sort and before the refiltering, so the listener runs while the list
    // still awaits its refilter.
    if (m_onSorted)
        m_onSorted();
    co_await refilterDataSource(m_controller, source);
}

ObjectListMapButton::ObjectListMapButton(std::shared_ptr<RecordDataSource> source, query::ContextQuery query,
                                         bool inTitleBar, QWidget *parent)
    : QToolButton(parent), m_source(std::move(source)), m_query(std::move(query)), m_inTitleBar(inTitleBar)
{
    setObjectName(QStringLiteral("ObjectListMapButton"));
    setToolTip(QStringLiteral("Map"));
    setCursor(Qt::PointingHandCursor);
    const QColor colour = inTitleBar ? QColor(0xDE000000) : QColor(Qt::white);
    setIcon(QIcon(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("location_pin")), 24, colour)));
    setIconSize(QSize(24, 24));
    if (inTitleBar) {
        setAutoRaise(true);
    } else {
        // A fixed size of 40 with a corner radius of 20 makes the floating form a full circle.
        setFixedSize(40, 40);
        setStyleSheet(QStringLiteral("QToolButton { background: #2196F3; border-radius: 20px; border: none; }"));
    }
    connect(this, &QToolButton::clicked, this, [this] { openMap(); });
}

void ObjectListMapButton::openMap()
{
    ShowListRequest request{.query = m_query, .title = {}, .viewContext = "ObjectType_MapView", .map = true};
    // Only the title bar form names the source's object type in the request; the floating form, or
    // a button without a source, leaves the request's default types.
    if (m_inTitleBar && m_source)
        request.objectTypes = {m_source->objectType()};
    ListDependencies::current().showList(this, request);
}

} // namespace lists

#include "moc_list_overlay_controls.cpp"
