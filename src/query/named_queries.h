#pragma once

// The queries behind particular look-ups of record forms and commands: the standard actions,
// defects and inspections that fit an asset, the contractors of an action category, the
// master actions. The server evaluates the contexts; these only choose context, parameter
// key and criteria. The asynchronous ones read the object's header through the query
// dependencies and give none when it is missing or lacks the type or parent they need.

#include "query/context_query.h"

#include <cstdint>
#include <optional>

namespace query {

struct StandardActionOptions {
    bool isMasterAction = false;
};

QCoro::Task<std::optional<ContextQuery>> contextQueryForStandardActionGivenAsset(miravolt_api::ObjectKey asset,
                                                                                 StandardActionOptions options = {});
QCoro::Task<std::optional<ContextQuery>> contextQueryForSucceedingStandardActionGivenAction(miravolt_api::ObjectKey action);
QCoro::Task<std::optional<ContextQuery>> contextQueryForStandardActionGivenDefect(miravolt_api::ObjectKey defect);
QCoro::Task<std::optional<ContextQuery>> contextQueryForStandardAssetInspectionGivenAsset(miravolt_api::ObjectKey asset);
QCoro::Task<std::optional<ContextQuery>> contextQueryForStandardDefectGivenAsset(miravolt_api::ObjectKey asset);
QCoro::Task<std::optional<ContextQuery>>
contextQueryForStandardDefectGivenAssetInspection(miravolt_api::ObjectKey assetInspection);

// The contractors that may take an action of the category; with `subcontractor`, the
// subcontractors of `contractorId`.
ContextQuery contextQueryForContractorsGivenActionCategory(std::int32_t categoryId, bool subcontractor,
                                                           std::optional<std::int32_t> contractorId = std::nullopt);
ContextQuery contextQueryForRequestStandardAction();
ContextQuery contextQueryForStandardActionRelatedToTypeID(std::int32_t typeId);
ContextQuery masterActionContextQuery();
ContextQuery stdMasterActionContextQuery();

} // namespace query
