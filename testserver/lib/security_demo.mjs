// The user hierarchy as the security tab and the accounts explorer read it (folders "Active
// User", "Inactive User" and "Group" under the root "/"), served in place of the plain one
// while the setting userHierarchyLayout is "folders"; and the security permissions carried by
// asset type 5 ("Valve"): one entry of the inactive user, one of an active user and one of a
// name the hierarchy lacks.

export const FOLDER_USER_NODES = Object.freeze([
  { Path: "/Active User/", Name: "Active User" },
  { Path: "/Active User/11", Name: "Dana Reyes" },
  { Path: "/Active User/12", Name: "Sam Okafor" },
  { Path: "/Active User/14", Name: "Priya Nair" },
  { Path: "/Active User/15", Name: "Tom Becker" },
  { Path: "/Active User/16", Name: "Office" },
  { Path: "/Inactive User/", Name: "Inactive User" },
  { Path: "/Inactive User/13", Name: "Olga Petrov" },
  { Path: "/Group/", Name: "Group" },
  { Path: "/Group/5", Name: "Field staff" },
  // A group named like the user "Office".
  { Path: "/Group/6", Name: "Office" },
]);

export const SECURED_ASSET_TYPE = 5;

export const SECURITY_PERMISSIONS = Object.freeze({
  Items: [
    { TypeID: SECURED_ASSET_TYPE, isGroup: false, Username: "Olga Petrov", AssetsPermission: "Permission_Edit", ActionsPermission: "Permission_Edit" },
    { TypeID: SECURED_ASSET_TYPE, isGroup: false, Username: "Sam Okafor", AssetsPermission: "Permission_ReadOnly", TypeCode: "VLV" },
    { TypeID: SECURED_ASSET_TYPE, isGroup: false, Username: "Former Contractor", AssetsPermission: "Permission_NoAccess", ActionsPermission: "Permission_NoAccess" },
  ],
});

export function userNodesOf(demo, plain) {
  return demo.settings.userHierarchyLayout === "folders" ? FOLDER_USER_NODES : plain;
}

// GetAssetType over `getAssetType`: the secured type carries its permissions, or the ones last
// saved for it.
export function securityHandlers(getAssetType) {
  return {
    "AssetTypeService/GetAssetType": (id, context) => {
      const entity = getAssetType(id, context);
      if (entity.TypeID !== SECURED_ASSET_TYPE) return entity;
      const saved = context.demo.data.savedRecords?.ObjectType_AssetType?.[entity.TypeID] ?? {};
      const permissions = Object.hasOwn(saved, "securityPermissions") ? saved.securityPermissions : structuredClone(SECURITY_PERMISSIONS);
      return { ...entity, Record: { ...entity.Record, securityPermissions: permissions } };
    },
  };
}
