// Handlers of the map queries of the view service: the demo map view 7 ("Water network")
// with two layers near the demo sites, answered whole, streamed one chunk per layer, or as
// an old-style record set of the list query; map view 8 ("Generated network") over the
// generated assets (--assets N); the map of the list context "Assets"; the map view records
// and the base layer configuration.
import { Code, ConnectError } from "./third_party.mjs";
import { assetIdsMeeting, gridHandlers } from "./grid_handlers.mjs";
import { recordHandlers } from "./record_handlers.mjs";
import { TILE_ACCESS_KEY, TILE_PREFIX } from "./tile_handlers.mjs";
import { MAP_VIEW_NAMES, demoMapViewName } from "./map_view_demo.mjs";

const MAP_VIEW_ID = 7;
const MAP_VIEW_NAME = MAP_VIEW_NAMES[MAP_VIEW_ID];

const style = (colour) => ({ ShapeStyle: { FillColor: colour } });

// The layers: the saved filter each draws, its group (`Order`) and its objects.
const LAYERS = [
  {
    FilterID: 12,
    FilterName: "Pumps in poor condition",
    Order: 1,
    objects: [
      { id: 3, name: "Inlet Pump 1", wkt: "POINT(174.7633 -36.8485)", colour: "#D32F2F" },
      { id: 4, name: "Inlet Pump 2", wkt: "POINT(174.7641 -36.8489)", colour: "#D32F2F" },
    ],
  },
  {
    FilterID: 40,
    FilterName: "Mains and valves",
    Order: 2,
    objects: [
      { id: 5, name: "Outlet Valve A", wkt: "POINT(174.7650 -36.8492)", colour: "#1976D2" },
      { id: 6, name: "Trunk Main 300mm", wkt: "LINESTRING(174.7630 -36.8480,174.7702 -36.8521)", colour: "#1976D2" },
    ],
  },
];

const GENERATED_VIEW_ID = 8;
const GENERATED_VIEW_NAME = MAP_VIEW_NAMES[GENERATED_VIEW_ID];

// The layer settings of the map views: zoom ranges, clustering, default selection and order.
const LAYER_SETTINGS = [
  { FilterID: 12, CanSelectItems: true, MinZoomLevel: 10, MaxZoomLevel: 21, ClusterUntil: 14, SelectedByDefault: true, Order: 1 },
  { FilterID: 40, CanSelectItems: true, MinZoomLevel: 15, MaxZoomLevel: 21, ClusterUntil: 0, SelectedByDefault: false, Order: 2 },
];

// The map view records of GetMapView, as servers before 4.1.9 (xName, xFilters) and after
// (Record) give them.
const MAP_VIEWS = {
  [MAP_VIEW_ID]: {
    name: MAP_VIEW_NAME,
    extent: { lat1: -36.846, lng1: 174.772, lat2: -36.854, lng2: 174.762 },
  },
  [GENERATED_VIEW_ID]: {
    name: GENERATED_VIEW_NAME,
    extent: { lat1: -36.79, lng1: 174.8, lat2: -36.9, lng2: 174.69 },
  },
};

// The setting "mapViewDefaultZoomLevel" replaces the default zoom (null: the view has none).
// What UpdateMapView saved of the record (its change sets' fields) stands over the demo's.
function mapViewEntity(id, demo) {
  // Map views 5 and 12 (moreMapViews) lie where 7 does.
  const view = MAP_VIEWS[id] ?? { ...MAP_VIEWS[MAP_VIEW_ID], name: demoMapViewName(demo, id) };
  const zoom = demo?.settings && "mapViewDefaultZoomLevel" in demo.settings ? demo.settings.mapViewDefaultZoomLevel : 16;
  const saved = structuredClone(demo?.data?.savedRecords?.ObjectType_MapView?.[id] ?? {});
  const record = {
    Name: view.name,
    DefaultExtent: view.extent,
    Filters: { Items: structuredClone(LAYER_SETTINGS) },
    ...(zoom === null ? {} : { DefaultZoomLevel: zoom }),
    ...saved,
  };
  return {
    MapViewID: id,
    xName: record.Name,
    xFilters: structuredClone(record.Filters?.Items ?? []),
    Record: record,
  };
}

