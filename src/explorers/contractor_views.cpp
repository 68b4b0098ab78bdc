/*
 * Shows contractors and action categories in widgets whose ticks end up in a record's id lists.
 * ContractorListBase loads a query through its ContextQueryView, turns the result into rows of id
 * and name and gives them to ContractorRowModel, which filters them by the text of
 * ContractorFilterField. A tick goes from the model or the category tree to a KeyListChooser,
 * whose selection decides what is drawn as ticked, and on through a Binding from idListBinding
 * into the record's field. ContractorListPicker uses the same list without a chooser and passes a
 * tapped row to its provider.
 */
#include "explorers/contractor_views.h"

#include "explorers/hierarchy_browser.h"
#include "explorers/hierarchy_store.h"
#include "explorers/object_list_editor_view.h"
#include "explorers/object_list_editor_view_provider.h"

#include "lists/context_query_view.h"
#include "lists/record_data_source.h"
#include "meta/keys/object_key.h"
#include "meta/records/object_field_accessor.h"
#include "meta/results/failure.h"
#include "meta/runtime/async.h"
#include "meta/runtime/provider.h"
#include "pages/dedicated_views.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/icons/icon_glyphs.h"

#include "miravolt_software/api_v4/contractor.pb.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>

#include <stdexcept>
#include <utility>

namespace explorers {

using miravolt_api::ObjectKey;

ContractorFilterField::ContractorFilterField(const QString &initial, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("contractorFilterField"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 4, 4);
    auto *search = new QLabel(this);
    search->setPixmap(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("search")), 20, Qt::black));
    row->addWidget(search);
    m_input = new QLineEdit(initial, this);
    m_input->setObjectName(QStringLiteral("searchInput"));
    m_input->setPlaceholderText(QStringLiteral("Search Contractor"));
    m_input->setFrame(false);
    row->addWidget(m_input, 1);
    // The icon only empties the input. The text change that follows sends filterChanged, so
    // clearing takes the same path as typing, and an input that is already empty sends nothing.
    auto *close = new widgets::IconButton(widgets::materialIcon(QStringLiteral("close")), Qt::black, QString(),
                                          [this] { m_input->setText(QString()); });
    close->setObjectName(QStringLiteral("clearSearch"));
    close->setParent(this);
    m_close = close;
    row->addWidget(close);
    // Connected after the input got its initial text, so that text isn't announced. A caller that
    // passes one has to filter by it itself.
    connect(m_input, &QLineEdit::textChanged, this, &ContractorFilterField::filterChanged);
    // The focus is set a frame later, when the field has had the chance to be placed in its window
    // and shown.
    meta::afterFrame(this, [this] { m_input->setFocus(); });
}

ContractorRowModel::ContractorRowModel(KeyListChooser *chooser, QObject *parent)
    : QAbstractListModel(parent), m_chooser(chooser)
{
}

int ContractorRowModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant ContractorRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_shown.size()))
        return {};
    const Row &row = m_shown[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: return row.name;
    case Qt::UserRole: return row.id;
    case Qt::CheckStateRole:
        // An empty value for this role makes the view draw no check box, so a list without a
        // chooser shows the group icon instead. The pointer also turns null when the chooser is
        // deleted.
        if (!m_chooser)
            return {};
        // The tick isn't stored in the row but asked of the chooser on each draw, so filtering a
        // row out and back in can't lose it.
        return m_chooser->isTicked(row.id) ? Qt::Checked : Qt::Unchecked;
    case Qt::DecorationRole:
        if (m_chooser)
            return {};
        return QIcon(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("group")), 20, Qt::black));
    default: return {};
    }
}

bool ContractorRowModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !m_chooser || !index.isValid())
        return false;
    // The chooser changes its selection, which writes the record once it has started. The
    // dataChanged below covers this row alone, since a contractor's tick doesn't affect other
    // rows.
    m_chooser->setTicked(m_shown[std::size_t(index.row())].id, value.toInt() == Qt::Checked);
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags ContractorRowModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractListModel::flags(index);
    if (m_chooser)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

