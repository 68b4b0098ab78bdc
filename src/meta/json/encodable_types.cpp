/*
 * Gives a fixed list of protobuf message types a way back from JSON into read-only object values.
 * The list is written once as a template pack, and both public functions fold over it: one files a
 * factory for each type in the registry of value_json.cpp, the other touches each type's
 * descriptor.
 */
#include "meta/json/encodable_types.h"

#include "meta/json/message_json.h"
#include "meta/json/value_json.h"
#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/contractor.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/logbook.pb.h"
#include "miravolt_software/api_v4/map_view.pb.h"
#include "miravolt_software/api_v4/report.pb.h"
#include "miravolt_software/api_v4/standard_objects.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

namespace meta {

namespace {

// An empty message of type M merged with the given JSON, as a read-only object value.
template <typename M>
std::shared_ptr<const ObjectValue> objectValueOf(const nlohmann::ordered_json &json)
{
    auto message = std::make_shared<M>();
    mergeMessageFromJson(json, *message);
    // The one writable pointer is moved into a pointer to const, so no writable handle to the
    // filled message outlives the call.
    return ObjectValue::of<M>(std::shared_ptr<const M>(std::move(message)));
}

// The message types of registerEncodableTypes, in its order.
template <typename... M>
struct EncodableMessages {
    // The comma fold runs left to right, so the factories are filed in list order.
    static void registerFactories() { (registerObjectValueFactory(objectValueOf<M>), ...); }
    // The call itself builds the descriptor; its result is not needed.
    static void buildDescriptors() { (static_cast<void>(M::descriptor()), ...); }
};

using EncodableTypes =
    EncodableMessages<miravolt_api::MapViewFilterList, miravolt_api::ActionTaskList, miravolt_api::ActionScheduleList,
                      miravolt_api::ActionCategoryList, miravolt_api::SubContractorList, miravolt_api::DefectSeverityList,
                      miravolt_api::AttributeSet, miravolt_api::FormConfig, miravolt_api::LogbookReadingsRecordSet,
                      miravolt_api::ReportDataResult, miravolt_api::GetReportsByObjectTypeResult,
                      miravolt_api::StdInspectionFrequencyList>;

} // namespace

void registerEncodableTypes()
{
    EncodableTypes::registerFactories();
}

void prepareEncodableTypes()
{
    EncodableTypes::buildDescriptors();
}

} // namespace meta
