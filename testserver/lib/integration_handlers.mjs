// The fleet forecast list and its logbook actions, the F1 finance system, and the documents of
// the demo folders by path; laid over the table of handlers.mjs (withIntegrationHandlers), the
// fleet forecast's Find over the table's own.
import { Code, ConnectError } from "./third_party.mjs";
import { addScriptedJob } from "./job_handlers.mjs";
import { DOCUMENTS } from "./record_demo.mjs";

export const FLEET_FORECAST_CONTEXT = "FleetForecastForForecastDate";

const fleetForecastKey = (id) => ({ objectType: "ObjectType_FleetForecast", int32Value: id });

// Three logbooks: id, asset, the reading forecast, the standard action falling due.
const FLEET_FORECAST_ROWS = [
  [11, "Fleet Van 1", "12500", "Service A"],
  [12, "Fleet Van 2", "9800", "Tyre check"],
  [13, "Loader 4", "3120", "Hydraulics service"],
];

const FLEET_FORECAST_COLUMNS = [
  { alias: "__TITLE", caption: "Asset", valueType: "ValueType_String", index: 0 },
  { alias: "LogBookID", caption: "Logbook", valueType: "ValueType_Int32", index: 1 },
  { alias: "ForecastReading", caption: "Forecast Reading", valueType: "ValueType_String", index: 2 },
  { alias: "StandardAction", caption: "Standard Action", valueType: "ValueType_String", index: 3 },
  {
    alias: "ID",
    caption: "ID",
    valueType: "ValueType_Int32",
    identity: true,
    index: 4,
    relation: { path: "ID", objectType: "ObjectType_FleetForecast" },
  },
  // The logbook a ticked row stands for (the list hides the column).
  { alias: "FleetForecastLogBookId", caption: "FleetForecastLogBookId", valueType: "ValueType_Int32", index: 5 },
];

function fleetForecast() {
  return {
    RecordSet: {
      columns: FLEET_FORECAST_COLUMNS,
      rows: FLEET_FORECAST_ROWS.map(([id, asset, reading, action]) => ({
        columns: [
          { stringValue: asset },
          { int32Value: id },
          { stringValue: reading },
          { stringValue: action },
          { objectKeyValue: fleetForecastKey(id) },
          { int32Value: id },
        ],
      })),
      contextDescriptor: { Context: FLEET_FORECAST_CONTEXT, ResultObjectType: "ObjectType_FleetForecast" },
      cursor: { more: false },
      count: FLEET_FORECAST_ROWS.length,
      totalCount: FLEET_FORECAST_ROWS.length,
    },
  };
}

// The documents of the demo objects by path: "/Plans/" + the description.
function documentAt(path) {
  for (const documents of Object.values(DOCUMENTS))
    for (const document of documents) if (`/Plans/${document.DocumentDescription}` === path) return document;
  return undefined;
}

export function withIntegrationHandlers(table) {
  const baseFind = table["ViewService/Find"];
  return {
    ...table,
    "ViewService/Find": (query, context) => (query.Context === FLEET_FORECAST_CONTEXT ? fleetForecast() : baseFind(query, context)),
    // One logbook: its actions at once; more: a job that creates them.
    "CreateLogbookActionService/CreateLogBookAction": (command, { demo }) => {
      const ids = (command.LogBookIds ?? []).map(Number);
      const known = new Set(FLEET_FORECAST_ROWS.map(([id]) => id));
      const unknown = ids.find((id) => !known.has(id));
      if (ids.length === 0 || unknown !== undefined)
        throw new ConnectError(`logbook with id '${unknown ?? 0}' not found`, Code.NotFound);
      if (ids.length === 1) return { LogBookID: ids[0], ActionsCreated: [900 + ids[0]] };
      const { jobKey } = addScriptedJob(demo, {
        jobType: "JobType_Unknown",
        title: "Creating logbook actions",
        steps: [{ status: "JobStatus_Completed", totalWork: ids.length, workDone: ids.length, statusDescription: "Actions created" }],
      });
      return { JobKey: jobKey };
    },
    "F1Service/SendActionToF1": (command, { demo }) => {
      const id = Number(command.ActionID ?? 0);
      if (!demo.data.actions.some((action) => action.ActionID === id))
        throw new ConnectError(`action with id '${id}' not found`, Code.NotFound);
      return {};
    },
    "DocumentService/GetDocumentFromBlobPath": (command) => {
      const found = documentAt(String(command.FullPath ?? ""));
      if (!found) throw new ConnectError(`no document at '${command.FullPath ?? ""}'`, Code.NotFound);
      return structuredClone(found);
    },
  };
}
