#include "support/screenshot.h"

#include "test_support_gui_paths.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

namespace testing_support {

namespace screenshot_png {

// Writes the picture as a PNG file: 8-bit RGB, or RGBA where it has an alpha channel, as Qt's
// own writer stores a grab. Qt's writer lets libpng try its five row filters on every row and
// keep the best, which took most of a screenshot's time; here every row is stored unfiltered
// and deflated at zlib's fastest level: the same pixels in half the time, and a smaller file
// for the flat areas of a window. False when libpng fails (the caller falls back on Qt's
// writer).
bool write(const QImage &picture, const QString &path)
{
    const bool alpha = picture.hasAlphaChannel();
    const QImage image = picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(QFile::encodeName(path).constData(), "wb"),
                                                               &std::fclose);
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_const_bytep> rows(std::size_t(image.height()));
    for (int y = 0; y < image.height(); ++y)
        rows[std::size_t(y)] = image.constScanLine(y);
    // libpng reports its errors by a long jump back here: nothing above holds a destructor
    // that the jump could skip but the rows, the file and the image, all made before it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0)
        png_set_pHYs(png, info, png_uint_32(image.dotsPerMeterX()), png_uint_32(image.dotsPerMeterY()),
                     PNG_RESOLUTION_METER);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    png_write_rows(png, const_cast<png_bytepp>(rows.data()), png_uint_32(rows.size()));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fflush(file.get()) == 0;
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
    // Should libpng fail, Qt's writer still saves the picture.
    if (!screenshot_png::write(picture, path))
        picture.save(path, "PNG", 85);
    return path;
}

} // namespace testing_support