void ContractorRowModel::setRows(std::vector<Row> rows)
{
    // The filter text stays in force, so a reload shows only the new rows that match what is
    // typed.
    m_all = std::move(rows);
    apply();
}

void ContractorRowModel::setFilter(const QString &text)
{
    // Blanks around the text don't count: " ab " filters by "ab", and blanks alone show every row.
    m_filter = text.trimmed();
    apply();
}

void ContractorRowModel::touchAll()
{
    if (!m_shown.empty())
        Q_EMIT dataChanged(index(0), index(int(m_shown.size()) - 1));
}

void ContractorRowModel::apply()
{
    // Turns the shown rows into the matching ones by single inserts and removes, so the view's
    // persistent indexes to rows that stay remain valid. Rows are matched by id. Shown 1, 2, 3 and
    // wanted 1, 3, 4: 1 stays, 2 is removed, 3 moves up to its place and stays, and 4 is inserted
    // at the end.
    std::vector<Row> next;
    for (const Row &row : m_all)
        if (m_filter.isEmpty() || row.name.contains(m_filter, Qt::CaseInsensitive))
            next.push_back(row);
    // Rows that stay keep their place; the others leave, new ones come in at their place.
    std::size_t i = 0;
    // Everything before i already equals the wanted rows. Each turn either moves i on, removes a
    // row or inserts one, and the loop ends when i has reached the end of both lists.
    while (i < m_shown.size() || i < next.size()) {
        if (i < m_shown.size() && i < next.size() && m_shown[i].id == next[i].id) {
            // The same contractor under a new name is updated in place, without a remove and
            // insert.
            if (m_shown[i].name != next[i].name) {
                m_shown[i] = next[i];
                Q_EMIT dataChanged(index(int(i)), index(int(i)));
            }
            ++i;
            continue;
        }
        // Decides between remove and insert at place i. A shown row that is still wanted further
        // on is kept and the missing row goes in before it; one that isn't wanted any more is
        // removed. With shown 2 and wanted 1, 2, the 1 is inserted and the 2 then matches. Past
        // the end of the shown rows this is false and the insert branch runs.
        const bool comesLater = std::any_of(next.begin() + std::ptrdiff_t(i), next.end(),
                                            [&](const Row &r) { return i < m_shown.size() && r.id == m_shown[i].id; });
        if (i < m_shown.size() && !comesLater) {
            beginRemoveRows({}, int(i), int(i));
            m_shown.erase(m_shown.begin() + std::ptrdiff_t(i));
            endRemoveRows();
        } else {
            beginInsertRows({}, int(i), int(i));
            m_shown.insert(m_shown.begin() + std::ptrdiff_t(i), next[i]);
            endInsertRows();
        }
    }
}

ContractorListBase::ContractorListBase(query::ContextQuery query, KeyListChooser *chooser, RefreshCounter *refresh,
                                       QWidget *parent)
    : QWidget(parent), m_query(query)
{
    setObjectName(QStringLiteral("contractorList"));
    lists::ContextQueryViewOptions options;
    options.title = "Contractors";
    options.isObjectListSelector = true;
    options.buildSimpleListView = true;
    // The parameter is moved away here; m_query took its copy in the initializer list before that.
    m_source = new lists::ContextQueryView(std::move(query), std::move(options), this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_filter = new ContractorFilterField(QString(), this);
    column->addWidget(m_filter);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("contractorListError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #B00020; padding: 8px;"));
    m_error->hide();
    column->addWidget(m_error);
    m_model = new ContractorRowModel(chooser, this);
    m_view = new QListView(this);
    m_view->setObjectName(QStringLiteral("contractorRows"));
    m_view->setModel(m_model);
    // Lets the view measure one row and use its size for all of them, which keeps long lists quick
    // to lay out.
    m_view->setUniformItemSizes(true);
    m_view->setStyleSheet(QStringLiteral("QListView::item { min-height: 40px; }"));
    column->addWidget(m_view, 1);
    connect(m_filter, &ContractorFilterField::filterChanged, m_model, &ContractorRowModel::setFilter);
    connect(m_source, &lists::ContextQueryView::changed, this, &ContractorListBase::showLoaded);
    // The counter may be null, as when the picker finds none around it; the list then loads just
    // once, by the call below.
    if (refresh)
        connect(refresh, &RefreshCounter::changed, this, [this] { shell::runDetached(m_source->refresh()); });
    // Comes last because a finished load runs showLoaded, which needs the connection, the error
    // label and the model above.
    shell::runDetached(m_source->refresh());
}

