/*
 * Keeps call metadata as an ordered list of pairs that is searched from the front, and defines the
 * destructors of the abstract stream and channel.
 */
#include "api/channel.h"

namespace api {

Metadata::Metadata(std::initializer_list<Entry> entries)
{
    for (const auto &[name, value] : entries)
        add(name, value);
}

void Metadata::add(QByteArrayView name, QByteArrayView value)
{
    m_entries.emplace_back(name.toByteArray().toLower(), value.toByteArray());
}

std::optional<QByteArray> Metadata::value(QByteArrayView name) const
{
    for (const auto &[key, value] : m_entries) {
        // add() lowers the stored names, but the caller's spelling may differ.
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

CallStream::~CallStream() = default;

Channel::~Channel() = default;

} // namespace api
