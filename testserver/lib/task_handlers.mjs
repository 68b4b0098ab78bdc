// The tasks and resource assignments of the demo actions and standard actions, and the
// resources' defaults that a new or changed assignment reads (ResourceService/GetResource).
// The Get handlers of actions and standard actions answer the tasks last saved for them, else
// the demo's. withTaskHandlers wraps those of the table of handlers.mjs.
import { RESOURCE_LIBRARIES } from "./hierarchy_demo.mjs";

const decimal = (numerator, signPow) => ({ value: { numerator, signPow } });

// Action 1: a pump service with a labour and a material assignment, and an empty clean-up.
export const ACTION_TASKS = Object.freeze({
  1: {
    Items: [
      {
        TaskID: 1,
        Ordr: 1,
        TaskName: "Strip and inspect pump",
        StartDate: "2024-06-03T00:00:00Z",
        Duration: 6,
        ActionAssignments: [
          {
            AssignmentID: 1,
            ResourceDescription: "Fitter",
            ResourceID: 2,
            resourceType: "ObjectType_ResourceL",
            EstQuantity: 6,
            ActQuantity: 5,
            EstimateQuantity: decimal(6, 1),
            ActualQuantity: decimal(5, 1),
            EstRate: decimal(85, 1),
            ActRate: decimal(85, 1),
          },
          {
            AssignmentID: 2,
            ResourceDescription: "Mechanical seal",
            ResourceID: 22,
            resourceType: "ObjectType_ResourceM",
            MaterialUnits: 9,
            EstQuantity: 2,
            EstimateQuantity: decimal(2, 1),
            EstRate: decimal(14250, 3),
            EstCPU: decimal(25, 2),
          },
        ],
      },
      { TaskID: 2, Ordr: 2, TaskName: "Site clean-up", StartDate: "2024-06-04T00:00:00Z" },
    ],
  },
});

// Standard action 21 (pump overhaul): the tasks every action made from it starts with.
export const STANDARD_ACTION_TASKS = Object.freeze({
  21: {
    Items: [
      {
        TaskID: 1,
        Ordr: 1,
        TaskName: "Overhaul pump",
        ActionAssignments: [
          { AssignmentID: 1, ResourceDescription: "Fitter", ResourceID: 2, resourceType: "ObjectType_ResourceL", EstQuantity: 8, EstimateQuantity: decimal(8, 1), EstRate: decimal(85, 1) },
        ],
      },
    ],
  },
});

// The resources' defaults. The server keeps the cost per use in hundredths (the client
// divides it by 100); the standard rate as it is. UOM is a code of the list "Unit".
export const RESOURCE_RECORDS = Object.freeze({
  2: { ResourceDescription: "Fitter", StandardRate: 85, CostPerUse: 2500 },
  3: { ResourceDescription: "Electrician", StandardRate: 95 },
  12: { ResourceDescription: "Crane truck", StandardRate: 240, CostPerUse: 15000, UOM: 7 },
  22: { ResourceDescription: "Mechanical seal", StandardRate: 142.5, CostPerUse: 250, UOM: 9 },
});

function savedTasks(demo, type, id, field) {
  const record = demo.data.savedRecords?.[type]?.[id];
  return record && Object.hasOwn(record, field) ? record[field] : undefined;
}

// `get` answering also the tasks of `field`: the saved ones, else the demo's of `table`.
function withTasks(get, type, field, table) {
  return (request, context) => {
    const entity = get(request, context);
    const id = Number(request?.value ?? request ?? 0);
    const tasks = savedTasks(context.demo, type, id, field) ?? table[id];
    if (tasks) {
      entity.Record ??= {};
      entity.Record[field] = structuredClone(tasks);
    }
    return entity;
  };
}

// The header of a resource named by its library-wide key (ObjectType_Resource and its id): its
// node's name, under its parent of the library's own type.
function resourceHeader(id) {
  for (const [type, library] of Object.entries(RESOURCE_LIBRARIES)) {
    const node = library.nodes.find((n) => n.ID === id);
    if (node)
      return {
        ObjectName: node.Name,
        ObjectKey: { objectType: "ObjectType_Resource", int32Value: id },
        ParentKey: { objectType: type, int32Value: node.ParentID },
      };
  }
  return undefined;
}

// `handlers` with its Get handlers of actions, standard actions, resources and object headers
// wrapped.
export function withTaskHandlers(handlers) {
  const headers = handlers["ViewService/GetObjectHeaders"];
  const getResource = handlers["ResourceService/GetResource"];
  return {
    ...handlers,
    "ViewService/GetObjectHeaders": (query, context) => {
      const answer = headers(query, context);
      for (const objectKey of query.ObjectKeys ?? []) {
        if (objectKey.objectType !== "ObjectType_Resource") continue;
        const header = resourceHeader(Number(objectKey.int32Value ?? 0));
        if (header) answer.Headers.push(header);
      }
      return answer;
    },
    "ActionService/GetAction": withTasks(handlers["ActionService/GetAction"], "ObjectType_Action", "Tasks", ACTION_TASKS),
    "StandardActionService/GetStandardAction": withTasks(
      handlers["StandardActionService/GetStandardAction"],
      "ObjectType_StandardAction",
      "ActionTaskList",
      STANDARD_ACTION_TASKS,
    ),
    // The resources of the demo libraries with their defaults, before the other demo resources.
    "ResourceService/GetResource": (id, context) => {
      const record = RESOURCE_RECORDS[Number(id ?? 0)];
      if (record) return { ResourceID: Number(id), Record: structuredClone(record) };
      return getResource(id, context);
    },
  };
}
