// Stand-ins for the two outside address-search services, on the fixture's own origin:
//   POST /places/v1/places:autocomplete      place suggestions (header X-Goog-Api-Key)
//   GET  /places/v1/places/<one segment>     place details (the id percent-encoded)
//   GET  /address-search/search/address/json address search (query value subscription-key)
// and the two SystemService calls that configure them. Both answer "12 Quay Road" and
// "4 Foundry Lane" near the demo sites for a text that starts any word of either address.
// Each request is in the journal under its method ("places.autocomplete", "places.details",
// "address.search") with what arrived decoded; faults for those methods fail them on demand.
import { setTimeout as sleep } from "node:timers/promises";
import { applyRawFault, readBody } from "./api.mjs";
import { RAW_KINDS } from "./calls.mjs";

export const PLACES_PREFIX = "/places/v1/places";
export const ADDRESS_SEARCH_PATH = "/address-search/search/address/json";
export const PLACES_ACCESS_KEY = "demo-places-key";
export const ADDRESS_ACCESS_KEY = "demo-address-key";

export const DEMO_ADDRESSES = [
  { id: "place/quay?1", text: "12 Quay Road, Port Adelaide SA 5015", lat: -34.8466, lon: 138.5052 },
  { id: "place/foundry?2", text: "4 Foundry Lane, Port Adelaide SA 5015", lat: -34.8491, lon: 138.5078 },
];

function matches(text) {
  const words = String(text ?? "").trim().toLowerCase().split(/\s+/).filter(Boolean);
  if (!words.length) return [];
  return DEMO_ADDRESSES.filter((a) => {
    const own = a.text.toLowerCase().split(/[\s,]+/);
    return words.every((w) => own.some((o) => o.startsWith(w)));
  });
}

function send(res, status, body) {
  res.writeHead(status, { "content-type": "application/json; charset=utf-8", "cache-control": "no-store" });
  res.end(JSON.stringify(body));
}

export function isLocationSearchPath(path) {
  return path.startsWith(PLACES_PREFIX) || path === ADDRESS_SEARCH_PATH;
}

export async function serveLocationSearch(fixture, req, res, url) {
  const path = url.pathname;
  let method;
  let request;
  if (req.method === "POST" && path === `${PLACES_PREFIX}:autocomplete`) {
    method = "places.autocomplete";
    const text = (await readBody(req)).toString("utf8");
    try {
      request = JSON.parse(text);
    } catch {
      request = { unreadable: text };
    }
  } else if (req.method === "GET" && path.startsWith(`${PLACES_PREFIX}/`)) {
    method = "places.details";
    const rest = path.slice(PLACES_PREFIX.length + 1);
    request = { segments: rest.split("/").length, placeId: decodeURIComponent(rest), query: url.search };
  } else if (req.method === "GET" && path === ADDRESS_SEARCH_PATH) {
    method = "address.search";
    request = { params: [...url.searchParams.entries()] };
  } else return send(res, 404, { error: "no such address service path" });

  const fault = fixture.faults.take(method);
  const headers = Object.fromEntries(Object.entries(req.headers).filter(([k]) => !k.startsWith(":")));
  fixture.journal.add({ method, transport: "http", metadata: headers, request, fault: fault?.kind });
  if (fault && RAW_KINDS.has(fault.kind)) return applyRawFault(req, res, fault, "application/json");
  if (fault?.kind === "delay") await sleep(fault.delayMs);

  if (method === "address.search") {
    if (url.searchParams.get("subscription-key") !== ADDRESS_ACCESS_KEY) return send(res, 401, { error: "access key needed" });
    return send(res, 200, {
      summary: { query: url.searchParams.get("query") },
      results: matches(url.searchParams.get("query")).map((a) => ({
        id: a.id,
        address: { freeformAddress: a.text },
        position: { lat: a.lat, lon: a.lon },
      })),
    });
  }
  if (headers["x-goog-api-key"] !== PLACES_ACCESS_KEY) return send(res, 403, { error: { code: 403, message: "API key not valid" } });
  if (method === "places.autocomplete") {
    const found = matches(request.input);
    // Like the service: no "suggestions" member when nothing matches.
    if (!found.length) return send(res, 200, {});
    return send(res, 200, {
      suggestions: found.map((a) => ({ placePrediction: { placeId: a.id, text: { text: a.text } } })),
    });
  }
  const place = DEMO_ADDRESSES.find((a) => a.id === request.placeId);
  if (!place) return send(res, 404, { error: { code: 404, message: "place not found" } });
  return send(res, 200, { location: { latitude: place.lat, longitude: place.lon } });
}

// The SystemService calls configuring both services for this fixture.
export const locationSearchHandlers = {
  "SystemService/GetGooglePlacesSearchConfiguration": () => ({ accessKey: PLACES_ACCESS_KEY }),
  "SystemService/GetAzureSearchForAddressApiEndPoint": (_request, { address }) => ({
    templateUrl:
      `${address}${ADDRESS_SEARCH_PATH}?api-version=1.0&subscription-key={accessKey}` +
      "&query={ query }&lat={lat}&lon={lon}&typeahead=true&format={format}",
    accessKey: ADDRESS_ACCESS_KEY,
  }),
};
