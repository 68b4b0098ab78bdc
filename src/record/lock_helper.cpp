#include "record/lock_helper.h"

#include <QString>

namespace record {

bool LockHelper::locked() const
{
    return m_lock && m_lock->status_size() > 0;
}

bool LockHelper::hasStatus(std::string_view text) const
{
    if (!m_lock)
        return false;
    const QString wanted = QString::fromUtf8(text.data(), qsizetype(text.size()));
    for (const std::string &status : m_lock->status()) {
        if (QString::fromStdString(status).contains(wanted, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace record
