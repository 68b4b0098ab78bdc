/*
 * Looks up the list context name of an object type in a fixed table and answers nothing for a type
 * that is not in it.
 */
#include "lists/select_context.h"

#include <unordered_map>

namespace lists {

std::optional<std::string> selectContextForObjectType(miravolt_api::ObjectType type)
{
    using namespace miravolt_api;
    // Built once on the first call and only read afterwards. The strings are lookup names, not
    // captions, so their spelling matters, including singular forms such as "Inspection" beside
    // "Asset Inspections". Types may share a name: ObjectType_BatchValuation and
    // ObjectType_BatchIndexation both give "BatchValuation1", so a name does not always lead back
    // to one type.
    static const std::unordered_map<int, std::string> contexts = {
        {ObjectType_Asset, "Assets"},
        {ObjectType_Action, "Actions"},
        {ObjectType_Defect, "Defects"},
        {ObjectType_AssetInspection, "Asset Inspections"},
        {ObjectType_Request, "Requests"},
        {ObjectType_AssetType, "Types"},
        {ObjectType_MapView, "MapViews"},
        {ObjectType_StandardAction, "Standard Actions"},
        {ObjectType_StandardInspection, "Standard Inspections"},
        {ObjectType_StandardDefect, "Standard Defects"},
        {ObjectType_ConditionHistory, "AssetConditionHistoriesForAsset"},
        {ObjectType_Inspection, "Inspection"},
        {ObjectType_Contractor, "Contractors"},
        {ObjectType_FleetForecast, "FleetForecast"},
        {ObjectType_ValuationTransaction, "ValuationTransactions"},
        {ObjectType_LogBook, "Log Book"},
        {ObjectType_CyclicAction, "Cyclic Actions"},
        {ObjectType_Resource, "Resource"},
        {ObjectType_ResourceL, "Labour"},
        {ObjectType_ResourceE, "Equipment"},
        {ObjectType_ResourceM, "Material"},
        {ObjectType_ResourceC, "Contractor"},
        {ObjectType_ExpiryDateCalculator, "Batch Expiry"},
        {ObjectType_ReplacementCostModification, "Replacement Cost Increase"},
        {ObjectType_BatchValuation, "BatchValuation1"},
        {ObjectType_BatchIndexation, "BatchValuation1"},
        {ObjectType_BatchDepreciation, "BatchDepreciation1"},
        {ObjectType_PostTransactions, "PostTrans"},
    };
    // Uses find because operator[] is not available on a const map and would add an empty name for
    // an unknown type.
    const auto it = contexts.find(type);
    if (it == contexts.end())
        return std::nullopt;
    return it->second;
}

} // namespace lists