function mapView(query, demo) {
  if (demoMapViewName(demo, Number(query.MapViewID ?? 0)) === undefined) {
    throw new ConnectError(`map view '${query.MapViewID ?? query.FilterID ?? query.Context}' not found`, Code.NotFound);
  }
}

// `WithInBounds` as the client sends it: lat1 south, lat2 north, lng1 west, lng2 east.
function withinBounds(query) {
  const b = query.WithInBounds;
  if (!b) return () => true;
  const south = Math.min(b.lat1 ?? 0, b.lat2 ?? 0);
  const north = Math.max(b.lat1 ?? 0, b.lat2 ?? 0);
  const west = Math.min(b.lng1 ?? 0, b.lng2 ?? 0);
  const east = Math.max(b.lng1 ?? 0, b.lng2 ?? 0);
  return (wkt) => {
    const numbers = wkt.match(/-?\d+(\.\d+)?/g)?.map(Number) ?? [];
    for (let i = 0; i + 1 < numbers.length; i += 2) {
      const [lng, lat] = [numbers[i], numbers[i + 1]];
      if (lat >= south && lat <= north && lng >= west && lng <= east) return true;
    }
    return false;
  };
}

// The place of generated asset `index` (0 for the first): a grid of 100 columns from
// (174.70, -36.80); 6 in 10 are points, 3 polygons of 50 vertices and 1 a line of 20.
function generatedWkt(index) {
  const lng = 174.7 + (index % 100) * 0.001;
  const lat = -36.8 - Math.floor(index / 100) * 0.001;
  const kind = index % 10;
  const f = (x) => x.toFixed(6);
  if (kind < 6) return `POINT(${f(lng)} ${f(lat)})`;
  if (kind < 9) {
    const ring = [];
    for (let k = 0; k < 49; k++) {
      const a = (2 * Math.PI * k) / 49;
      ring.push(`${f(lng + 0.0003 * Math.cos(a))} ${f(lat + 0.0003 * Math.sin(a))}`);
    }
    ring.push(ring[0]);
    return `POLYGON((${ring.join(",")}))`;
  }
  const line = [];
  for (let k = 0; k < 20; k++) line.push(`${f(lng + k * 0.00004)} ${f(lat + (k % 2) * 0.00003)}`);
  return `LINESTRING(${line.join(",")})`;
}

// The generated assets' map objects: even indexes in the layer of filter 12, odd in 40.
function generatedObjects(demo) {
  const out = [];
  let index = 0;
  for (const asset of demo.assets.values()) {
    if (asset.AssetID < 1000) continue;
    const layer = LAYERS[index % 2];
    out.push({ id: asset.AssetID, name: asset.Record.AssetDescription, wkt: generatedWkt(index), layer });
    index += 1;
  }
  return out;
}

// The layers the query selects (all when it names none).
function selectedLayers(query) {
  const selected = query.SelectedFilterIDs ?? [];
  return LAYERS.filter((layer) => selected.length === 0 || selected.includes(layer.FilterID));
}

const descriptor = (layer) => ({ Context: "Assets", ResultObjectType: "ObjectType_Asset", FilterID: layer.FilterID });

// The objects of `layer` in the map view of the query.
function layerObjects(layer, query, demo) {
  if (Number(query.MapViewID) === GENERATED_VIEW_ID) return generatedObjects(demo).filter((o) => o.layer === layer);
  return layer.objects;
}

// Whether the server's API version is older than 4.3.5, whose servers number the groups of an
// answer by the position of their descriptor rather than by the layer's Order.
function groupsByPosition(demo) {
  const [a = 0, b = 0, c = 0] = String(demo?.settings?.apiVersion ?? "4.4.3").split(".").map(Number);
  return a * 1e6 + b * 1e3 + c < 4003005;
}

