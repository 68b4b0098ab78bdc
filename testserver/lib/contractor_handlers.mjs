// The list context "Contractors" of ViewService/Find: every demo contractor, or those the
// criteria let through. The criteria understood are the contractor list's own: EqualTo (with
// Not) on "tblContractor.contractID" and "tblContractor.ParentID", the unknown value matching
// a contractor without parent, combined by And or Or groups at any depth.

function fieldValue(c, name) {
  switch (name) {
    case "tblContractor.contractID":
      return c.ContractorID;
    case "tblContractor.ParentID":
      return c.ParentID ?? 0;
    default:
      return undefined;
  }
}

function criterionHolds(c, criterion) {
  const actual = fieldValue(c, criterion.FieldName);
  const value = criterion.Value ?? {};
  let holds;
  if (value.unknownValue) holds = actual === 0 || actual === undefined;
  else holds = actual === (value.int32Value ?? 0);
  return criterion.Not ? !holds : holds;
}

function itemHolds(c, item) {
  if (item.Group) return criteriaHold(c, item.Group);
  const fields = item.Fields?.Items ?? item.FieldList?.Items ?? [];
  // The conditions of one list combine as the group around them does.
  return { fields };
}

function criteriaHold(c, criteria) {
  const and = criteria.And ?? false;
  const results = [];
  for (const item of criteria.Items ?? []) {
    const held = itemHolds(c, item);
    if (typeof held === "boolean") results.push(held);
    else for (const criterion of held.fields) results.push(criterionHolds(c, criterion));
  }
  if (results.length === 0) return true;
  return and ? results.every(Boolean) : results.some(Boolean);
}

// The fields saved to contractor `id` by ContractorService/UpdateContractor (none before).
export function savedContractor(demo, id) {
  return demo.data.savedRecords?.ObjectType_Contractor?.[id] ?? {};
}

// The rows of "Contractors": [id, name, "", ContractorName cell], a saved name in place of the
// demo's.
export function contractorRows(demo, query) {
  const criteria = query.Criteria;
  return demo.data.contractors
    .filter((c) => !criteria || criteriaHold(c, criteria))
    .sort((a, b) => a.ContractorID - b.ContractorID)
    .map((c) => {
      const name = savedContractor(demo, c.ContractorID).ContractorName ?? c.Name;
      return [c.ContractorID, name, "", { stringValue: name }];
    });
}

export const CONTRACTOR_COLUMNS = [{ alias: "ContractorName", caption: "Contractor Name", valueType: "ValueType_String" }];
