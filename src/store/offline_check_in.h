#pragma once

// The writers of the offline copy: each chunk of a downloaded copy goes into the offline
// tables of the connection's database in one transaction. Every stored message is its
// numbered JSON text; a sub-message absent in the chunk is stored as "{}".

#include "store/sqlite_connection.h"

#include "wire/forms/numbered_json.h"

#include "miravolt_software/api_v4/enums.pb.h"


#include <stdexcept>
#include <string>

// The messages these declarations name; the files that use them include their headers.
namespace miravolt_api {
class DownloadOfflineStreamDataResult;
} // namespace miravolt_api

namespace store {

// The kind of data a chunk carries: the field of its one choice that is set.
enum class DownloadDataType {
    listAssetTypeEntityStreamData,
    listFiltersResultData,
    functionListHeadersStream,
    orgUnitListHeaders,
    locationListHeaders,
    actionCategoryListHeaders,
    objectHeaderList,
    resourceListHeaders,
    codeListsResult,
    attributeSetFieldNamesList,
    contractorListData,
    masterActionListData,
    viewListFindResultData,
    mapObjectsResultData,
    mapData,
    listAssetsEntityData,
    listActionsEntityData,
    listDefectsEntityData,
    listRequestsEntityData,
    listAttributeSetData,
    enumerationListData,
    unKnown,
};
DownloadDataType downloadDataType(const miravolt_api::DownloadOfflineStreamDataResult &chunk);

// The name of an object type without its "ObjectType_" prefix ("Asset").
std::string objectTypeName(miravolt_api::ObjectType type);

// The names under which the context lists are stored in context_list_data.
inline constexpr const char *kContractorsContext = "Contractors";
inline constexpr const char *kMasterActionsContext = "Master Actions";
inline constexpr const char *kEnumerationContext = "EnumerationType";

// The key text of an object row: the numbered JSON of the key of that type and id.
std::string objectDataKey(miravolt_api::ObjectType type, std::int32_t id);

// A stored column's message; an empty one for NULL. A text that does not read raises
// std::runtime_error naming `what`.
template <typename Message>
Message decodeStored(const SqlValue &value, const char *what)
{
    Message message;
    const std::optional<std::string> text = sqlText(value);
    if (text && !wire::mergeFromNumberedJson(*text, message))
        throw std::runtime_error(std::string("the stored ") + what + " does not read");
    return message;
}

// Stores `chunk` on `connection` (on the database's worker): the reads that a merge needs
// first, then every row of the chunk in one transaction, "OR REPLACE". A chunk with nothing
// to write opens no transaction. A failure rolls the chunk back and is raised.
void checkInOfflineChunk(SqliteConnection &connection, const miravolt_api::DownloadOfflineStreamDataResult &chunk);

} // namespace store
