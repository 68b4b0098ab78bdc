#pragma once

// The rules of the financial tools' inputs, without widgets: the summary fields of a posting
// run with their levels and the stored run parameters that fill them, the check lists of
// value transaction types and batch revaluation options, and the filter each tool puts back
// from the user's preferences.

#include "miravolt_software/api_v4/enumeration.pb.h"
#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/financial_utilities.pb.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace custom_fields {

// One summary field the server offers, with the level the user gave it.
struct SummaryFieldDefinition {
    miravolt_api::SummaryField field;
    std::optional<int> level;

    explicit SummaryFieldDefinition(miravolt_api::SummaryField source);

    int fieldId() const { return field.fieldid(); }
    // The server's own IsHierarchy and IsList are not read: both follow from the names.
    bool isHierarchy() const;
    bool isList() const;
    // "QueryName.FieldName", or "Not set" for the entry that stands for no field.
    QString text() const;
    // The wire field with the level and both flags.
    miravolt_api::SummaryField toApi() const;
};

// A stored "PostValParameters": "d/MM/yyyy; d/MM/yyyy; FieldID; level; …". Both dates are
// none unless both follow the pattern; numbers that are not whole are dropped, and an odd last
// number is ignored.
struct PostValParameters {
    std::optional<QDate> opening;
    std::optional<QDate> closing;
    std::vector<std::pair<int, int>> pairs;

    static PostValParameters parse(const std::string &value);
};

// The four summary field slots of a posting run. Slot numbers run from 1 to 4.
class SummaryFieldSlots final : public QObject {
    Q_OBJECT
public:
    static constexpr int slotCount = 4;
    using Writer = std::function<void(std::shared_ptr<const miravolt_api::SummaryViewFieldsData>)>;

    explicit SummaryFieldSlots(Writer write, QObject *parent = nullptr);
    ~SummaryFieldSlots() override;

    // The server's list, in its order; the slots are emptied.
    void setDefinitions(const miravolt_api::SummaryViewFieldsData &listed);
    const std::vector<SummaryFieldDefinition> &definitions() const { return m_definitions; }

    // Fills the slots from stored (FieldID, level) pairs, then writes the field. A pair whose
    // FieldID is not listed is skipped without using a slot.
    void applyPairs(const std::vector<std::pair<int, int>> &pairs);
    // Shows the pairs the field holds (an undo, a reload) without writing it.
    void showHeld(const std::vector<std::pair<int, int>> &pairs);
    // A choice in a slot (none: no entry); the slots after it are emptied.
    void choose(int slot, std::optional<std::size_t> definition);
    // The user typed a level; it counts only for a slot holding a hierarchy field.
    void editLevel(int slot, const QString &text);

    // The definition a slot holds, by its index in definitions().
    std::optional<std::size_t> slotDefinition(int slot) const { return m_slots.at(std::size_t(slot - 1)); }
    QString levelText(int slot) const { return m_levels.at(std::size_t(slot - 1)); }
    // A slot waits for the one before it; a level only for a hierarchy field.
    bool slotReadOnly(int slot) const;
    bool levelReadOnly(int slot) const;
    static QString hint(int slot);

    // What the field holds: the filled slots in order, without the "Not set" entry.
    miravolt_api::SummaryViewFieldsData value() const;

Q_SIGNALS:
    // The slots or their level texts changed.
    void changed();

private:
    void write();
    void fill(const std::vector<std::pair<int, int>> &pairs);
    void setSlot(std::size_t at, std::optional<std::size_t> definition);

    Writer m_write;
    std::vector<SummaryFieldDefinition> m_definitions;
    std::array<std::optional<std::size_t>, slotCount> m_slots{};
    std::array<QString, slotCount> m_levels{};
};

// The value transaction types a posting run takes: a box per member of the enumeration;
// while "All" is ticked the other boxes show ticked and cannot change.
class ValueTransactionSelection {
public:
    using Writer = std::function<void(std::shared_ptr<const miravolt_api::ValueTransactionTypes>)>;

    explicit ValueTransactionSelection(Writer write) : m_write(std::move(write)) {}

    // The loaded members. The first time they are known, everything is selected and written,
    // unless the field already holds chosen types (a form opened again keeps them).
    void setItems(std::vector<miravolt_api::EnumerationItem> items,
                  const std::shared_ptr<const miravolt_api::ValueTransactionTypes> &held);
    const std::vector<miravolt_api::EnumerationItem> &items() const { return m_items; }

    bool checked(std::size_t item) const;
    bool enabled(std::size_t item) const;
    void toggle(std::size_t item, bool checked);
    bool allSelected() const { return m_all; }

    miravolt_api::ValueTransactionTypes value() const;

private:
    bool selected(int value) const;
    void write() const;

    Writer m_write;
    std::vector<miravolt_api::EnumerationItem> m_items;
    // Member values in the order they were ticked, each once.
    std::vector<int> m_selection;
    bool m_all = false;
    bool m_started = false;
};

// The options of a batch revaluation: which boxes the record's method allows, and the
// options ticked (also those whose box the method disables now).
class BatchRevaluationSelection {
public:
    using Writer = std::function<void(std::shared_ptr<const miravolt_api::BatchRevaluationOptionsValues>)>;

    explicit BatchRevaluationSelection(Writer write) : m_write(std::move(write)) {}

    // The loaded members. The first time they are known, LimitACD and DepreciateBefore are
    // selected and written, unless the field already holds chosen options.
    void setItems(std::vector<miravolt_api::EnumerationItem> items,
                  const std::shared_ptr<const miravolt_api::BatchRevaluationOptionsValues> &held);
    const std::vector<miravolt_api::EnumerationItem> &items() const { return m_items; }

    // The record's "BatchRevaluationMethod" (none: unset).
    void setMethod(std::optional<std::int64_t> method) { m_method = method; }
    static bool enabledFor(std::optional<std::int64_t> method, int option);

    bool checked(std::size_t item) const;
    bool enabled(std::size_t item) const { return enabledFor(m_method, m_items.at(item).value()); }
    void toggle(std::size_t item, bool checked);

    miravolt_api::BatchRevaluationOptionsValues value() const;

private:
    bool selected(int value) const;
    void write() const;

    Writer m_write;
    std::vector<miravolt_api::EnumerationItem> m_items;
    std::vector<int> m_selection;
    std::optional<std::int64_t> m_method;
    bool m_started = false;
};

// The text of a member's box: its display value, else its tag.
QString enumerationItemText(const miravolt_api::EnumerationItem &item);

// The preference under which a financial tool keeps its last filter; none for the batch
// roll-back (and for any other type).
std::optional<std::string> filterPreferenceName(miravolt_api::ObjectType tool);
// The filter a stored preference names: a key of the tool's type whose id is the stored
// whole number, 0 when the value is no whole number.
miravolt_api::ObjectKey storedFilterKey(miravolt_api::ObjectType tool, const std::string &preferenceValue);

} // namespace custom_fields
