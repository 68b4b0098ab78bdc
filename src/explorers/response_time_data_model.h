#pragma once

// The response times of a standard defect, without widgets: its severities (the grid's columns,
// in their order), the response time of each severity at each asset priority, and the asset
// priorities (the grid's rows: the tree of the first code list named "Hierarchy", every node
// expanded at first). Every edit writes the whole severity list back into the record's field
// "DefectSeverities"; nothing is sent until the record is saved.

#include "meta/results/result.h"
#include "record/hierarchy.h"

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
#include <string>
#include <utility>
#include <vector>

namespace explorers {

// One unit of the "UOM" drop-down.
struct ResponseTimeUnit {
    miravolt_api::CalendarDurationUnit unit;
    QString label;
};

// "Days", "Months", "Weeks" (the weekday unit), "Years", "Working Days", in this order.
const std::vector<ResponseTimeUnit> &responseTimeUnits();
// The unit's label among those five; any other unit its enumeration name.
QString getDisplayName(miravolt_api::CalendarDurationUnit unit);
bool isResponseTimeUnit(miravolt_api::CalendarDurationUnit unit);

// What the three cells of one priority and severity show; `data` is null for a pair without
// response time.
// "Respond In": its number when it is 1 or more, else empty.
QString respondInText(const miravolt_api::ResponseTimeData *data);
// "Score": its number when both Respond In and Score are 1 or more, else empty.
QString scoreText(const miravolt_api::ResponseTimeData *data);
// "UOM" is enabled only while Respond In is 1 or more.
bool unitEnabled(const miravolt_api::ResponseTimeData *data);
// The unit the drop-down selects: the stored one while Respond In is 1 or more and the unit is
// one of the five, else none.
std::optional<miravolt_api::CalendarDurationUnit> selectedUnit(const miravolt_api::ResponseTimeData *data);
// The number a digits-only cell text stands for: 0 for the empty text, none for a text that is
// not all digits or beyond the range of the 32-bit field.
std::optional<std::int32_t> cellNumber(const QString &digits);

// A new response time of the pair: only PriorityID and SeverityID set.
miravolt_api::ResponseTimeData newResponseTime(std::int32_t priorityId, std::int32_t severityId);

// One row of the priority column.
struct ResponseTimePriority {
    record::HeaderPtr header;
    // 1 for a top-level node.
    int depth = 1;
    bool leaf = true;
    bool expanded = false;
};

class ResponseTimeDataModel final : public QObject {
    Q_OBJECT
public:
    using Message = miravolt_api::DefectSeverityList;
    // The field's current list; null when the field has no value.
    using Reader = std::function<std::shared_ptr<const Message>()>;
    using Writer = std::function<void(std::shared_ptr<const Message>)>;
    // Where the priorities come from.
    struct Sources {
        // The id of the first code list named "Hierarchy"; an empty success when there is none.
        std::function<QCoro::Task<meta::Result<std::int32_t>>()> hierarchyCodeList;
        // The loaded tree of a code-list hierarchy root; an empty success when there is none.
        std::function<QCoro::Task<meta::Result<record::Hierarchy>>(miravolt_api::ObjectKey root)> loadHierarchy;
    };
    // The running client's: KnowledgeBaseService.GetCodeLists through the current session, and
    // the hierarchy store.
    static Sources defaultSources();

    // Reads the field, then starts looking up the priorities (not awaited).
    ResponseTimeDataModel(Reader read, Writer write, Sources sources, QObject *parent = nullptr);
    ~ResponseTimeDataModel() override;

    // Set only while the code list is looked up.
    bool loading() const { return m_loading; }
    // Why the code list could not be looked up or its tree loaded; null unless that failed.
    const meta::FailurePtr &lookUpFailure() const { return m_lookUpFailure; }
    // The tree the rows come from: none until the code list is known (and for good when it is
    // not); its root alone until the tree has loaded.
    const std::optional<record::Hierarchy> &hierarchy() const { return m_hierarchy; }

    const std::vector<miravolt_api::DefectSeverity> &severities() const { return m_severities; }
    std::vector<std::int32_t> severityIds() const;
    std::string getSeverityNameForId(std::int32_t severityId) const;
    bool isFirstSeverity(std::int32_t severityId) const;
    bool isLastSeverity(std::int32_t severityId) const;

    // The visible priority nodes below the root, in tree order.
    const std::vector<ResponseTimePriority> &priorities() const { return m_priorities; }
    // The id of the priority at that index of `priorities`.
    std::int32_t getPriorityForRow(std::size_t index) const;

    // The stored response time of the pair; null when there is none.
    const miravolt_api::ResponseTimeData *getResponseTimeData(std::int32_t priorityId, std::int32_t severityId) const;
    // Applies `change` to a copy of the pair's response time (a new one when absent), stores
    // it and writes the field.
    void updateResponseTime(std::int32_t priorityId, std::int32_t severityId,
                            const std::function<void(miravolt_api::ResponseTimeData &)> &change);

    // A new severity at the end, with the next id below every id the list holds; its id.
    std::int32_t addSeverity();
    // Removes every severity of that id and its response times.
    void deleteSeverity(std::int32_t severityId);
    // One place left or right, then every Ordr set to its position; the field is written even
    // when nothing moved.
    void moveSeverityLeft(std::int32_t severityId);
    void moveSeverityRight(std::int32_t severityId);
    // Renames the severity; an id not in the list adds a severity of that id and name.
    void updateSeverityName(std::int32_t severityId, const std::string &name);

    bool isExpanded(const miravolt_api::ObjectKey &node) const;
    // An expanded node collapses, a collapsed one expands.
    void toggle(const miravolt_api::ObjectKey &node);

    // The record changed: when the field no longer holds what the grid last read or wrote (a
    // save gave new ids, a refresh reloaded, the edits were discarded), the severities and
    // response times are read from it again. Answers whether they were.
    bool fieldChanged();

Q_SIGNALS:
    // The columns or rows changed: a severity added, removed, moved or read again, the
    // priorities loaded, a node expanded or collapsed, the loading flag.
    void changed();
    // The field was written after an edit that changed no column or row (a cell, a name).
    void fieldWritten();
    // The priorities' code list could not be looked up or its tree loaded: the grid goes on
    // without (those) rows.
    void lookUpFailed(meta::FailurePtr failure);

private:
    using Times = std::vector<std::pair<std::int32_t, miravolt_api::ResponseTimeData>>;

    QCoro::Task<void> loadPriorities();
    void readField();
    void write();
    void renumber();
    void setHierarchy(record::Hierarchy hierarchy);
    void failed(meta::FailurePtr failure);
    Times *timesOf(std::int32_t severityId);
    const Times *timesOf(std::int32_t severityId) const;
    int indexOf(std::int32_t severityId) const;

    Reader m_read;
    Writer m_write;
    Sources m_sources;
    bool m_loading = false;
    meta::FailurePtr m_lookUpFailure;
    std::optional<record::Hierarchy> m_hierarchy;
    std::vector<ResponseTimePriority> m_priorities;
    std::vector<miravolt_api::DefectSeverity> m_severities;
    // Per severity id, the response times by priority id in the order they were first stored.
    std::vector<std::pair<std::int32_t, Times>> m_times;
    std::int32_t m_lastId = 0;
    // The serialised list the field held when last read or written.
    std::string m_known;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace explorers
