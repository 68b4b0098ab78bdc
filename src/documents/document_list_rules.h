#pragma once

// The rules of the documents tab without widgets: which object types have one, which loaded
// documents it keeps, how loaded documents merge with running uploads and with the documents
// added and deleted elsewhere, the identity of a card, and the texts of a document's tile.

#include "miravolt_software/api_v4/documents.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QDateTime>

#include <string>
#include <vector>

namespace miravolt_api {
class AvailableFeatures;
}

namespace documents {

inline constexpr const char *diaryNoteContentType = "application/vnd.miravolt.diarynote+markdown";
inline constexpr const char *workOrderPdfContentType = "application/vnd.miravolt.workorder+pdf";
// Room below the last card.
inline constexpr int documentListSpacerHeight = 55;
// The most characters a description holds.
inline constexpr int documentDescriptionMaxLength = 255;

// Whether the object type has a documents tab (the page's own rule, asked once).
bool documentListIsSupported(miravolt_api::ObjectType type);

// Whether the loaded document is one the list shows; `features` null without a session.
bool documentPassesListFilter(const miravolt_api::Document &document, const miravolt_api::AvailableFeatures *features);

// Whether the list holds a document documentsAreEqual to `document`.
bool containsDocument(const std::vector<miravolt_api::Document> &list, const miravolt_api::Document &document);

// The loaded documents merged with the documents of running uploads and those added since the
// load (each only when not already there), without those deleted since, ordered by the owner's
// type name and then by Order, both stable.
std::vector<miravolt_api::Document> mergeDocumentList(std::vector<miravolt_api::Document> documents,
                                                      const std::vector<miravolt_api::Document> &uploads,
                                                      const std::vector<miravolt_api::Document> &added,
                                                      const std::vector<miravolt_api::Document> &deleted);

// "Document(Asset,3,,12,1700000000,UploadStatus_Completed)": a new id or upload status is a new card.
std::string documentListItemKey(const miravolt_api::Document &document);

// Whether the link is a web link ("https://", in any case), as opening a document decides.
bool isWebLink(const std::string &link);
// A document the stash added offline (its id's text begins with "-110011").
bool isDocumentAddedOffline(const miravolt_api::Document &document);

// Whether the tile shows the description and the creation line.
bool documentHasSubmissionDetails(const miravolt_api::Document &document);
bool documentHasCaption(const miravolt_api::Document &document);
// The link's scheme + "://" + host + path.
std::string formattedLink(const std::string &link);
// The description stored for a cleared one: the link's form for a web link, else
// "<owner type> File|Image yyyy-MM-dd HH:mm" at local time `now`.
std::string defaultDocumentDescription(const miravolt_api::Document &document, const QDateTime &now);
// The description read when there is none: nothing for a records-management link, else the
// link's form.
std::string shownDocumentDescription(const miravolt_api::Document &document);
// What kind of document it is: "TRIM document: <link>", "Web link", "Unsupported" or the type's
// description.
std::string documentKindText(const miravolt_api::Document &document);

struct CreationLine {
    bool shown = false;
    std::string time; // "Mon, Jan 1 2024," (the comma only with a creator)
    std::string createdBy;
};
CreationLine documentCreationLine(const miravolt_api::Document &document);

} // namespace documents
