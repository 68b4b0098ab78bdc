#pragma once

// An asset's inspection histories and due dates: the two histories as embedded server lists,
// the due dates as one expandable group per standard inspection with its "Next Inspection"
// date and the inspections made under it.

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QToolButton;
class QVBoxLayout;

namespace lists {
class ObjectListView;
}
namespace meta {
class FieldState;
}
namespace query {
class ContextQuery;
}
namespace widgets {
class ExpansionTile;
}

namespace custom_fields {

class InspectionDueDates;

// Whether the record controller of a form is reloading its record now.
using RefreshingFlag = std::function<bool()>;

// One server list of a context with its parameter keys, between 150 and 400 high. Told by its
// field state while the record controller refreshes, it makes a new query object and with it
// a new list view, which loads again.
class ResizableDataTable final : public QWidget {
    Q_OBJECT
public:
    ResizableDataTable(std::string context, miravolt_api::ObjectKey first, std::optional<miravolt_api::ObjectKey> second,
                       meta::FieldState &fieldState, RefreshingFlag refreshing, bool framed, QWidget *parent = nullptr);
    ~ResizableDataTable() override;

    static constexpr int minimumListHeight = 150;
    static constexpr int maximumListHeight = 400;

    const query::ContextQuery &query() const { return *m_query; }
    lists::ObjectListView *listView() const { return m_list; }
    bool framed() const { return m_framed; }

private:
    void rebuild();

    std::string m_context;
    miravolt_api::ObjectKey m_first;
    std::optional<miravolt_api::ObjectKey> m_second;
    meta::FieldState &m_fieldState;
    RefreshingFlag m_refreshing;
    bool m_framed;
    std::unique_ptr<query::ContextQuery> m_query;
    QPointer<lists::ObjectListView> m_list;
    QVBoxLayout *m_layout;
    int m_listener = -1;
};

// The due dates: one tile per entry of the field, keyed "expansion_tile_<id>".
class InspectionDueDatesView final : public QWidget {
    Q_OBJECT
public:
    InspectionDueDatesView(meta::FieldState &fieldState, RefreshingFlag refreshing, QWidget *parent = nullptr);
    ~InspectionDueDatesView() override;

    InspectionDueDates &dueDates() const { return *m_dueDates; }
    const std::vector<widgets::ExpansionTile *> &tiles() const { return m_tiles; }
    // The "Next Inspection" row of an entry (its label and input); null until its tile opened.
    QWidget *dateRow(std::size_t index) const;
    // The menu button of an entry's label; null when it has no menu.
    QToolButton *menuButton(std::size_t index) const;
    // The entry's menu as the button opens it.
    QMenu *buildMenu(std::size_t index, QWidget *parent);

private:
    void rebuildTiles();
    void rebuildDates();
    QWidget *makeDateRow(std::size_t index, QWidget *parent);

    meta::FieldState &m_fieldState;
    RefreshingFlag m_refreshing;
    InspectionDueDates *m_dueDates;
    QVBoxLayout *m_layout;
    std::vector<widgets::ExpansionTile *> m_tiles;
    // Per entry: the slot the date row stands in, and the row shown.
    std::vector<QPointer<QWidget>> m_dateSlots;
    std::vector<QPointer<QWidget>> m_dateRows;
    std::vector<std::int32_t> m_shownIds;
    int m_listener = -1;
};

// The input of the three attributes: the view its attribute name chooses, or an empty box.
class InspectionHistoryField final : public QWidget {
    Q_OBJECT
public:
    InspectionHistoryField(meta::FieldState &fieldState, RefreshingFlag refreshing, QWidget *parent = nullptr);

    // The list or the due dates; null for an attribute of no view.
    QWidget *view() const { return m_view; }

private:
    QWidget *m_view = nullptr;
};

} // namespace custom_fields
