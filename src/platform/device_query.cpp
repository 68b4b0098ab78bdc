#include "platform/device_query.h"

#include <QFile>

#include <stdexcept>

namespace platform {

namespace {

std::function<DeviceDescription()> &override()
{
    static std::function<DeviceDescription()> query;
    return query;
}

QByteArray readSystemFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read " + path + ": " + file.errorString()).toStdString());
    return file.readAll();
}

// The value of `key` in an os-release text, without its quotes.
QString osReleaseValue(const QByteArray &text, const QByteArray &key)
{
    for (const QByteArray &line : text.split('\n')) {
        if (!line.startsWith(key + '='))
            continue;
        QByteArray value = line.mid(key.size() + 1).trimmed();
        if (value.size() >= 2 && (value.startsWith('"') || value.startsWith('\'')) && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return QString::fromUtf8(value);
    }
    return QString();
}

DeviceDescription systemQuery()
{
    const QString id = QString::fromLatin1(readSystemFile(QStringLiteral("/etc/machine-id")).trimmed());
    if (id.isEmpty())
        throw std::runtime_error("/etc/machine-id holds no id");
    const QByteArray release = readSystemFile(QStringLiteral("/etc/os-release"));
    return DeviceDescription{id, osReleaseValue(release, "NAME"), osReleaseValue(release, "VERSION_ID")};
}

} // namespace

DeviceDescription queryDevice()
{
    if (override())
        return override()();
    return systemQuery();
}

void setDeviceQuery(std::function<DeviceDescription()> query)
{
    override() = std::move(query);
}

} // namespace platform
