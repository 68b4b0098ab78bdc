/*
 * Opens a selector over one code list and hands back the chosen item. The list is taken from the
 * cache and shared by the filter, the rows and the final lookup, so a position means the same item
 * in all of them. The filter controller supplies the visible positions, CodeListBody turns them
 * into tiles, and a click reports the position to the selector, from which the coroutine reads the
 * item.
 */
#include "explorers/code_field_browser.h"

#include "lists/filtered_list_controller.h"
#include "lists/list_item_tile.h"
#include "lists/object_selector.h"
#include "meta/runtime/provider.h"
#include "record/code_field_service.h"
#include "shell/start_up.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include <numeric>

namespace explorers {

namespace {

std::shared_ptr<const miravolt_api::CodeList> cachedList(QWidget *context, const record::CodeListId &id)
{
    const auto *provided = context ? meta::find<record::CodeFieldService>(context) : nullptr;
    // Without a provided service a default one is used. The fallback at the end is an empty list
    // rather than null, so callers can use the result without a check.
    const record::CodeFieldService service = provided ? *provided : record::CodeFieldService();
    const auto state = service.loadList(id).currentState();
    if (state->value() && *state->value())
        return *state->value();
    return std::make_shared<const miravolt_api::CodeList>();
}

} // namespace

std::vector<QString> CodeFieldBrowserRules::keys(const miravolt_api::CodeList &list, int position)
{
    if (position < 0 || position >= list.items_size())
        return {};
    return {QString::fromStdString(list.items(position).description())};
}

bool CodeFieldBrowserRules::selectionIsEmpty(const miravolt_api::CodeList &list, int position)
{
    return position < 0 || position >= list.items_size() || list.items(position).codeid() < 1;
}

QString CodeFieldBrowserRules::title(const std::optional<QString> &title)
{
    return title.value_or(QStringLiteral("Select an item"));
}

CodeListBody::CodeListBody(std::shared_ptr<const miravolt_api::CodeList> list, lists::FilteredListController *controller,
                           std::int32_t selectedCodeId, std::function<void(QVariant)> onSelect, QWidget *parent)
    : QWidget(parent), m_list(std::move(list)), m_controller(controller), m_onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("CodeListBody"));
    // Ids below 1 mean no selection; storing 0 would mark items whose CodeID is 0.
    if (selectedCodeId > 0)
        m_selected = selectedCodeId;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *inner = new QWidget(scroll);
    m_rows = new QVBoxLayout(inner);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // The stretch stays last because tiles are inserted in front of it, which keeps a short list
    // at the top.
    m_rows->addStretch(1);
    scroll->setWidget(inner);
    outer->addWidget(scroll);
    if (m_controller) {
        // Connected before the fetch starts, so a change signalled during the fetch already
        // rebuilds the rows. The rebuild at the end shows whatever the controller holds by then.
        connect(m_controller, &lists::FilteredListController::changed, this, &CodeListBody::rebuild);
        shell::runDetached(m_controller->fetch());
    }
    rebuild();
}

std::vector<lists::ListItemTile *> CodeListBody::tiles() const
{
    std::vector<lists::ListItemTile *> out;
    // The stretch is a layout item without a widget, so the cast gives null and skips it.
    for (int i = 0; i < m_rows->count(); ++i)
        if (auto *tile = qobject_cast<lists::ListItemTile *>(m_rows->itemAt(i)->widget()))
            out.push_back(tile);
    return out;
}

void CodeListBody::rebuild()
{
    // tiles() returns a separate vector, so deleting tiles, which also takes them out of the
    // layout, does not disturb this loop.
    for (lists::ListItemTile *tile : tiles())
        delete tile;
    if (!m_controller)
        return;
    int at = 0;
    for (const auto position : m_controller->filtered()) {
        const int index = int(position);
        if (index < 0 || index >= m_list->items_size())
            continue;
        const miravolt_api::CodeListItem &item = m_list->items(index);
        lists::ListItemTileContent content;
        content.title = QString::fromStdString(item.description());
        // Compared by CodeID, not by position, so the mark stays on the right item when filtering
        // changes which rows are shown.
        content.selected = m_selected && *m_selected == item.codeid();
        QPointer<CodeListBody> self(this);
        auto *tile = new lists::ListItemTile(content, [self, index] {
            if (!self)
                return;
            self->m_selected = self->m_list->items(index).codeid();
            for (lists::ListItemTile *each : self->tiles())
                each->setSelected(false);
            if (self->m_onSelect)
                self->m_onSelect(QVariant(index));
            self->rebuild();
        });
        tile->setObjectName(QStringLiteral("code%1").arg(item.codeid()));
        // `at` counts the tiles really inserted, so a skipped position leaves no gap.
        m_rows->insertWidget(at++, tile);
    }
}

QCoro::Task<std::optional<miravolt_api::CodeListItem>> showCodeFieldListBrowser(form::CodeBrowserRequest request)
{
    const std::shared_ptr<const miravolt_api::CodeList> list = cachedList(request.context, request.codeListId);
    auto model = std::make_shared<lists::FilteredListModel>();
    const int count = list->items_size();
    // Ignores the query and offers every position, 0, 1, 2 for three items; narrowing by text
    // relies on the keys set below.
    model->fetch = [count](QString) -> QCoro::Task<std::vector<lists::TrigramIndex::ItemNumber>> {
        std::vector<lists::TrigramIndex::ItemNumber> all;
        all.resize(std::size_t(count));
        std::iota(all.begin(), all.end(), lists::TrigramIndex::ItemNumber(0));
        co_return all;
    };
    model->keys = [list](lists::TrigramIndex::ItemNumber position) { return CodeFieldBrowserRules::keys(*list, int(position)); };
    auto controller = std::make_unique<lists::FilteredListController>(model);
    lists::ObjectSelectorOptions options;
    // The controller stays owned by this coroutine, whose frame lives across the wait for the
    // selector. The body and the options only borrow this pointer.
    lists::FilteredListController *raw = controller.get();
    const std::int32_t selected = request.codeId;
    options.buildList = [list, raw, selected](std::function<void(QVariant)> select, QWidget *parent) -> QWidget * {
        return new CodeListBody(list, raw, selected, std::move(select), parent);
    };
    options.selectionIsEmpty = [list](const QVariant &item) {
        return CodeFieldBrowserRules::selectionIsEmpty(*list, item.isValid() ? item.toInt() : -1);
    };
    options.title = CodeFieldBrowserRules::title(request.caption);
    options.filteredListController = raw;
    options.readOnly = request.readOnly;
    const lists::SelectorResult result = co_await lists::showObjectSelector(request.context, std::move(options));
    // Three outcomes: no selection made returns none, a selection without a valid position returns
    // a default item with CodeID 0, and a position inside the list returns that item.
    const auto *made = lists::selectionMade(result);
    if (!made)
        co_return std::nullopt;
    const int index = made->value.isValid() ? made->value.toInt() : -1;
    if (index < 0 || index >= list->items_size())
        co_return miravolt_api::CodeListItem();
    co_return list->items(index);
}

void installCodeFieldBrowser()
{
    form::setCodeBrowser([](form::CodeBrowserRequest request) { return explorers::showCodeFieldListBrowser(std::move(request)); });
}

} // namespace explorers

#include "moc_code_field_browser.cpp"
