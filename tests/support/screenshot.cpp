#include "support/screenshot.h"

#include "test_support_gui_paths.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <zlib.h>

#include <cstring>

namespace testing_support {

namespace screenshot_png {

void appendBigEndian(QByteArray &out, quint32 value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

void appendChunk(QByteArray &out, const char (&type)[5], const QByteArray &data)
{
    appendBigEndian(out, quint32(data.size()));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    appendBigEndian(out, quint32(crc32(0, reinterpret_cast<const Bytef *>(out.constData() + start), uInt(out.size() - start))));
}

// The picture as a PNG file: 8-bit RGB, or RGBA where it has an alpha channel, as Qt's own
// writer stores a grab. Qt's writer (libpng) tries its five row filters on every row and keeps
// the best, which took most of a screenshot's time; here every row is stored unfiltered and
// deflated at zlib's fastest level: the same pixels in half the time, and a smaller file for the
// flat areas of a window.
QByteArray encoded(const QImage &picture)
{
    const bool alpha = picture.hasAlphaChannel();
    const QImage image = picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int width = image.width();
    const int height = image.height();
    const qsizetype rowBytes = qsizetype(width) * (alpha ? 4 : 3);
    QByteArray rows(qsizetype(height) * (rowBytes + 1), Qt::Uninitialized);
    char *row = rows.data();
    for (int y = 0; y < height; ++y) {
        *row++ = 0; // the row's filter: none
        std::memcpy(row, image.constScanLine(y), size_t(rowBytes));
        row += rowBytes;
    }
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK)
        return {};
    QByteArray compressed(qsizetype(deflateBound(&stream, uLong(rows.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(rows.data());
    stream.avail_in = uInt(rows.size());
    stream.next_out = reinterpret_cast<Bytef *>(compressed.data());
    stream.avail_out = uInt(compressed.size());
    const bool deflated = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    compressed.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    if (!deflated)
        return {};

    QByteArray header;
    appendBigEndian(header, quint32(width));
    appendBigEndian(header, quint32(height));
    // Bit depth 8; colour type RGB (2) or RGBA (6); deflate, adaptive filtering, no interlace.
    const char depthAndType[5] = {char(8), char(alpha ? 6 : 2), char(0), char(0), char(0)};
    header.append(depthAndType, 5);
    QByteArray physical;
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        appendBigEndian(physical, quint32(image.dotsPerMeterX()));
        appendBigEndian(physical, quint32(image.dotsPerMeterY()));
        physical.append(char(1)); // per metre
    }
    QByteArray file("\x89PNG\r\n\x1a\n", 8);
    appendChunk(file, "IHDR", header);
    if (!physical.isEmpty())
        appendChunk(file, "pHYs", physical);
    appendChunk(file, "IDAT", compressed);
    appendChunk(file, "IEND", {});
    return file;
}

} // namespace screenshot_png

QString screenshotDirectory()
{
    return QStringLiteral(MIRAVOLT_SCREENSHOT_DIR);
}

QString saveScreenshot(QWidget *widget, const QString &name)
{
    return savePicture(widget->grab().toImage(), name);
}

QString savePicture(const QImage &picture, const QString &name)
{
    const QString dir = screenshotDirectory();
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    const QByteArray png = screenshot_png::encoded(picture);
    QFile file(path);
    // Should the encoder fail, Qt's writer still saves the picture.
    if (png.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(png) != png.size())
        picture.save(path, "PNG", 85);
    return path;
}

} // namespace testing_support
