#pragma once

namespace app {

// The screens of "View Documents Folder": the hierarchy picker over the document store and the
// document viewer.
void installDocumentsFolderScreens();

} // namespace app