// The map answer of `layers`, at most `budget.left` objects in all (`Limit`, 10000 by default)
// inside `WithInBounds`.
function layerResult(layers, query, budget, demo) {
  const objects = [];
  const inside = withinBounds(query);
  for (const [position, layer] of layers.entries()) {
    for (const o of demo?.settings?.mapObjectsRemoved ? [] : layerObjects(layer, query, demo)) {
      if (budget.left <= 0) break;
      if (!inside(o.wkt)) continue;
      budget.left -= 1;
      objects.push({
        ObjectKey: { objectType: "ObjectType_Asset", int32Value: o.id },
        ObjectName: o.name,
        Wkt: o.wkt,
        Group: demo?.settings?.mapObjectsUnknownGroup && layer.FilterID === 40 ? 9 : groupsByPosition(demo) ? position : layer.Order,
        ...(o.colour ? { Style: style(o.colour) } : {}),
      });
    }
  }
  const limit = query.Limit > 0 ? query.Limit : 10000;
  return {
    MapObjectsRecordSet: {
      Objects: objects,
      ContextDescriptorsForGroups: layers.map(descriptor),
      QueryStatisticsForGroups: Object.fromEntries(layers.map((l) => [String(l.Order), { QueryTime: 3 * l.Order, Limit: limit }])),
      Count: objects.length,
    },
    X_RelatedContexts: layers.map(descriptor),
    FilterName: demoMapViewName(demo, Number(query.MapViewID)) ?? MAP_VIEW_NAME,
  };
}

// The map of the list context "Assets": every asset with a place (the demo assets at their
// map objects' places, the generated ones on their grid) that meets the list's criteria, in
// group 0.
function contextResult(query, demo, context) {
  const inside = withinBounds(query);
  const meeting = assetIdsMeeting(query, context);
  const limit = query.Limit > 0 ? query.Limit : 10000;
  const objects = [];
  const demoObjects = LAYERS.flatMap((layer) => layer.objects);
  for (const o of [...demoObjects, ...generatedObjects(demo)]) {
    if (objects.length >= limit) break;
    if (!inside(o.wkt) || (meeting && !meeting.has(o.id))) continue;
    objects.push({ ObjectKey: { objectType: "ObjectType_Asset", int32Value: o.id }, ObjectName: o.name, Wkt: o.wkt, Group: 0 });
  }
  const assets = { Context: "Assets", ResultObjectType: "ObjectType_Asset" };
  return {
    MapObjectsRecordSet: { Objects: objects, ContextDescriptorsForGroups: [assets], Count: objects.length },
    X_RelatedContexts: [assets],
    FilterName: "Assets",
  };
}

function isAssetsContext(query) {
  return !query.MapViewID && !query.FilterID && query.Context === "Assets";
}

// The map of a saved filter shown as a map (a list's map): the objects of the layer that draws
// that filter, in group 0.
function filterResult(query, demo) {
  const layer = LAYERS.find((l) => l.FilterID === Number(query.FilterID));
  if (!layer) throw new ConnectError(`filter with id '${query.FilterID}' not found`, Code.NotFound);
  const result = layerResult([layer], { ...query, MapViewID: MAP_VIEW_ID }, budgetOf(query), demo);
  for (const object of result.MapObjectsRecordSet.Objects) object.Group = 0;
  result.FilterName = layer.FilterName;
  return result;
}

function isFilterQuery(query) {
  return !query.MapViewID && Number(query.FilterID ?? 0) > 0;
}

const budgetOf = (query) => ({ left: query.Limit > 0 ? query.Limit : 10000 });

