// The demo organisation's user accounts and groups (AccountService/GetUser, GetGroup): user 1
// "Dana Reyes" has a services account (its display name, organisation and role), both asset
// permissions at Edit and her report, facility and group lists; user 2 "Sam Okafor" has no
// services account and is locked "Read Only"; group 1 "Field staff" has its permissions and lists.

const item = (ID, Name, value) => ({ Name, ID, ...(value ? { Value: true } : {}) });

const REPORTS = [item(1, "Asset summary", true), item(2, "Work orders", false)];
const FACILITIES = [item(1, "Depot", true)];

export const ACCOUNT_USERS = Object.freeze([
  {
    UserObjectKey: { objectType: "ObjectType_User", int32Value: 1 },
    AccountID: "1",
    DisplayName: "Dana Reyes",
    Organisation: "Harbourside Utilities",
    Role: "Asset planner",
    Record: {
      Username: "demo@harbourside.test",
      FullName: "Dana Reyes",
      Email: "dana.reyes@harbourside.test",
      AssetsPermission: "Permission_Edit",
      AssetValuationPermission: "Permission_Edit",
      MiravoltUser: true,
      MapUserType: "MapUserType_Full",
      ReportsPermission: { ReportData: REPORTS },
      FacilityPermissions: { FacilityData: FACILITIES },
      GroupMembership: { GroupMembershipData: [item(1, "Field staff", true)] },
    },
  },
  {
    UserObjectKey: { objectType: "ObjectType_User", int32Value: 2 },
    AccountID: "2",
    Record: {
      Username: "contractor@harbourside.test",
      FullName: "Sam Okafor",
      AssetsPermission: "Permission_ReadOnly",
      AssetValuationPermission: "Permission_NoAccess",
      ReportsPermission: { ReportData: [item(1, "Asset summary", false), item(2, "Work orders", true)] },
      GroupMembership: { GroupMembershipData: [item(1, "Field staff", false)] },
    },
    lock: { Status: ["Read Only"] },
  },
]);

export const ACCOUNT_GROUPS = Object.freeze([
  {
    GroupObjectKey: { objectType: "ObjectType_Group", int32Value: 1 },
    Record: {
      GroupName: "Field staff",
      AssetsPermission: "Permission_Edit",
      AssetValuationPermission: "Permission_ReadOnly",
      ReportsPermission: { ReportData: REPORTS },
      FacilityPermissions: { FacilityData: FACILITIES },
    },
  },
]);

// The levels of EnumerationType_Permission (KnowledgeBaseService/DescribeEnumeration).
export const PERMISSION_LEVELS = Object.freeze([
  { value: 0, tag: "Permission_NotSet", displayValue: "NotSet" },
  { value: -1, tag: "Permission_NoAccess", displayValue: "NoAccess" },
  { value: 1, tag: "Permission_ReadOnly", displayValue: "ReadOnly" },
  { value: 11, tag: "Permission_Edit", displayValue: "Edit" },
]);
