#pragma once

// Messages that carry secrets at some depth, for the tests of the text form and of the
// masking of logged results: job states holding a work-order preview's access token and a
// report's two tokens, and the map configurations holding access keys.

#include "miravolt_software/api_v4/jobs.pb.h"
#include "miravolt_software/api_v4/report.pb.h"
#include "miravolt_software/api_v4/system.pb.h"
#include "miravolt_software/api_v4/work_orders.pb.h"

namespace testing_support {

// AccessToken "tok-1", ReportID "r-1", WorkSpaceID "w-1".
inline miravolt_api::PreviewWorkOrderEmbededResult previewResult()
{
    miravolt_api::PreviewWorkOrderEmbededResult result;
    result.set_accesstoken("tok-1");
    result.set_reportid("r-1");
    result.set_workspaceid("w-1");
    return result;
}

// Two job states: one created from a work-order preview holding previewResult(), one from a
// report load whose report "Pumps" holds the tokens "tok-2" and "tok-3".
inline miravolt_api::GetJobStateResponse jobStatesWithTokens()
{
    miravolt_api::GetJobStateResponse response;
    *response.add_states()->mutable_creation_details()->mutable_preview_work_order()
         ->mutable_previewworkorderembededresult() = previewResult();
    miravolt_api::ReportDataResult *report = response.add_states()
                                                 ->mutable_creation_details()
                                                 ->mutable_load_report_command()
                                                 ->mutable_reportdataresultdata();
    report->set_reportname("Pumps");
    report->set_pbiembededtoken("tok-2");
    report->set_powerbiaccesstoken("tok-3");
    return response;
}

// Two base layers "Streets" and "Aerial" with the keys "key-1" and "key-2".
inline miravolt_api::GetBaseLayerConfigurationsResult baseLayersWithKeys()
{
    miravolt_api::GetBaseLayerConfigurationsResult result;
    for (const auto &[name, key] : {std::pair{"Streets", "key-1"}, std::pair{"Aerial", "key-2"}}) {
        miravolt_api::BaseLayerConfiguration *layer = result.add_baselayerconfigurations();
        layer->set_name(name);
        layer->set_accesskey(key);
        layer->set_templateurl(std::string("https://tiles.example.org/") + name + "/{z}/{x}/{y}");
    }
    return result;
}

inline miravolt_api::GetAzureSearchForAddressApiEndPointResult azureSearchWithKey()
{
    miravolt_api::GetAzureSearchForAddressApiEndPointResult result;
    result.set_templateurl("https://atlas.example.org/search");
    result.set_accesskey("key-3");
    return result;
}

inline miravolt_api::GooglePlacesSearchConfiguration placesSearchWithKey()
{
    miravolt_api::GooglePlacesSearchConfiguration result;
    result.set_proxy_address("https://places.example.org/proxy");
    result.set_access_key("key-4");
    return result;
}

} // namespace testing_support