ContractorListBase::~ContractorListBase()
{
    // Runs while the source, a child of this widget, still exists; Qt deletes the children after
    // this body.
    m_source->dispose();
}

void ContractorListBase::showLoaded()
{
    // A failed load leaves the rows of the last good load in place under the error text, and
    // rowsShown isn't sent.
    if (const meta::FailurePtr &error = m_source->loadError()) {
        m_error->setText(QStringLiteral("The contractors could not be loaded: ") + QString::fromStdString(error->message().value_or("unknown error")));
        m_error->show();
        return;
    }
    m_error->hide();
    const std::shared_ptr<lists::RecordDataSource> &rows = m_source->recordDataSource();
    // The source can report a change before it has rows. Leaving here keeps the present rows
    // instead of emptying the list for a moment.
    if (!rows || rows->notLoaded())
        return;
    std::vector<ContractorRowModel::Row> loaded;
    for (int i = 0; i < rows->count(); ++i) {
        const std::optional<std::int32_t> id = contractorIdOfRow(*rows, i);
        // A row without an object key can't be ticked or opened, so it is left out. A missing
        // name, in contrast, just gives an empty text.
        if (!id)
            continue;
        const miravolt_api::AnyValue *name = rows->cell(i, "ContractorName", 0);
        loaded.push_back({*id, name ? QString::fromStdString(name->stringvalue()) : QString()});
    }
    m_model->setRows(std::move(loaded));
    Q_EMIT rowsShown();
}

ContractorList::ContractorList(std::int32_t contractorId, KeyListChooser::Binding binding, QWidget *parent)
    : QWidget(parent), m_contractorId(contractorId),
      m_chooser(new KeyListChooser(miravolt_api::ObjectType_Contractor, std::move(binding), this)),
      m_refresh(new RefreshCounter(this))
{
    setObjectName(QStringLiteral("ContractorList"));
    // Started before the list is built: when the record can be read at once, the selection is
    // already there as the first rows are drawn.
    m_chooser->start();
    m_list = new ContractorListBase(contractorListQuery(contractorId), m_chooser, m_refresh, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_list, 1);
    // Below the list, as the editors place theirs: Refresh, and a menu with "New Contractor".
    QPointer<ContractorList> self(this);
    // The action can be triggered after this view is gone, so it holds a guarded pointer and does
    // nothing then. The key of the new record is made from the type Contractor alone, with no id.
    EditorActions actions{{QStringLiteral("New Contractor"), [self] {
                               if (!self)
                                   return;
                               const meta::RecordKey created(meta::RecordType::Object,
                                                             meta::objectKeyFor(miravolt_api::ObjectType_Contractor), std::nullopt,
                                                             std::nullopt, "");
                               shell::runDetached(shell::Routes::showObject(self, QString(), created));
                               widgets::handleCloseNavigation(self);
                           }}};
    column->addWidget(buildEditorActionBar(this, m_refresh, actions, this, true));
}

ContractorListPicker::ContractorListPicker(QWidget *parent)
    : QWidget(parent), m_provider(meta::find<ObjectListEditorViewProvider>(parent))
{
    setObjectName(QStringLiteral("ContractorListPicker"));
    // The null chooser makes the rows plain ones without check boxes. The refresh counter is
    // looked up from the parent, so this list reloads together with whatever else uses that
    // counter.
    m_list = new ContractorListBase(contractorPickerQuery(), nullptr, meta::find<RefreshCounter>(parent), this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_list);
    connect(m_list->view(), &QListView::clicked, this, [this](const QModelIndex &index) { tapRow(index.row()); });
    connect(m_list, &ContractorListBase::rowsShown, this, [this] {
        // After the frame that shows the first row.
        meta::afterFrame(this, [this] { showFirstWhenNothingShown(); });
    });
}

