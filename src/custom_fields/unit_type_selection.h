#pragma once

// The units of quantities and rates, without a display: the rules of the unit fields, the
// companion display-unit field of a rate, and the state of a unit drop-down, which lists the
// code list "Unit" and writes the form's "UOM" or "Unit" field.

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace meta {
class Record;
}

namespace custom_fields {

// An asset type's "Unit" follows its dimension while "DimValBy" is set and not 0.
bool assetTypeUnitReadOnly(const meta::Record *record);
// A material or contractor resource's standard rate is read-only once the resource is deleted.
bool resourceStandardRateReadOnly(const meta::Record *record);
// A contractor resource without a parent ("CParent" unset or 0) shows no standard rate.
bool contractorStandardRateHidden(const meta::Record *record);
// "StandardRate" gives "StandardRateDisplayUnit", and so on for the overtime, standby and
// double rates; any other field none.
std::string unitOfTimeCompanion(const std::string &rateField);

class UnitTypeSelection final : public QObject {
    Q_OBJECT
public:
    struct Access {
        // The form's unit field's value now; none when unset or when the form has no unit field.
        std::function<std::optional<std::int64_t>()> unit;
        // Writes the unit field; null when the form has none.
        std::function<void(std::int32_t)> writeUnit;
        // The code list "Unit"; none when it could not be read.
        std::function<QCoro::Task<std::optional<miravolt_api::CodeList>>()> loadList;
    };

    UnitTypeSelection(Access access, bool readOnly, QObject *parent = nullptr);
    ~UnitTypeSelection() override;

    QCoro::Task<void> start();
    // The record changed: the selection follows the unit field.
    void recordChanged();
    // Nothing without a unit field, while read-only, or for no item.
    void choose(const std::optional<miravolt_api::CodeListItem> &item);

    const std::optional<miravolt_api::CodeList> &list() const { return m_list; }
    std::vector<miravolt_api::CodeListItem> items() const;
    const std::optional<miravolt_api::CodeListItem> &selected() const { return m_selected; }
    bool readOnly() const { return m_readOnly; }

Q_SIGNALS:
    void changed();

private:
    void select();

    Access m_access;
    bool m_readOnly;
    std::optional<miravolt_api::CodeList> m_list;
    std::optional<miravolt_api::CodeListItem> m_selected;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace custom_fields
