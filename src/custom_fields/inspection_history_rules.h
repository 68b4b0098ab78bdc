#pragma once

// The rules of an asset's inspection histories and due dates, without widgets: which view an
// attribute gets, the queries of the embedded lists, and the due dates' working copy with its
// "Clear" and "Undo".

#include "miravolt_software/api_v4/asset_inspection.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace form {
class LocalDateTime;
}
namespace query {
class ContextQuery;
}

namespace custom_fields {

enum class InspectionHistoryView { ConditionHistories, DefectInspections, DueDates, None };

struct InspectionHistoryChoice {
    InspectionHistoryView view = InspectionHistoryView::None;
    // The list context of the two histories; empty otherwise.
    std::string context;
};

// The view of the attribute named `attributeName`.
InspectionHistoryChoice inspectionHistoryChoice(const std::string &attributeName);

inline constexpr const char *relatedAssetInspectionsContext = "AssetInspectionsRelatedToStdInspectionOfAsset";

// The query of an embedded list: the context with its parameter keys, the context name as
// its value key.
query::ContextQuery inspectionListQuery(const std::string &context, const miravolt_api::ObjectKey &first,
                                        const std::optional<miravolt_api::ObjectKey> &second);

// The key of the standard inspection of a due date.
miravolt_api::ObjectKey standardInspectionKey(const miravolt_api::InspectionDueDateDetails &entry);

enum class DueDateMenuEntry { Clear, Undo };

// The due dates of one asset: the working list the user edits and the baseline list "Undo"
// restores from, both deep copies of the field's value. Every edit hands the whole working
// list to the writer as one message.
class InspectionDueDates final : public QObject {
    Q_OBJECT
public:
    using Message = miravolt_api::AssetInspectionsDueDates;
    using Writer = std::function<void(std::shared_ptr<const Message>)>;

    InspectionDueDates(std::shared_ptr<const Message> value, Writer write, QObject *parent = nullptr);

    const std::vector<miravolt_api::InspectionDueDateDetails> &entries() const { return m_working; }
    const std::vector<miravolt_api::InspectionDueDateDetails> &baseline() const { return m_baseline; }

    // "Clear" while the entry holds a date, "Undo" while it differs from the baseline's.
    std::vector<DueDateMenuEntry> menu(std::size_t index) const;
    // A date picked in the entry's input; a pick without a value changes nothing.
    void pick(std::size_t index, const form::LocalDateTime &value);
    void clear(std::size_t index);
    void undo(std::size_t index);
    void run(std::size_t index, DueDateMenuEntry entry);

    // The record controller's refreshing flag as it is now: when a refresh has just ended,
    // both lists are filled again from `value()`.
    void refreshingSeen(bool refreshing, const std::function<std::shared_ptr<const Message>()> &value);

Q_SIGNALS:
    // The lists changed (an edit or a refill).
    void changed();

private:
    void fill(const std::shared_ptr<const Message> &value);
    void write();

    Writer m_write;
    std::vector<miravolt_api::InspectionDueDateDetails> m_working;
    std::vector<miravolt_api::InspectionDueDateDetails> m_baseline;
    bool m_lastRefreshing = false;
};

} // namespace custom_fields
