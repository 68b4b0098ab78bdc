// Handlers of the API tier, keyed by "Service/Method". Each takes the request
// in protobuf JSON form (an array of them for a client stream) and a context
// { demo, user, session, method, signal, hold } and
// returns the response in protobuf JSON form (an array of them, or an async
// iterable, for a server stream). A method of the descriptor without an entry
// here answers UNIMPLEMENTED; an entry whose method is not in the descriptor
// is never registered.
import { randomUUID } from "node:crypto";
import { Code, ConnectError } from "./third_party.mjs";
import { knowledgeBaseHandlers } from "./knowledge_base_handlers.mjs";
import { recordHandlers } from "./record_handlers.mjs";
import { changeSetHandlers } from "./change_set_handlers.mjs";
import { historyHandlers } from "./history_handlers.mjs";
import { viewHandlers } from "./view_handlers.mjs";
import { mapViewHandlers } from "./map_view_handlers.mjs";
import { gridHandlers } from "./grid_handlers.mjs";
import { userInterfaceHandlers } from "./user_interface_handlers.mjs";
import { standardActionHandlers } from "./standard_action_handlers.mjs";
import { filterBuilderHandlers } from "./filter_builder_handlers.mjs";
import { filterCanvasHandlers } from "./filter_canvas_handlers.mjs";
import { profileHandlers } from "./profile_handlers.mjs";
import { systemSettingsHandlers } from "./system_settings_handlers.mjs";
import { findToolHandlers } from "./find_tool_handlers.mjs";
import { emailOfferHandlers } from "./email_offer_handlers.mjs";
import { emailDataHandlers } from "./email_data_handlers.mjs";
import { relationHandlers } from "./relation_handlers.mjs";
import { copyDownHandlers } from "./copy_down_handlers.mjs";
import { linkTemplateHandlers } from "./link_template_handlers.mjs";
import { hierarchyHandlers } from "./hierarchy_handlers.mjs";
import { jobHandlers } from "./job_handlers.mjs";
import { conditionHandlers } from "./condition_handlers.mjs";
import { creationHandlers } from "./creation_handlers.mjs";
import { subActionHandlers } from "./sub_action_handlers.mjs";
import { masterActionHandlers } from "./master_action_handlers.mjs";
import { deleteHandlers, guardDeletedGets } from "./delete_handlers.mjs";
import { documentDiaryHandlers } from "./document_diary_handlers.mjs";
import { documentUploadHandlers } from "./document_uploads.mjs";
import { documentLinkHandlers } from "./document_links.mjs";
import { diaryNoteHandlers } from "./diary_note_handlers.mjs";
import { documentDescriptionHandlers } from "./document_descriptions.mjs";
import { copyMoveHandlers } from "./copy_move_handlers.mjs";
import { fieldMoveHandlers } from "./field_move_handlers.mjs";
import { actionCompletionHandlers, completionHandlers, reportHandlers } from "./completion_handlers.mjs";
import { exportHandlers } from "./export_handlers.mjs";
import { financialHandlers } from "./financial_handlers.mjs";
import { locationSearchHandlers } from "./location_search_handlers.mjs";
import { assetLifecycleHandlers } from "./asset_lifecycle_handlers.mjs";
import { inspectionTagHandlers } from "./inspection_tag_handlers.mjs";
import { responseTimeHandlers } from "./response_time_handlers.mjs";
import { styleHandlers } from "./style_handlers.mjs";
import { valuationHandlers } from "./valuation_handlers.mjs";
import { offlineDownloadHandlers } from "./offline_download_handlers.mjs";
import { importJobHandlers } from "./import_job_handlers.mjs";
import { importUploadHandlers } from "./import_upload_handlers.mjs";
import { geoPackageHandlers } from "./geopackage_handlers.mjs";
import { zirePlusHandlers } from "./zire_plus_handlers.mjs";
import { attributeSetEditorHandlers } from "./attribute_set_editor_handlers.mjs";
import { withTaskHandlers } from "./task_handlers.mjs";
import { barcodeFindHandlers, trimHandlers } from "./trim_handlers.mjs";
import { extensionStoreHandlers } from "./extension_store_handlers.mjs";
import { codeListHandlers } from "./code_list_handlers.mjs";
import { securityHandlers } from "./security_demo.mjs";
import { workflowCommandHandlers } from "./workflow_command_handlers.mjs";
import { workOrderHandlers } from "./work_order_handlers.mjs";
import { withIntegrationHandlers } from "./integration_handlers.mjs";

