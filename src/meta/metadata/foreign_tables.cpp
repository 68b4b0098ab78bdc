/*
 * Looks up the object type for a table name in a fixed list, compiled in as constants. The list is
 * needed because the names cannot be derived from each other: "tblTypes" gives AssetType and
 * "tblObs" gives OrganisationUnit.
 */
#include "meta/metadata/foreign_tables.h"

#include <array>
#include <utility>

namespace meta {

std::optional<miravolt_api::ObjectType> objectTypeOfForeignTable(std::string_view table)
{
    using namespace miravolt_api;
    // The size must grow with the list: one row too many does not compile, while one too few
    // leaves an empty name at the end, which an empty table name would then match.
    static constexpr std::array<std::pair<std::string_view, ObjectType>, 29> tables{{
        {"tblAttribute", ObjectType_AttributeSet},
        {"tblAsset", ObjectType_Asset},
        {"tblRequest", ObjectType_Request},
        {"tblAssetInspection", ObjectType_AssetInspection},
        {"tblTypes", ObjectType_AssetType},
        {"tblCategory", ObjectType_ActionCategory},
        {"tblContractor", ObjectType_Contractor},
        {"tblDefect", ObjectType_Defect},
        {"tblFunction", ObjectType_Function},
        {"tblLocation", ObjectType_Location},
        {"tblObs", ObjectType_OrganisationUnit},
        {"tblAction", ObjectType_Action},
        {"tblStdAction", ObjectType_StandardAction},
        {"tblStdDefect", ObjectType_StandardDefect},
        {"tblStdInspection", ObjectType_StandardInspection},
        {"tblHierarchy", ObjectType_Hierarchy},
        {"documentContainer", ObjectType_DocumentContainer},
        {"tblSystem", ObjectType_Settings},
        {"tblCodeField", ObjectType_CodeField},
        {"tblCurve", ObjectType_DeteriorationCurve},
        {"tblFilter", ObjectType_ExpiryDateCalculator},
        {"tblRepCost", ObjectType_ReplacementCostModification},
        {"tblBatchIndexation", ObjectType_BatchIndexation},
        {"tblBatchDepreciation", ObjectType_BatchDepreciation},
        {"tblBatchValuation", ObjectType_BatchValuation},
        {"tblCalendars", ObjectType_Calendar},
        {"tblBatchRollBack", ObjectType_BatchRollBack},
        {"tblPostTransactions", ObjectType_PostTransactions},
        {"tblMergeText", ObjectType_EmailMergeEditor},
    }};
    // The comparison is exact, including case and prefix: "tblAsset" is found, "tblasset" and
    // "Asset" are not. Names are unique, so the order of rows does not matter.
    for (const auto &[name, type] : tables)
        if (name == table)
            return type;
    return std::nullopt;
}

} // namespace meta
