// The demo map views: their names, the two that the setting moreMapViews puts at the start
// of the list of map views, and their object headers. The name a saved record gave a map view
// (UpdateMapView) stands over the demo's.
export const MAP_VIEW_NAMES = { 7: "Water network", 8: "Generated network" };

export const MORE_MAP_VIEWS = [
  { MapViewID: 5, FilterName: "Harbour", Context: "MapViews", IsAvailableToMobile: true },
  { MapViewID: 12, FilterName: "Treatment plant", Context: "MapViews", IsAvailableToMobile: false },
];

// The first id the fixture hands out to a new object.
const FIRST_CREATED_ID = 100;

// The name of map view `id` when MapViewService/CreateMapView made it (an id the fixture
// handed out, with the record it saved), else undefined.
function createdMapViewName(demo, id) {
  const last = demo?.data?.nextIds?.ObjectType_MapView;
  if (last === undefined || id < FIRST_CREATED_ID || id > last) return undefined;
  return demo?.data?.savedRecords?.ObjectType_MapView?.[id]?.Name;
}

function createdMapViews(demo) {
  const last = demo?.data?.nextIds?.ObjectType_MapView ?? FIRST_CREATED_ID - 1;
  const views = [];
  for (let id = FIRST_CREATED_ID; id <= last; ++id) {
    const name = createdMapViewName(demo, id);
    if (name !== undefined) views.push({ MapViewID: id, FilterName: name, Context: "MapViews", IsAvailableToMobile: false });
  }
  return views;
}

// The demo name of map view `id`, or undefined for a map view the demo does not have.
export function demoMapViewName(demo, id) {
  if (MAP_VIEW_NAMES[id] !== undefined) return MAP_VIEW_NAMES[id];
  const created = createdMapViewName(demo, id);
  if (created !== undefined) return created;
  if (!demo?.settings?.moreMapViews) return undefined;
  return MORE_MAP_VIEWS.find((v) => v.MapViewID === id)?.FilterName;
}

// The list of map views of ListFilters: `views` after the two more when the setting asks,
// then the map views made since the start.
export function mapViewList(demo, views) {
  const listed = demo?.settings?.moreMapViews ? [...structuredClone(MORE_MAP_VIEWS), ...views] : views;
  return [...listed, ...createdMapViews(demo)];
}

export function mapViewHeader(demo, id) {
  const name = demo?.data?.savedRecords?.ObjectType_MapView?.[id]?.Name ?? demoMapViewName(demo, id);
  if (name === undefined) return undefined;
  return { ObjectName: name, ObjectKey: { objectType: "ObjectType_MapView", int32Value: id } };
}