// The list query of the map view as servers before the map services answered it: "ID",
// "__TITLE", "GeographyData" (points as coordinates, lines as WKT) and "MapStyle".
function legacyFind(query) {
  const rows = LAYERS.flatMap((layer) => layer.objects).map((o) => {
    const point = /^POINT\(([-\d.]+) ([-\d.]+)\)$/.exec(o.wkt);
    const geography = point ? { longitude: Number(point[1]), latitude: Number(point[2]) } : { wkt: o.wkt };
    return {
      columns: [
        { objectKeyValue: { objectType: "ObjectType_Asset", int32Value: o.id } },
        { stringValue: o.name },
        { geographyDataValue: geography },
        { styleValue: style(o.colour) },
      ],
    };
  });
  return {
    RecordSet: {
      columns: [
        { alias: "ID", caption: "ID", valueType: "ValueType_Int32", identity: true, index: 0, relation: { path: "ID", objectType: "ObjectType_Asset" } },
        { alias: "__TITLE", caption: "Title", valueType: "ValueType_String", index: 1 },
        { alias: "GeographyData", caption: "Location", valueType: "ValueType_GeographyData", index: 2 },
        { alias: "MapStyle", caption: "Style", valueType: "ValueType_Style", index: 3 },
      ],
      rows,
      contextDescriptor: { Context: "Assets", ResultObjectType: "ObjectType_Asset" },
      contextDescriptorsForGroups: [{ Context: "Assets", ResultObjectType: "ObjectType_Asset" }],
      cursor: { more: false },
      count: rows.length,
      totalCount: rows.length,
    },
    FilterName: MAP_VIEW_NAME,
  };
}

export const mapViewHandlers = {
  "ViewService/FindMapObjects": (query, context) => {
    const { demo } = context;
    if (isAssetsContext(query)) return contextResult(query, demo, context);
    if (isFilterQuery(query)) return filterResult(query, demo);
    mapView(query, demo);
    return layerResult(selectedLayers(query), query, budgetOf(query), demo);
  },

  // One chunk per selected layer; with the holdStreams setting each chunk after the first
  // waits for a release.
  "ViewService/FindMapObjectsStream": async function* (query, context) {
    const { hold, demo } = context;
    if (isAssetsContext(query) || isFilterQuery(query)) {
      yield isFilterQuery(query) ? filterResult(query, demo) : contextResult(query, demo, context);
      return;
    }
    mapView(query, demo);
    const budget = budgetOf(query);
    const layers = selectedLayers(query);
    for (let index = 0; index < layers.length; ++index) {
      if (index > 0) await hold();
      yield layerResult([layers[index]], query, budget, demo);
    }
  },

  // Map views 7 and 8 (and 5 and 12 with moreMapViews) with their layers, extent and zoom;
  // other ids as the record demo has them.
  "MapViewService/GetMapView": (request, context) => {
    const id = Number(typeof request === "object" ? (request?.value ?? 0) : request);
    if (demoMapViewName(context?.demo, id) !== undefined) return mapViewEntity(id, context?.demo);
    return recordHandlers["MapViewService/GetMapView"](request, context);
  },

  // One server layer whose tiles need the access key, one named like a built-in layer, and the
  // zoom from which map objects can be selected.
  "SystemService/GetBaseLayerConfigurations": (_query, { address }) => ({
    BaseLayerConfigurations: [
      {
        name: "Harbourside aerial",
        accessKey: TILE_ACCESS_KEY,
        templateUrl: `${address}${TILE_PREFIX}server/{z}/{x}/{y}.png?key={accessKey}`,
        minZoom: 7.4,
        maxZoom: 19.6,
      },
      { name: "Esri", templateUrl: `${address}${TILE_PREFIX}esri/ArcGIS/rest/services/World_Street_Map/MapServer/tile/{z}/{y}/{x}` },
    ],
    MapObjectsSelectableThresholdZoom: 16,
  }),

  "ViewService/Find": (query, context) => {
    if (query.MapViewID !== undefined) {
      mapView(query, context?.demo);
      return legacyFind(query);
    }
    // Every other source as the list handlers answer it.
    return gridHandlers["ViewService/Find"](query, context);
  },
};
