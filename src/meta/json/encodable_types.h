#pragma once

namespace meta {

// Files the object-value factories of the message types that record values hold, so that
// such values read back from their JSON: MapViewFilterList, ActionTaskList,
// ActionScheduleList, ActionCategoryList, SubContractorList, DefectSeverityList,
// AttributeSet, FormConfig, LogbookReadingsRecordSet, ReportDataResult,
// GetReportsByObjectTypeResult and StdInspectionFrequencyList, in this order. Run once at
// start-up, after the metadata registry is loaded.
void registerEncodableTypes();

// Builds the descriptors of those message types (and of the files they come from), which the
// factories' first use builds otherwise. Safe on any thread, any number of times: the
// start-up runs it on a worker thread ahead of registerEncodableTypes.
void prepareEncodableTypes();

} // namespace meta
