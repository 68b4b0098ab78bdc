/*
 * Presents a slice of a file as a random-access device whose positions start at 0. The file's own
 * position is the cursor: open and seek place it, and readData continues from it.
 */
#include "api/http/file_range_device.h"

#include <algorithm>

namespace api {

// An end before the begin gives an empty range: 10 and 4 are kept as [10, 10).
FileRangeDevice::FileRangeDevice(const QString &path, qint64 begin, qint64 end, Observer observer, QObject *parent)
    : QIODevice(parent)
    , m_file(path)
    , m_begin(begin)
    , m_end(std::max(begin, end))
    , m_observer(std::move(observer))
{
}

bool FileRangeDevice::open(OpenMode mode)
{
    if ((mode & WriteOnly) || !m_file.open(QIODevice::ReadOnly)) {
        setErrorString(m_file.errorString());
        return false;
    }
    if (m_file.size() < m_end || !m_file.seek(m_begin)) {
        setErrorString(QStringLiteral("%1 is shorter than the %2 bytes to send").arg(m_file.fileName()).arg(m_end));
        m_file.close();
        return false;
    }
    // Unbuffered stops QIODevice from reading ahead, which would move the file's position past
    // pos().
    return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void FileRangeDevice::close()
{
    QIODevice::close();
    m_file.close();
}

bool FileRangeDevice::seek(qint64 position)
{
    if (position < 0 || position > size() || !m_file.seek(m_begin + position))
        return false;
    return QIODevice::seek(position);
}

qint64 FileRangeDevice::readData(char *data, qint64 maxSize)
{
    const qint64 at = m_file.pos();
    // For the range [100, 250) with the file at 240, a request for 64 bytes is cut to 10.
    const qint64 wanted = std::min(maxSize, m_end - at);
    if (wanted <= 0)
        return 0;
    const qint64 read = m_file.read(data, wanted);
    if (read > 0 && m_observer)
        m_observer(at, QByteArrayView(data, read));
    return read;
}

} // namespace api
