// The export of a list's rows to a workbook: the filter's assets, or the selected ones, in
// pages of two rows, one FindResult each, the columns only in the first. The columns hold
// one of every kind of value the workbook converts, and the key, title and geography columns
// no list shows.

const columns = [
  { alias: "ID", caption: "ID", valueType: "ValueType_Int32", index: 0 },
  { alias: "__TITLE", caption: "Title", valueType: "ValueType_String", index: 1 },
  { alias: "GeographyData", caption: "Geography", valueType: "ValueType_GeographyData", index: 2 },
  { alias: "BusinessID", caption: "Asset ID", valueType: "ValueType_String", index: 3 },
  { alias: "AssetDescription", caption: "Description", valueType: "ValueType_String", index: 4 },
  { alias: "Condition", caption: "Condition", valueType: "ValueType_Code", index: 5 },
  { alias: "Status", caption: "Status", valueType: "ValueType_Enumeration", index: 6 },
  { alias: "AddingDate", caption: "Added", valueType: "ValueType_DateTime", index: 7 },
  { alias: "Parent", caption: "Parent", valueType: "ValueType_ObjectKey", index: 8 },
  { alias: "Rating", caption: "Rating", valueType: "ValueType_Number", index: 9 },
];

function row(asset) {
  const condition = asset.Record?.Condition;
  return {
    columns: [
      { int32Value: asset.AssetID },
      { stringValue: asset.Record?.AssetDescription ?? "" },
      { geographyDataValue: {} },
      { stringValue: asset.Record?.BusinessID ?? "" },
      { stringValue: `${asset.Record?.AssetDescription ?? ""}\n${asset.Status ?? ""}` },
      condition ? { int32Value: condition } : { unknownValue: true },
      { int32Value: asset.Status === "Existing" ? 1 : 2 },
      // The first asset was added at a time nobody recorded.
      asset.AssetID === 1 ? { unknownValue: true } : { dateTimeValue: asset.AddingDate },
      asset.ParentID > 0
        ? { objectKeyValue: { objectType: "ObjectType_Asset", int32Value: asset.ParentID } }
        : { unknownValue: true },
      { numberValue: asset.AssetID + 0.5 },
    ],
  };
}

export const exportHandlers = {
  "ExportToExcel/GetDataForExportToExcel": async function* (request, { demo }) {
    const selected = (request.SelectedIds ?? []).map(Number);
    const assets = [...demo.assets.values()]
      .filter((a) => selected.length === 0 || selected.includes(a.AssetID))
      .sort((a, b) => a.AssetID - b.AssetID);
    for (let at = 0; at < assets.length || at === 0; at += 2) {
      yield { RecordSet: { ...(at === 0 ? { columns } : {}), rows: assets.slice(at, at + 2).map(row) } };
    }
  },
};
