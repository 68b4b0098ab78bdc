/*
 * Stores new entries before emitting changed(), so direct slots read them.
 */
#include "form/shared_field_filter.h"

namespace form {

void SharedFieldFilter::replace(QList<QVariantMap> entries)
{
    m_entries = std::move(entries);
    Q_EMIT changed();
}

} // namespace form

#include "moc_shared_field_filter.cpp"
