/*
 * Decides which loaded documents a documents tab keeps, how they merge with uploads, additions and
 * deletions, and what a tile says about each. The functions keep no state of their own; those that
 * look up a content type read a table that has to be loaded before they are called. A load passes
 * through the filter once, while the merge runs again whenever uploads, additions or deletions
 * change the list. Link schemes are compared without regard to case.
 */
#include "documents/document_list_rules.h"

#include "documents/files/transfer_tasks.h"

#include "meta/json/supported_content_type.h"
#include "meta/metadata/object_type_names.h"
#include "meta/values/date_time_value.h"
#include "pages/dedicated_views.h"

#include "miravolt_software/api_v4/system.pb.h"

#include <QUrl>

#include <algorithm>

namespace documents {

namespace {

// Only the text is lowered, so the prefix must be given in lower case; one with a capital would
// match nothing.
bool beginsWith(const std::string &text, const char *prefix)
{
    return QString::fromStdString(text).toLower().startsWith(QLatin1String(prefix));
}

std::string ownerTypeName(const miravolt_api::Document &document)
{
    return miravolt_api::ObjectType_Name(document.objectkey().objecttype());
}

} // namespace

bool containsDocument(const std::vector<miravolt_api::Document> &list, const miravolt_api::Document &document)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const miravolt_api::Document &d) { return documentsAreEqual(d, document); });
}

bool documentListIsSupported(miravolt_api::ObjectType type) { return pages::hasDocumentList(type); }

bool documentPassesListFilter(const miravolt_api::Document &document, const miravolt_api::AvailableFeatures *features)
{
    const std::string &link = document.link();
    if (document.contenttype().empty() && beginsWith(link, "https://"))
        return true;
    if (features && beginsWith(link, "trim://") && features->trimdocuments())
        return true;
    if (features && beginsWith(link, "blob://") && features->documents())
        return true;
    const std::string &type = document.contenttype();
    // Accepted ahead of the lookup, so a diary note passes whether or not the table knows its
    // type.
    if (type == diaryNoteContentType)
        return true;
    return !type.empty() && meta::SupportedContentType::selectContentTypeForMimeType(type).has_value();
}

std::vector<miravolt_api::Document> mergeDocumentList(std::vector<miravolt_api::Document> documents,
                                                      const std::vector<miravolt_api::Document> &uploads,
                                                      const std::vector<miravolt_api::Document> &added,
                                                      const std::vector<miravolt_api::Document> &deleted)
{
    const std::vector<miravolt_api::Document> given = documents;
    // Uploads go in before added documents, so when both hold an equal document the upload's copy
    // is the one kept. A loaded copy wins over either.
    for (const auto *source : {&uploads, &added})
        for (const miravolt_api::Document &document : *source)
            if (!containsDocument(given, document) && !containsDocument(documents, document))
                documents.push_back(document);
    // Deletions come last so that they also remove a document that an upload or addition has just
    // put back.
    std::erase_if(documents, [&](const miravolt_api::Document &d) { return containsDocument(deleted, d); });
    std::stable_sort(documents.begin(), documents.end(), [](const auto &a, const auto &b) {
        return ownerTypeName(a) < ownerTypeName(b);
    });
    // The later sort decides first and, being stable, leaves the type name to settle ties. Owners
    // and orders B/1, A/2, A/1 become A/2, A/1, B/1 after the first sort and A/1, B/1, A/2 after
    // this one.
    std::stable_sort(documents.begin(), documents.end(),
                     [](const auto &a, const auto &b) { return a.order() < b.order(); });
    return documents;
}

// The description is not part of the key, so editing it keeps the card. Creation time counts in
// whole seconds: two times within the same second give the same key.
std::string documentListItemKey(const miravolt_api::Document &document)
{
    const miravolt_api::ObjectKey &owner = document.objectkey();
    return "Document(" + ownerTypeName(document) + "," + std::to_string(owner.int32value()) + "," +
           owner.stringvalue() + "," + std::to_string(document.documentid()) + "," +
           std::to_string(document.createtime().seconds()) + "," +
           miravolt_api::UploadStatus_Name(document.uploadstatus()) + ")";
}

bool isWebLink(const std::string &link) { return beginsWith(link, "https://"); }

bool isDocumentAddedOffline(const miravolt_api::Document &document)
{
    // Compares decimal text, not magnitude: -110011 and -1100115 both match, 110011 does not.
    return std::to_string(document.documentid()).starts_with("-110011");
}

bool documentHasSubmissionDetails(const miravolt_api::Document &document)
{
    // A work order PDF needs just a creation time after the epoch; its creator is not looked at.
    if (document.contenttype() == workOrderPdfContentType)
        return document.has_createtime() && document.createtime().seconds() > 0;
    const bool created = document.has_createtime() &&
                         (document.createtime().seconds() != 0 || document.createtime().nanos() != 0);
    if (created && document.has_createdby() && !document.createdby().empty())
        return true;
    // This creator value passes even without a creation time.
    return document.createdby() == "noone";
}

bool documentHasCaption(const miravolt_api::Document &document)
{
    return !document.documentdescription().empty() && document.contenttype() != diaryNoteContentType;
}

std::string formattedLink(const std::string &link)
{
    // Rebuilding from these parts drops user info, port, query and fragment.
    const QUrl url(QString::fromStdString(link));
    return (url.scheme() + QStringLiteral("://") + url.host() + url.path()).toStdString();
}

std::string defaultDocumentDescription(const miravolt_api::Document &document, const QDateTime &now)
{
    if (isWebLink(document.link()))
        return formattedLink(document.link());
    // The "image/" test is case-sensitive, and an empty content type counts as a file.
    const char *kind = QString::fromStdString(document.contenttype()).startsWith(QStringLiteral("image/"))
                           ? " Image "
                           : " File ";
    return meta::objectTypeName(document.objectkey().objecttype()) + kind +
           now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString();
}

std::string shownDocumentDescription(const miravolt_api::Document &document)
{
    if (!document.documentdescription().empty())
        return document.documentdescription();
    // The description is empty by now, so this returns empty text instead of showing the raw
    // records link.
    if (beginsWith(document.link(), "trim://"))
        return document.documentdescription();
    return formattedLink(document.link());
}

std::string documentKindText(const miravolt_api::Document &document)
{
    if (beginsWith(document.link(), "trim://"))
        return "TRIM document: " + document.link();
    const auto type = meta::SupportedContentType::selectContentTypeForMimeType(document.contenttype());
    if (!type)
        return isWebLink(document.link()) ? "Web link" : "Unsupported";
    return type->description;
}

CreationLine documentCreationLine(const miravolt_api::Document &document)
{
    CreationLine line;
    // Both conditions are needed to hide the line. A missing creation time reads as 0 seconds,
    // which is not negative, so the line is still shown.
    if (document.createtime().seconds() < 0 && document.createdby() == "noone")
        return line;
    line.shown = true;
    line.time = meta::DateTimeValue(std::make_shared<google::protobuf::Timestamp>(document.createtime())).formattedValue();
    if (!document.createdby().empty())
        line.time += ",";
    line.createdBy = document.createdby();
    return line;
}

} // namespace documents
