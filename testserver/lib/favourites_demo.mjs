// The favourites each demo user starts with, by username: an asset, a saved view of
// requests (by its filter id, as a favourite of a saved view is kept), a saved filter of locations (which the client does not keep as a favourite) and a
// map view.
export const START_FAVOURITES = Object.freeze({
  "demo@harbourside.test": [
    {
      Link: { ObjectKey: { objectType: "ObjectType_Asset", int32Value: 3 }, LinkDescription: "Inlet Pump 1" },
      LastUsed: "2024-03-04T09:30:00Z",
      Order: 1,
    },
    {
      Link: {
        ObjectKey: { objectType: "ObjectType_Filter", int32Value: 22 },
        LinkDescription: "Open Requests",
        Parameters: "Request",
      },
      Order: 2,
    },
    {
      Link: {
        ObjectKey: { objectType: "ObjectType_Filter", stringValue: "/Filters/Sites" },
        LinkDescription: "Sites",
        Parameters: "Location",
      },
      Order: 3,
    },
    {
      Link: { ObjectKey: { objectType: "ObjectType_MapView", int32Value: 7 }, LinkDescription: "Harbour map" },
      Order: 4,
    },
  ],
});
