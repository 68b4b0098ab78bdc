/*
 * Builds the rows of a selector list and keeps their highlight in step with a shared selection
 * controller. A tap only changes the controller; the item updates its selected state when the
 * controller's event arrives, so a change made elsewhere takes the same path. The builder makes an
 * item for one row of a record source and can first complete the selector by itself when the
 * source has a single row.
 */
#include "lists/selector_style_object_list_item.h"

#include "lists/object_selector.h"
#include "meta/values/key_value.h"
#include "widgets/theme/miravolt_theme.h"

namespace lists {

QString selectorItemTitle(const std::string &title)
{
    QString text = QString::fromStdString(title);
    // The pair goes first; otherwise a "\r\n" line break would turn into two spaces.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

std::optional<QString> selectorItemSubtitle(const std::vector<std::string> &subtitles)
{
    // A lone subtitle is not shown; of two or more, only the first is.
    if (subtitles.size() < 2)
        return std::nullopt;
    return QString::fromStdString(subtitles.front());
}

std::vector<DisplayFieldState> selectorItemFields(std::vector<DisplayFieldState> fields)
{
    std::erase_if(fields, [](const DisplayFieldState &state) {
        const std::string &name = state.field.name();
        return name == "GeometryData" || name == "LocationCoordinates";
    });
    return fields;
}

namespace {

ListItemTileContent contentOf(const record::ObjectSummary &summary, bool selected, const QColor &subtitleColor)
{
    ListItemTileContent content;
    content.title = selectorItemTitle(summary.title);
    content.titleMaxLines = 2;
    content.subtitle = selectorItemSubtitle(summary.subtitles);
    content.subtitleColor = subtitleColor;
    content.selected = selected;
    return content;
}

} // namespace

// The base class is built before the members, so contentOf reads the summary before it is moved
// into m_summary. The controller is not owned and must outlive the item, since the destructor uses
// it.
SelectorStyleObjectListItem::SelectorStyleObjectListItem(std::vector<DisplayFieldState> fields,
                                                         record::ObjectSummary summary,
                                                         SelectionController<miravolt_api::ObjectKey> *controller,
                                                         QWidget *parent)
    : ListItemTile(contentOf(summary, false, widgets::MiravoltTheme::of(parent).blurredTextColor()), {}, nullptr, {},
                   parent),
      m_fields(std::move(fields)), m_summary(std::move(summary)), m_controller(controller)
{
    setObjectName(QStringLiteral("SelectorStyleObjectListItem"));
    connect(this, &ListItemTile::tapped, this, &SelectorStyleObjectListItem::toggleSelectedState);
    // The event's items are ignored: a deselect announces an empty list, so only asking the
    // controller tells whether this row is still selected.
    if (m_controller)
        m_subscription = m_controller->subscribe([this](const SelectionEvent<miravolt_api::ObjectKey> &) { redraw(); });
    // The subscription brings later events only, so a row that is already selected needs this
    // first look.
    redraw();
}

SelectorStyleObjectListItem::~SelectorStyleObjectListItem()
{
    // Subscription ids start at 1, so 0 means nothing to undo. Without this a later event would
    // call redraw() on a destroyed item.
    if (m_controller && m_subscription)
        m_controller->unsubscribe(m_subscription);
}

void SelectorStyleObjectListItem::redraw()
{
    setSelected(m_controller && m_summary.objectKey && m_controller->isSelected(*m_summary.objectKey));
}

void SelectorStyleObjectListItem::toggleSelectedState()
{
    if (!m_controller || !m_summary.objectKey)
        return;
    if (m_controller->isSelected(*m_summary.objectKey))
        m_controller->deselect(*m_summary.objectKey);
    else
        m_controller->select(*m_summary.objectKey);
}

// Selects the object of the only row and finishes the selector. Answers false and changes nothing
// unless there is exactly one row, a controller, a notifier and an object key in the row's "ID"
// field.
bool autoSelectSingleRow(const RecordDataSource &source, SelectionController<miravolt_api::ObjectKey> *controller,
                         CompleteSelectionNotifier *complete, const RowSelectedCallback &onRowSelected)
{
    if (source.count() != 1 || !controller || !complete)
        return false;
    const std::optional<DisplayFieldState> id = source.get(0, "ID");
    const auto *value = id && id->value ? dynamic_cast<const meta::KeyValue *>(id->value.get()) : nullptr;
    const std::shared_ptr<const miravolt_api::ObjectKey> key = value ? value->value() : nullptr;
    if (!key)
        return false;
    controller->select(*key);
    if (onRowSelected)
        onRowSelected(source.recordSet(), 0);
    // Set last, so that the selection and the row callback are done before completion is
    // announced.
    complete->set(QVariant::fromValue(*key));
    return true;
}

SelectorStyleObjectListItem *selectorStyleObjectListItemBuilder(const std::shared_ptr<RecordDataSource> &source, int row,
                                                                bool autoSelectSingleRow,
                                                                SelectionController<miravolt_api::ObjectKey> *controller,
                                                                CompleteSelectionNotifier *complete,
                                                                const RowSelectedCallback &onRowSelected, QWidget *parent)
{
    // The lists:: prefix is needed because the bool parameter hides the function of the same name.
    // This runs before the item is made, so the item's first redraw() already finds the row
    // selected.
    if (autoSelectSingleRow)
        lists::autoSelectSingleRow(*source, controller, complete, onRowSelected);
    std::vector<DisplayFieldState> fields = selectorItemFields(source->lookupFields(row));
    auto *item = new SelectorStyleObjectListItem(std::move(fields), record::ObjectSummary::fromListModel(*source, row),
                                                 controller, parent);
    item->setProperty("rowIndex", row);
    return item;
}

} // namespace lists

#include "moc_selector_style_object_list_item.cpp"
