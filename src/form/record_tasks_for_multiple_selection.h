#pragma once

// The task panel of a list page's selection: the selection stands for one object record whose
// key lists the selected ids, and a task drawer built for a multiple selection offers the
// commands that act on all of them. It follows the page's selection and draws itself again at
// every change; it owns the selection's record controller and disposes it with itself.

#include "form/record_task_drawer.h"

#include "record/record_model.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace form {

class RecordTasksForMultipleSelection final : public QWidget {
    Q_OBJECT

public:
    // Placed in `parent`, the list page, which provides the selection (record::SelectionSource).
    // `filterId`: the filterID of the list's query (none: 0). `recordService` makes the
    // selection's record model; by default an object record model of the key.
    RecordTasksForMultipleSelection(QWidget *parent, std::optional<int> filterId,
                                    std::optional<record::RecordServiceWrapper> recordService = std::nullopt);
    ~RecordTasksForMultipleSelection() override;

    const meta::RecordKey &recordKey() const { return m_recordKey; }
    const record::RecordController::Ptr &recordController() const { return m_controller; }
    RecordTaskDrawer *drawer() const { return m_drawer; }
    // How often the selection made it draw its drawer again.
    int drawCount() const { return m_drawCount; }

private:
    void draw();

    QPointer<record::SelectionSource> m_selection;
    record::UiContext *m_context;
    meta::RecordKey m_recordKey;
    record::RecordController::Ptr m_controller;
    QPointer<RecordTaskDrawer> m_drawer;
    int m_drawCount = 0;
};

// The panel as a list page places it beside its list: keyed by the listed object type, so a
// new panel (new record key and controller) replaces the old one when that type changes.
class KeyedRecordTasksForMultipleSelection final : public QWidget {
    Q_OBJECT

public:
    KeyedRecordTasksForMultipleSelection(QWidget *parent, std::optional<int> filterId,
                                         std::optional<record::RecordServiceWrapper> recordService = std::nullopt);

    RecordTasksForMultipleSelection *panel() const { return m_panel; }

private:
    void follow();

    QPointer<record::SelectionSource> m_selection;
    std::optional<int> m_filterId;
    std::optional<record::RecordServiceWrapper> m_recordService;
    miravolt_api::ObjectType m_type = miravolt_api::ObjectType_None;
    QPointer<RecordTasksForMultipleSelection> m_panel;
};

} // namespace form
