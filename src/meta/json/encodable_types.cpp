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
    return ObjectValue::of<M>(std::shared_ptr<const M>(std::move(message)));
}

} // namespace

void registerEncodableTypes()
{
    using namespace miravolt_api;
    registerObjectValueFactory(objectValueOf<MapViewFilterList>);
    registerObjectValueFactory(objectValueOf<ActionTaskList>);
    registerObjectValueFactory(objectValueOf<ActionScheduleList>);
    registerObjectValueFactory(objectValueOf<ActionCategoryList>);
    registerObjectValueFactory(objectValueOf<SubContractorList>);
    registerObjectValueFactory(objectValueOf<DefectSeverityList>);
    registerObjectValueFactory(objectValueOf<AttributeSet>);
    registerObjectValueFactory(objectValueOf<FormConfig>);
    registerObjectValueFactory(objectValueOf<LogbookReadingsRecordSet>);
    registerObjectValueFactory(objectValueOf<ReportDataResult>);
    registerObjectValueFactory(objectValueOf<GetReportsByObjectTypeResult>);
    registerObjectValueFactory(objectValueOf<StdInspectionFrequencyList>);
}

} // namespace meta