void ContractorListPicker::tapRow(int row)
{
    // The row counts within the filtered rows, not all loaded ones. The range check also covers
    // tapRow(0) on an empty list.
    const std::vector<ContractorRowModel::Row> &shown = m_list->model()->shown();
    if (!m_provider || row < 0 || row >= int(shown.size()))
        return;
    miravolt_api::RecordKey key;
    key.mutable_objectkey()->set_objecttype(miravolt_api::ObjectType_Contractor);
    key.mutable_objectkey()->set_int32value(shown[std::size_t(row)].id);
    m_provider->setCurrentHierarchicalViewRecordKey(key);
}

void ContractorListPicker::showFirstWhenNothingShown()
{
    // rowsShown comes after every good load, so this check keeps a refresh from replacing the
    // contractor already on show. The object type None stands for nothing shown yet.
    if (!m_provider || m_provider->currentHierarchicalViewRecordKey().objectkey().objecttype() != miravolt_api::ObjectType_None)
        return;
    tapRow(0);
}

ActionCategoriesForContractor::ActionCategoriesForContractor(KeyListChooser::Binding binding, QWidget *parent)
    : QWidget(parent), m_chooser(new KeyListChooser(miravolt_api::ObjectType_ActionCategory, std::move(binding), this))
{
    setObjectName(QStringLiteral("ActionCategoriesForContractor"));
    m_chooser->start();
    const ObjectKey root = *meta::rootObjectKeyForType(miravolt_api::ObjectType_ActionCategory);
    // The chooser became a child before the browser, so Qt deletes it first. The guarded pointer
    // lets the browser's callbacks notice that and do nothing.
    QPointer<KeyListChooser> chooser(m_chooser);
    // Focus and selection changes in the tree are ignored on purpose of the check boxes: only a
    // tick changes the record.
    HierarchyBrowserOptions options{
        .onFocusChanged = [](const ObjectKey &) {},
        .selectedItem = root,
        .onSelectionChanged = [](const miravolt_api::ObjectHeader &) {},
        .hierarchyKey = root,
        .isWide = true,
    };
    options.isTicked = [chooser](const ObjectKey &key) { return chooser && chooser->selection().isSelected(key); };
    auto *self = this;
    options.onTickChanged = [chooser, self](const HierarchyListItemData &item, bool ticked) {
        if (!chooser || !item.header)
            return;
        const record::HierarchyStoreKey storeKey = record::HierarchyStoreKey::fromObjectKey(item.key());
        // The rule for ancestors and descendants needs a view of the tree. If the store has no
        // list view for the key, one is built over the cached hierarchy; with neither, the tick is
        // dropped, since the rule couldn't be applied.
        std::optional<record::HierarchyListView> view = hierarchyStore().listView(storeKey);
        if (!view) {
            const std::optional<CachedHierarchy> cached = hierarchyStore().getHierarchyByKey(storeKey);
            if (!cached)
                return;
            view.emplace(cached->hierarchy, *item.header);
        }
        changeSelection(ticked, *item.header, *view, chooser->selection());
        self->update();
    };
    m_browser = new HierarchyBrowser(std::move(options), this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_browser);
}

