#include "platform/font_database.h"

#include <QFontDatabase>

namespace platform {

void prepareFontDatabase()
{
    static_cast<void>(QFontDatabase::families());
}

} // namespace platform
