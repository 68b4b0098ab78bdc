/*
 * Makes time-based UUID texts through libuuid, and checks the form, version and variant of a given
 * text.
 */
#include "admin/version_one_uuid.h"

#include <QRegularExpression>

#include <uuid/uuid.h>

namespace admin {

QString newVersionOneUuid()
{
    uuid_t id;
    uuid_generate_time(id);
    // Room for 36 characters and the terminating null.
    char text[37] = {};
    uuid_unparse_lower(id, text);
    return QString::fromLatin1(text);
}

bool isUuidTextOfVersion(const QString &text, int version)
{
    static const QRegularExpression form(QStringLiteral(
        "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-([0-9a-fA-F])[0-9a-fA-F]{3}-([0-9a-fA-F])[0-9a-fA-F]{3}-[0-9a-fA-F]{12}$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return false;
    const int shownVersion = match.captured(1).toInt(nullptr, 16);
    const int variant = match.captured(2).toInt(nullptr, 16);
    // The variant's top two bits must be 10: a (1010) masked with 1100 gives 1000 and passes, c
    // (1100) does not.
    return shownVersion == version && (variant & 0xC) == 0x8;
}

} // namespace admin
