#pragma once

#include <string_view>

namespace api {

// The gates on the current API session (the session store's): its API version, and the
// permissions and feature flags of its summary. Without an API session every version gate is
// closed, so olderThanApiVersion is true, and every permission and feature test is false.

bool equalOrNewerThanApiVersion(std::string_view version);
bool olderThanApiVersion(std::string_view version);

bool reportsFunctionalityVersionCheck();
bool previewWorkOrderFunctionalityVersionCheck();
bool canEditResources();
bool canReadResources();
bool canEditKnowledge();
bool isKnowledgeBasePermitted();
bool isCodeEditorPermitted();

} // namespace api
