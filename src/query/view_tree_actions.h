#pragma once

// The actions of the view and query trees' action bars, each one asynchronous sequence over
// the view manager's hooks and the API client: New, Edit, Delete, Copy and Move (Assign for
// queries). The panel type is ObjectType_Filter for the views tree and ObjectType_Query for
// the queries tree.

#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace query {

class ViewTreeActions {
public:
    // Asks for a target node under `root`, titled `title`; none when cancelled.
    using Picker = std::function<QCoro::Task<std::optional<miravolt_api::ObjectKey>>(miravolt_api::ObjectKey root,
                                                                                   QString title)>;
    // Shows the object page of a key in a dialog.
    using ObjectDialog = std::function<void(const miravolt_api::ObjectKey &key)>;

    explicit ViewTreeActions(miravolt_api::ObjectType panelType) : m_panelType(panelType) {}

    QCoro::Task<void> newItem(miravolt_api::ObjectKey focused) const;
    void edit(const miravolt_api::ObjectKey &focused, const ObjectDialog &showObjectInDialog) const;
    QCoro::Task<void> deleteItem(miravolt_api::ObjectKey focused) const;
    QCoro::Task<void> copy(miravolt_api::ObjectKey focused, Picker pick) const;
    QCoro::Task<void> move(miravolt_api::ObjectKey focused, Picker pick) const;

private:
    bool queries() const { return m_panelType == miravolt_api::ObjectType_Query; }
    QCoro::Task<void> copyOrMove(miravolt_api::ObjectKey focused, Picker pick, bool copying) const;

    miravolt_api::ObjectType m_panelType;
};

} // namespace query
