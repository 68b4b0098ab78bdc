#include "support/temp_app_data.h"

#include "platform/app_paths.h"
#include "platform/documents_folder.h"

namespace testing_support {

TempAppData::TempAppData()
{
    platform::setApplicationDataFolder(m_dir.path());
    // The documents the client keeps for the user go below it too.
    platform::setApplicationDocumentsFolder(m_dir.path() + QStringLiteral("/Documents/Miravolt"));
}

TempAppData::~TempAppData()
{
    platform::setApplicationDataFolder(QString());
    platform::setApplicationDocumentsFolder(QString());
}

} // namespace testing_support
