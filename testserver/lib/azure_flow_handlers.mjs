// The services tier's integration flows of the demo organisation.
//
// "/api/azureservices/get-azure-flow" answers the stored flow of an OrganisationId and a
// ProductId (query); "update-azure-flow" replaces it with the "Flow" of its body. The demo
// organisation has one flow per product id, made on first use, disabled, with a parameter of
// each kind the client's form tells apart: a text, a boolean, a number, a null, a hidden text
// ("exemptFromForm": "TRUE"), a hidden API address that is out of date, an API token, and a
// text without description. Everything lives in the demo data, so a reset restores it.
import { application } from "./demo.mjs";

const OLD_API_ADDRESS = "https://api.old-harbourside.test";

function demoFlow(productId) {
  return {
    IsEnabled: false,
    FlowId: `flow-${productId.toLowerCase()}`,
    Parameters: {
      CustomerName: { value: "Harbourside Council", description: "Customer name", metadata: { order: 1 } },
      SendNotifications: { value: true, description: "Send notifications" },
      BatchSize: { value: 50, description: "Batch size" },
      LastRun: { value: null, description: "Last run" },
      InternalKey: { value: "internal-7", description: "Internal key", metadata: { exemptFromForm: "TRUE" } },
      ApiAddress: { value: OLD_API_ADDRESS, description: "API address", metadata: { exemptFromForm: true, fieldType: "APIAddressGetter" } },
      ApiToken: { value: "demo-flow-token", description: "API token", metadata: { fieldType: "ApiTokenGetter" } },
      EndpointPath: { value: "/import" },
    },
    TemplateName: "",
    TemplateId: productId,
    FlowName: "",
  };
}

// The flows by "organisation/product id" (product ids compared without letter case).
function flows(fixture) {
  fixture.demo.data.azureFlows ??= {};
  return fixture.demo.data.azureFlows;
}

function flowKey(organisationId, productId) {
  return `${organisationId}/${String(productId).toLowerCase()}`;
}

function isFlow(flow) {
  return flow !== null && typeof flow === "object" && typeof flow.IsEnabled === "boolean" && typeof flow.FlowId === "string"
    && flow.Parameters !== null && typeof flow.Parameters === "object" && !Array.isArray(flow.Parameters)
    && Object.values(flow.Parameters).every((p) => p !== null && typeof p === "object" && "value" in p);
}

// Answers the routes above for a signed-in services user; false for any other route.
export function serveAzureFlows(fixture, route, url, body, send, error) {
  const demoOrganisation = application({}, "").OrganisationID;
  switch (route) {
    case "GET /api/azureservices/get-azure-flow": {
      const organisationId = url.searchParams.get("OrganisationId") ?? "";
      const productId = url.searchParams.get("ProductId") ?? "";
      if (organisationId !== demoOrganisation || productId === "")
        return error(400, "invalid_request", `no flow ${productId} in organisation ${organisationId}`), true;
      const all = flows(fixture);
      all[flowKey(organisationId, productId)] ??= demoFlow(productId);
      send(200, all[flowKey(organisationId, productId)]);
      return true;
    }
    case "POST /api/azureservices/update-azure-flow": {
      const flow = body.Flow;
      if (body.OrganisationId !== demoOrganisation || !isFlow(flow) || typeof flow.TemplateId !== "string" || flow.TemplateId === "")
        return error(400, "invalid_request", "OrganisationId of the demo organisation and a Flow with IsEnabled, FlowId, Parameters and TemplateId are required"), true;
      flows(fixture)[flowKey(body.OrganisationId, flow.TemplateId)] = flow;
      send(200, {});
      return true;
    }
    default:
      return false;
  }
}
