#pragma once

#include <QString>

namespace platform {

// The folder of the documents the client keeps for the user (downloaded and uploaded document
// files): the platform's documents location followed by "Miravolt". Not created here.
QString applicationDocumentsFolder();

// Points the documents folder elsewhere (tests use a temporary folder); an empty path restores
// the standard location.
void setApplicationDocumentsFolder(const QString &path);

} // namespace platform