namespace {

template <typename M>
KeyListChooser::Binding idListBinding(std::shared_ptr<meta::RecordController> controller, std::string fieldName)
{
    // The field state is looked up when first needed: the form's description may still load.
    auto accessor = std::make_shared<std::unique_ptr<meta::ObjectFieldAccessor<M>>>();
    // Gives the field accessor, made on first success and then shared by the three functions of
    // the binding. An invalid_argument means the field can't be reached yet, so null is returned
    // and the next call tries again; other exceptions pass through.
    auto reach = [controller, fieldName, accessor]() -> meta::ObjectFieldAccessor<M> * {
        if (!*accessor) {
            try {
                *accessor = std::make_unique<meta::ObjectFieldAccessor<M>>(controller, fieldName);
            } catch (const std::invalid_argument &) {
                return nullptr;
            }
        }
        return accessor->get();
    };
    KeyListChooser::Binding binding;
    binding.whenReady = [controller, reach](std::function<void()> start) {
        if (reach()) {
            start();
            return;
        }
        // Until the form's description is there: each change of the record looks again.
        auto subscription = std::make_shared<int>(0);
        // The start is held in shared storage so that the callback can take it out. An empty one
        // marks it as already run.
        auto pending = std::make_shared<std::function<void()>>(std::move(start));
        *subscription = controller->subscribe([controller, reach, subscription, pending] {
            if (!*pending || !reach())
                return;
            // Taken out first, so a change of the record caused by the start can't run it twice.
            // It is a local, so it can still be called after unsubscribe, even if that drops this
            // callback and what it captured.
            const std::function<void()> run = std::exchange(*pending, {});
            controller->unsubscribe(*subscription);
            run();
        });
    };
    binding.read = [reach]() -> std::optional<std::vector<std::int32_t>> {
        meta::ObjectFieldAccessor<M> *field = reach();
        // Null both for a field that can't be reached and for one without a value. The chooser
        // then gets no list at all, which differs from an empty one.
        const std::shared_ptr<const M> value = field ? field->value() : nullptr;
        if (!value)
            return std::nullopt;
        return std::vector<std::int32_t>(value->items().begin(), value->items().end());
    };
    binding.write = [reach](std::vector<std::int32_t> ids) {
        meta::ObjectFieldAccessor<M> *field = reach();
        if (!field)
            return;
        // The whole list is replaced by a new message, because the current value is shared and
        // const. Ids 3 and 5 with 5 unticked are written as a list holding just 3. If the field
        // can't be reached, the ids are dropped above.
        auto message = std::make_shared<M>();
        for (const std::int32_t id : ids)
            message->add_items(id);
        field->update(std::move(message));
    };
    return binding;
}

// Wraps the page's plain pointer with an empty owner: the result counts no references and deletes
// nothing. Copies kept in a binding therefore don't prolong the controller's life, and a weak
// pointer made from it would be expired from the start.
std::shared_ptr<meta::RecordController> pageController(const pages::DedicatedViewArguments &arguments)
{
    // The page owns its controller and outlives the view.
    return std::shared_ptr<meta::RecordController>(std::shared_ptr<void>(), arguments.controller);
}

} // namespace

KeyListChooser::Binding subContractorBinding(std::shared_ptr<meta::RecordController> controller)
{
    return idListBinding<miravolt_api::SubContractorList>(std::move(controller), "SubContractors");
}

KeyListChooser::Binding actionCategoryBinding(std::shared_ptr<meta::RecordController> controller)
{
    return idListBinding<miravolt_api::ActionCategoryList>(std::move(controller), "ActionCategories");
}

void installContractorViews()
{
    // Each factory makes a new view with its own binding, so the two views of a page share the
    // record through its controller and not through a common chooser. The parent given by the page
    // owns the view.
    pages::registerDedicatedView(pages::dedicated_views::contractorPage,
                                 [](const pages::DedicatedViewArguments &arguments, QWidget *parent) -> QWidget * {
                                     return new ContractorList(arguments.objectKey.int32value(),
                                                               subContractorBinding(pageController(arguments)), parent);
                                 });
    pages::registerDedicatedView(pages::dedicated_views::actionCategoriesForContractor,
                                 [](const pages::DedicatedViewArguments &arguments, QWidget *parent) -> QWidget * {
                                     return new ActionCategoriesForContractor(
                                         actionCategoryBinding(pageController(arguments)), parent);
                                 });
}

} // namespace explorers

#include "moc_contractor_views.cpp"
