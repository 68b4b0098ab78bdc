// Handlers of the map queries of the view service: the demo map view 7 ("Water network")
// with two layers near the demo sites, answered whole, streamed one chunk per layer, or as
// an old-style record set of the list query.
import { Code, ConnectError } from "./third_party.mjs";
import { gridHandlers } from "./grid_handlers.mjs";

const MAP_VIEW_ID = 7;
const MAP_VIEW_NAME = "Water network";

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

function mapView(query) {
  if (Number(query.MapViewID ?? 0) !== MAP_VIEW_ID) {
    throw new ConnectError(`map view '${query.MapViewID ?? query.FilterID ?? query.Context}' not found`, Code.NotFound);
  }
}

// The layers the query selects (all when it names none).
function selectedLayers(query) {
  const selected = query.SelectedFilterIDs ?? [];
  return LAYERS.filter((layer) => selected.length === 0 || selected.includes(layer.FilterID));
}

const descriptor = (layer) => ({ Context: "Assets", ResultObjectType: "ObjectType_Asset", FilterID: layer.FilterID });

// The map answer of `layers`, at most `budget.left` objects in all (`Limit`, 10000 by default).
function layerResult(layers, query, budget) {
  const objects = [];
  for (const layer of layers) {
    for (const o of layer.objects) {
      if (budget.left <= 0) break;
      budget.left -= 1;
      objects.push({
        ObjectKey: { objectType: "ObjectType_Asset", int32Value: o.id },
        ObjectName: o.name,
        Wkt: o.wkt,
        Group: layer.Order,
        Style: style(o.colour),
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
    FilterName: MAP_VIEW_NAME,
  };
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
  "ViewService/FindMapObjects": (query) => {
    mapView(query);
    return layerResult(selectedLayers(query), query, budgetOf(query));
  },

  // One chunk per selected layer; with the holdStreams setting each chunk after the first
  // waits for a release.
  "ViewService/FindMapObjectsStream": async function* (query, { hold }) {
    mapView(query);
    const budget = budgetOf(query);
    const layers = selectedLayers(query);
    for (let index = 0; index < layers.length; ++index) {
      if (index > 0) await hold();
      yield layerResult([layers[index]], query, budget);
    }
  },

  "ViewService/Find": (query, context) => {
    if (query.MapViewID !== undefined) {
      mapView(query);
      return legacyFind(query);
    }
    // Every other source as the list handlers answer it.
    return gridHandlers["ViewService/Find"](query, context);
  },
};
