/*
 * Shows fields as a scrolling column of tappable tiles and returns the ones the user picked. The
 * ticks are not kept in the tiles but in a selection of row positions; a tap changes that
 * selection first and then repaints every tile from it. The coroutine at the end owns the
 * selection, puts the list into an object selector and passes each change on as the selector's
 * current value. After the dialog ends, the answer is read from the selection, since the
 * selector's value holds one row at most.
 */
#include "lists/copy_down_field_name_list.h"

#include "lists/list_item_tile.h"
#include "lists/object_selector.h"

#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lists {

int copyDownRowHeight(bool desktopLayout)
{
    return desktopLayout ? 37 : 56;
}

// Order counts, not position: for ticks {4, 1} the result is 4, and once row 4 is unticked it is
// 1.
std::optional<int> copyDownCurrentRow(const std::vector<int> &ticked)
{
    if (ticked.empty())
        return std::nullopt;
    return ticked.front();
}

CopyDownFieldNameList::CopyDownFieldNameList(std::vector<miravolt_api::CopyDownFieldDefinition> definitions,
                                             SelectionController<int> *selection, QWidget *parent)
    : QWidget(parent), m_selection(selection)
{
    setObjectName(QStringLiteral("copyDownFieldNameList"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *content = new QWidget(scroll);
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // An unset preference counts as not desktop and gives 56. The height is read once here, so a
    // later change of the setting shows only in a new list.
    const int height = copyDownRowHeight(meta::getSetting(&meta::enableDesktopLayout).value_or(false));
    for (int row = 0; row < int(definitions.size()); ++row) {
        ListItemTileContent tile;
        tile.title = QString::fromStdString(definitions[std::size_t(row)].caption());
        tile.titleWeight = 500;
        // `row` is captured by value, so each tile keeps toggling its own position after the loop
        // has moved on.
        auto *item = new ListItemTile(std::move(tile), [this, row] { toggle(row); }, nullptr, {}, content);
        item->setObjectName(QStringLiteral("copyDownField_") + QString::fromStdString(definitions[std::size_t(row)].fieldname()));
        item->setFixedHeight(height);
        rows->addWidget(item);
        m_rows.push_back(item);
    }
    rows->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    // The selection may already hold rows when the list is built, so the tiles take their ticks
    // from it at once.
    redraw();
}

CopyDownFieldNameList::~CopyDownFieldNameList() = default;

void CopyDownFieldNameList::toggle(int row)
{
    if (m_selection->isSelected(row))
        m_selection->deselect(row);
    else
        m_selection->select(row);
    redraw();
}

void CopyDownFieldNameList::redraw()
{
    for (int row = 0; row < int(m_rows.size()); ++row)
        m_rows[std::size_t(row)]->setSelected(m_selection->isSelected(row));
}

QCoro::Task<std::optional<std::vector<miravolt_api::CopyDownFieldDefinition>>>
showCopyDownFieldNames(QWidget *context, QString title, std::vector<miravolt_api::CopyDownFieldDefinition> definitions)
{
    // Shared, because the coroutine, the list builder and the subscription all use it, and the
    // list itself keeps only a raw pointer.
    auto selection = std::make_shared<SelectionController<int>>(true);
    ObjectSelectorOptions options;
    options.title = std::move(title);
    options.selectionIsEmpty = [](const QVariant &) { return false; };
    options.buildList = [definitions, selection](std::function<void(QVariant)> select, QWidget *parent) -> QWidget * {
        auto *list = new CopyDownFieldNameList(definitions, selection.get(), parent);
        // The selector's current item follows the ticks, so that "Select" is offered while a
        // row is ticked.
        const int subscription = selection->subscribe([selection, select](const SelectionEvent<int> &) {
            const std::optional<int> current = copyDownCurrentRow(selection->selection());
            select(current ? QVariant(*current) : QVariant());
        });
        // The subscriber holds a shared pointer to the very selection it is registered with;
        // dropping it when the list dies ends that cycle and stops calls to `select`.
        QObject::connect(list, &QObject::destroyed, [selection, subscription] { selection->unsubscribe(subscription); });
        return list;
    };
    QCoro::Task<SelectorResult> showing = showObjectSelector(context, std::move(options));
    const SelectorResult result = co_await std::move(showing);
    if (!selectionMade(result))
        co_return std::nullopt;
    std::vector<miravolt_api::CopyDownFieldDefinition> ticked;
    // Ticks {2, 0} return definitions 2 and 0 in that order; a position outside the definitions is
    // skipped.
    for (const int row : selection->selection())
        if (row >= 0 && row < int(definitions.size()))
            ticked.push_back(definitions[std::size_t(row)]);
    co_return ticked;
}

} // namespace lists

#include "moc_copy_down_field_name_list.cpp"
