/*
 * Builds the task panel for a list page's selected records and swaps it when the listed type
 * changes. The outer widget looks up the selection from its parent and makes the inner panel. The
 * inner panel turns the selection's type and ids and the filter into a record key, opens a
 * controller on that key and hands it to a drawer. Both listen to the same signal: a change within
 * one type only refreshes the drawer, while a change of type replaces panel, key and controller.
 */
#include "form/record_tasks_for_multiple_selection.h"

#include "record/object_record_model.h"

#include "meta/runtime/provider.h"

#include <QVBoxLayout>

namespace form {

namespace {

// Without a selection the key is still built, from ObjectType_None and the empty id list "[]".
meta::RecordKey selectionKey(const record::SelectionSource *selection, std::optional<int> filterId)
{
    return multipleSelectionRecordKey(selection ? selection->currentPageObjectType() : miravolt_api::ObjectType_None,
                                      selection ? selection->stringContainingSelectedObjectIDs() : "[]", filterId);
}

record::RecordServiceWrapper objectRecordService()
{
    return record::RecordServiceWrapper([](const meta::RecordKey &key, meta::Duration) {
        return std::make_unique<record::ObjectRecordModel>(key);
    });
}

} // namespace

RecordTasksForMultipleSelection::RecordTasksForMultipleSelection(QWidget *parent, std::optional<int> filterId,
                                                                 std::optional<record::RecordServiceWrapper> recordService)
    : QWidget(parent),
      m_selection(parent ? meta::find<record::SelectionSource>(parent) : nullptr),
      m_context(new record::UiContext(this)),
      m_recordKey(selectionKey(m_selection, filterId))
{
    setObjectName(QStringLiteral("RecordTasksForMultipleSelection"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_controller = record::RecordController::forMultiple(m_context, m_recordKey,
                                                         recordService ? *recordService : objectRecordService(), m_context);
    // The drawer draws itself again at every notification of the controller. The selection
    // is connected after the controller's own listener, so the drawer sees the re-keyed record.
    if (m_selection)
        connect(m_selection, &record::SelectionSource::selectionChanged, this, [this] { draw(); });
    m_drawer = new RecordTaskDrawer(m_controller, true, this);
    layout->addWidget(m_drawer);
    setFixedWidth(qRound(kTaskDrawerWidth().value()));
    connect(&kTaskDrawerWidth(), &widgets::ObservableReal::changed, this, [this](double width) { setFixedWidth(qRound(width)); });
    // The first build counts as a draw, so drawCount() is 1 before any selection change.
    ++m_drawCount;
}

RecordTasksForMultipleSelection::~RecordTasksForMultipleSelection()
{
    // Left to the QWidget destructor, the child drawer would go only after dispose() and meanwhile
    // hold a disposed controller.
    delete m_drawer;
    m_controller->dispose();
}

void RecordTasksForMultipleSelection::draw()
{
    ++m_drawCount;
    if (m_drawer)
        m_drawer->refresh();
}

KeyedRecordTasksForMultipleSelection::KeyedRecordTasksForMultipleSelection(
    QWidget *parent, std::optional<int> filterId, std::optional<record::RecordServiceWrapper> recordService)
    : QWidget(parent),
      m_selection(parent ? meta::find<record::SelectionSource>(parent) : nullptr),
      m_filterId(filterId),
      m_recordService(std::move(recordService))
{
    setObjectName(QStringLiteral("KeyedRecordTasksForMultipleSelection"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_type = m_selection ? m_selection->currentPageObjectType() : miravolt_api::ObjectType_None;
    m_panel = new RecordTasksForMultipleSelection(this, m_filterId, m_recordService);
    layout->addWidget(m_panel);
    if (m_selection)
        connect(m_selection, &record::SelectionSource::selectionChanged, this, [this] { follow(); });
}

void KeyedRecordTasksForMultipleSelection::follow()
{
    // Needs no null check: only the selection's own signal leads here.
    const miravolt_api::ObjectType type = m_selection->currentPageObjectType();
    if (type == m_type)
        return;
    m_type = type;
    // The old panel goes on the next turn: the selection may still be telling it.
    if (m_panel) {
        // Deletion waits for the event loop, but a hidden widget takes no room in the layout, so
        // the new panel does not share the space with the old one meanwhile.
        m_panel->hide();
        m_panel->deleteLater();
    }
    m_panel = new RecordTasksForMultipleSelection(this, m_filterId, m_recordService);
    layout()->addWidget(m_panel);
}

} // namespace form

#include "moc_record_tasks_for_multiple_selection.cpp"
