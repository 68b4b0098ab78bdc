// The demo standard defects and standard inspections of the asset types (the pump type 3, the
// valve type 5), and the inspection histories of the assets. A standard defect may name the
// standard action the server creates with it by default (StandardActionID).
export const STANDARD_DEFECTS = Object.freeze([
  { StdDefectID: 31, Description: "Bearing noise", AssetTypeID: 3, StandardActionID: 22, AttributeID: 2 },
  { StdDefectID: 32, Description: "Casing crack", AssetTypeID: 3 },
  { StdDefectID: 33, Description: "Seal weep", AssetTypeID: 5 },
]);

export const STANDARD_INSPECTIONS = Object.freeze([
  { StdInspectionID: 41, Description: "Annual pump inspection", AssetTypeID: 3, AttributeID: 2 },
  { StdInspectionID: 42, Description: "Valve exercise", AssetTypeID: 5 },
]);