function notFound(what, id) {
  return new ConnectError(`${what} with id '${id}' not found`, Code.NotFound);
}

// The tasks of actions and standard actions, and the resources' defaults, over the Get
// handlers of the table.
// The fleet forecast, logbook actions, F1 and documents by path over the table.
export const handlers = guardDeletedGets(withTaskHandlers(withIntegrationHandlers({
  // Object headers and code lists of the record services.
  ...recordHandlers,
  ...viewHandlers,
  ...gridHandlers,
  ...mapViewHandlers,
  ...standardActionHandlers,
  ...knowledgeBaseHandlers,
  ...filterBuilderHandlers,
  ...filterCanvasHandlers,
  ...profileHandlers,
  ...historyHandlers,
  ...systemSettingsHandlers,
  ...findToolHandlers,
  ...emailOfferHandlers,
  // The proposed e-mails of actions and requests.
  ...emailDataHandlers,
  ...relationHandlers,
  ...copyDownHandlers,
  ...hierarchyHandlers,
  ...changeSetHandlers,
  // Jobs, document links and the offline copy; UpdateAsset answers a job while jobOnSave is on.
  ...jobHandlers,
  // The user interface's asset ids (ExtensionService), per user.
  ...userInterfaceHandlers,
  ...linkTemplateHandlers,
  ...conditionHandlers,
  // Creations of asset types, standard items, attribute sets, resource types and condition
  // inspections, and the Get handlers that read them back.
  ...creationHandlers,
  // New ids of the severities a standard defect is saved with, and its saved severities read back.
  ...responseTimeHandlers,
  // Sub-actions, master actions over existing actions, copies and moves of actions.
  ...subActionHandlers,
  // The common parent asset of actions that a new master action may be raised against.
  ...masterActionHandlers,
  // The deletions; the Get answers of deleted objects are NOT_FOUND (guardDeletedGets).
  ...deleteHandlers,
  // The export of list rows to a workbook.
  ...exportHandlers,
  ...locationSearchHandlers,
  // New documents and diary notes.
  ...documentDiaryHandlers,
  // New documents, their removal and the documents of an object, with their uploads.
  ...documentUploadHandlers,
  // Document links answered as a job or with a content type, by setting.
  ...documentLinkHandlers,
  // The diary notes of the actions: their list, edits and removal.
  ...diaryNoteHandlers,
  ...documentDescriptionHandlers,
  // Copies and moves of assets, asset types, locations, functions, organisation units, standard
  // items, resource types, action categories, attribute sets and defects; the order of the
  // code-list hierarchies' nodes.
  ...copyMoveHandlers,
  ...fieldMoveHandlers,
  // Completions of defects and requests, reversals of action and request completions.
  ...completionHandlers,
  // The completion details of actions and their completion jobs.
  ...actionCompletionHandlers,
  // The report definitions of an object type and the report jobs.
  ...reportHandlers,
  // The financial tools' runs, the posting preview, transaction comments and postings.
  ...financialHandlers,
  // Splits, replacements and retirements of assets.
  ...assetLifecycleHandlers,
  // Assets tagged as inspected.
  ...inspectionTagHandlers,
  // The map styles of the asset types.
  ...styleHandlers,
  // Offline downloads and the counts of the lists they start from.
  ...offlineDownloadHandlers,
  ...importJobHandlers,
  ...importUploadHandlers,
  ...geoPackageHandlers,
  // The valuation transactions of asset 6, over the lists of the offline downloads.
  ...valuationHandlers(offlineDownloadHandlers["ViewService/Find"]),
  // The asset-planning connector's priority parameters and view data.
  ...zirePlusHandlers,
  // Attribute set 4 of asset type 4 and the defect element lists, over the ones above.
  ...attributeSetEditorHandlers,
  // The records-management service, and the assets found by barcode over the Find above.
  ...trimHandlers,
  ...barcodeFindHandlers(valuationHandlers(offlineDownloadHandlers["ViewService/Find"])["ViewService/Find"]),
  // Work orders, approval requests, e-mails and the assignment histories, over the Find above.
  ...workflowCommandHandlers(
    barcodeFindHandlers(valuationHandlers(offlineDownloadHandlers["ViewService/Find"])["ViewService/Find"])["ViewService/Find"],
  ),
  // The server's hook names, the asset inspections' view fields and the saved extensions.
  ...extensionStoreHandlers(findToolHandlers),
  // The code list editor's saves with their kinds, and the mobile flag of saved filters.
  ...codeListHandlers(attributeSetEditorHandlers["KnowledgeBaseService/GetCodeLists"], viewHandlers["ViewService/ListFilters"]),
  // The security permissions of asset type 5, over the map styles.
  ...securityHandlers(styleHandlers["AssetTypeService/GetAssetType"]),
  // The work-order formats of an action, its previews and issues.
  ...workOrderHandlers,

  "SystemService/GetAvailableFeatures": (_req, { demo }) => demo.settings.availableFeatures,

  // A new document folder under one of the demo folders; the path ends with "/".
  "DocumentService/AddFolder": (command, { demo }) => {
    const path = String(command.Path ?? "");
    const parent = path.replace(/[^/]+\/$/, "");
    if (!path.endsWith("/") || !demo.data.documentFolders.includes(parent)) {
      throw new ConnectError(`no folder ${parent}`, Code.InvalidArgument);
    }
    if (!demo.data.documentFolders.includes(path)) demo.data.documentFolders.push(path);
    return {};
  },

  // The system settings named in `Keys` (all when none is named) whose key starts with `Prefix`.
  "SystemService/GetSystemSettings": (query, { demo }) => {
    const keys = query.Keys ?? [];
    const prefix = query.Prefix ?? "";
    const settings = demo.data.systemSettings.filter(
      (s) => (keys.length === 0 || keys.includes(s.Key)) && s.Key.startsWith(prefix),
    );
    return { Settings: structuredClone(settings) };
  },

  "AssetService/GetAsset": (id, { demo }) => {
    const asset = demo.assets.get(Number(id ?? 0));
    if (!asset) throw notFound("asset", id ?? 0);
    return asset;
  },

  // The register's assets as pages of `Limit` rows (2 by default), one
  // FindResult each. After the first page the stream waits on `hold`.
  "ExportToExcel/ExportSQLResult": async function* (request, { demo, hold }) {
    const limit = request.Limit > 0 ? request.Limit : 2;
    const assets = [...demo.assets.values()].sort((a, b) => a.AssetID - b.AssetID);
    const columns = [
      { alias: "AssetID", caption: "Asset ID", index: 0 },
      { alias: "AssetDescription", caption: "Description", index: 1 },
    ];
    for (let at = 0; at < assets.length; at += limit) {
      if (at > 0) await hold();
      const page = assets.slice(at, at + limit);
      yield {
        RecordSet: {
          columns,
          rows: page.map((a) => ({
            columns: [{ int32Value: a.AssetID }, { stringValue: a.Record?.AssetDescription ?? "" }],
          })),
          cursor: { more: at + limit < assets.length },
          count: page.length,
          totalCount: assets.length,
        },
      };
    }
  },

})));
