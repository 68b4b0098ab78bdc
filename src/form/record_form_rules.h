#pragma once

// The rules that narrow a record's form items to what its record form shows: groups left out
// by server version, permission and record content, groups and fields left out by the
// record's form configuration, the field filter of a preview, and the fields hidden by
// record content. Widget-free; the form's state runs them at every refresh.

#include "meta/records/record.h"
#include "record/form_items.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/standard_objects.pb.h"
#include "miravolt_software/api_v4/system.pb.h"

#include <QCoroTask>

#include <QList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace form {

// What the rules read of the signed-in session. `current()` reads the session store in force.
struct FormSessionFacts {
    // The connected server is of the version or newer (false without a session).
    std::function<bool(std::string_view version)> atLeast;
    bool userIsContractor = false;
    int userContractorId = 0;
    // None without an API session.
    std::optional<miravolt_api::Permission> assetValuationPermission;
    std::shared_ptr<const miravolt_api::AvailableFeatures> features;

    bool serverAtLeast(std::string_view version) const { return atLeast && atLeast(version); }
    bool serverOlderThan(std::string_view version) const { return !serverAtLeast(version); }

    static FormSessionFacts current();
};

// The fixed inputs of one record form.
struct RecordFormInputs {
    std::optional<std::string> tabID;
    bool isPreviewDialog = false;
    bool isFromCompletionForm = false;
    // The configuration a preview shows.
    std::optional<miravolt_api::FormConfig> formConfig;
    // A field filter: the "caption" of each map names a field to show.
    std::optional<QList<QVariantMap>> filteredFormFieldsMap;
};

// The object types whose forms take a form configuration.
bool isFormConfiguredObjectType(miravolt_api::ObjectType type);

// The rules over one record and its form items (which may be absent: every rule then does
// nothing). The items are changed in place.
class RecordFormRules {
public:
    RecordFormRules(const RecordFormInputs &inputs, const FormSessionFacts &facts, const meta::Record &record,
                    record::FormItemCollection *items, bool valuationAssetOfAction = false);

    miravolt_api::ObjectType objectType() const;

    bool isActionRecord() const;
    bool isActionAssignedToContractor() const;
    bool canViewCosts() const;
    bool canUserEditAction() const;
    bool isValuationAsset() const;
    bool canViewAssetTransactions() const;
    bool showRetirementDetails() const;
    bool showScheduleConfiguration() const;
    std::int32_t attributeSetIDValue() const;
    bool isAttributeSetSectionVisible() const;
    bool flowsAvailable() const;
    bool shouldHideEstimatingDetails() const;
    bool trimDocumentsAvailable() const;

    // The configuration in force: the preview's, else the record's "FormConfiguration".
    std::optional<miravolt_api::FormConfig> formConfiguration() const;
    bool shouldNotIncludeGroup(const std::string &name) const;
    bool shouldNotIncludeField(const std::string &caption) const;

    void excludeGroupBasedOnApiVersion();
    void excludeGroupBasedOnFormConfiguration();
    void excludeFieldBasedOnFormConfiguration();
    void applyFilteredFieldMaps();
    void reapplyConditionalFieldHiding();

    // Every rule in the refresh's order.
    void applyAll();

private:
    const RecordFormInputs &m_inputs;
    const FormSessionFacts &m_facts;
    const meta::Record &m_record;
    record::FormItemCollection *m_items;
    bool m_valuationAssetOfAction;
};

// Whether the asset's header flags it as a valuation asset: false unless the record is an
// action and the server is 4.3.4 or newer; a missing header or a failure is printed and
// answers false.
using AssetHeaderFetch = std::function<QCoro::Task<std::optional<miravolt_api::ObjectHeader>>(std::int32_t assetId)>;
QCoro::Task<bool> getIsValuationAssetForAction(miravolt_api::ObjectType recordType, const FormSessionFacts &facts,
                                              std::int32_t assetId, AssetHeaderFetch fetch);

// The record's current value of a field as an ObjectKey; none when it holds no key.
std::optional<miravolt_api::ObjectKey> recordObjectKey(const meta::Record &record, const std::string &name);

// "SysCondition2" → "System Condition 2", "pipeDiameter" → "pipe Diameter"; blank → "".
std::string formatUserFieldLabel(const std::string &text);

} // namespace form
