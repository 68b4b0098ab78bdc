#include "support/temp_app_data.h"

#include "platform/app_paths.h"

namespace testing_support {

TempAppData::TempAppData()
{
    platform::setApplicationDataFolder(m_dir.path());
}

TempAppData::~TempAppData()
{
    platform::setApplicationDataFolder(QString());
}

} // namespace testing_support
