#pragma once

// The rules of a standard inspection's frequencies by asset priority, without widgets: the
// priority hierarchy's key, the visible rows in hierarchy order with expandable branches, and
// the working copy of the frequencies that every edit writes back whole.

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/standard_objects.pb.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace record {
class AttributeSetModel;
}
namespace miravolt_api {
class EnumerationItem;
}

namespace custom_fields {

// The key of the asset priority hierarchy: ObjectType_Hierarchy with the negated code list id
// of the hierarchy value of "SysUserHierarchy1"; none when the set lacks that field.
std::optional<miravolt_api::ObjectKey> priorityHierarchyKey(const record::AttributeSetModel &assetAttributeSet);

// One row of the table: the node's header and its frequency, if any.
struct FrequencyRow {
    miravolt_api::ObjectHeader node;
    std::optional<miravolt_api::StdInspectionFrequency> frequency;
    bool hasChildren = false;
    bool expanded = false;
};

class InspectionFrequencies final : public QObject {
    Q_OBJECT
public:
    using Message = miravolt_api::StdInspectionFrequencyList;
    using Reader = std::function<std::shared_ptr<const Message>()>;
    using Writer = std::function<void(std::shared_ptr<const Message>)>;
    // The loaded headers of the tree of a root once it is loaded; none when it failed.
    using HierarchyLoader =
        std::function<QCoro::Task<std::optional<std::vector<miravolt_api::ObjectHeader>>>(miravolt_api::ObjectKey root)>;
    using AttributeSetLoader = std::function<QCoro::Task<std::optional<record::AttributeSetModel>>()>;

    InspectionFrequencies(Reader read, Writer write, QObject *parent = nullptr);
    ~InspectionFrequencies() override;

    // Set until the priority hierarchy has been loaded.
    bool loading() const { return m_loading; }
    // The hierarchy's key once the attribute set named it.
    const std::optional<miravolt_api::ObjectKey> &hierarchyKey() const { return m_key; }
    // Loads the asset attribute set, then the hierarchy; a missing field or a failed load
    // leaves the state loading.
    QCoro::Task<void> load(AttributeSetLoader attributeSet, HierarchyLoader hierarchy);
    // The loaded nodes of the hierarchy: every one expanded, then the rows.
    void setHierarchy(std::vector<miravolt_api::ObjectHeader> headers);

    const std::vector<FrequencyRow> &rows() const { return m_rows; }
    // The items of the working copy in map order.
    std::vector<miravolt_api::StdInspectionFrequency> items() const;

    // Taps on a row's priority cell: a node with children flips between expanded and collapsed.
    void toggle(std::size_t row);
    // The typed text of a row's "Every".
    void editEvery(std::size_t row, const QString &text);
    // A unit chosen in a row's "UOM" (none: the unknown unit).
    void chooseUnit(std::size_t row, const std::optional<miravolt_api::EnumerationItem> &item);
    // The field told of a change; without a pending change the rows are made again from it.
    void fieldChanged(bool hasPendingChange);

Q_SIGNALS:
    // Loading ended or the rows were made again (expansion, an outside change).
    void rowsChanged();
    // One row's frequency changed by an edit.
    void rowChanged(std::size_t row);
    // The keyboard focus should leave the table.
    void focusDropped();

private:
    void rebuildVisible();
    void rebuildRows();
    void write();
    miravolt_api::StdInspectionFrequency &ensure(std::size_t row);
    void store(const miravolt_api::StdInspectionFrequency &frequency);
    void remove(std::int32_t id);

    Reader m_read;
    Writer m_write;
    bool m_loading = true;
    std::optional<miravolt_api::ObjectKey> m_key;
    // The loaded nodes by their id text; the children's ids of each; the collapsed ids.
    std::vector<miravolt_api::ObjectHeader> m_headers;
    std::set<std::string> m_collapsed;
    std::set<std::string> m_childrenOf;
    std::vector<std::size_t> m_visible;
    std::vector<FrequencyRow> m_rows;
    std::vector<std::pair<std::int32_t, miravolt_api::StdInspectionFrequency>> m_map;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace custom_fields
