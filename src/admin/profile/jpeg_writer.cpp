/*
 * Extracts the Exif and ICC data of a JPEG and compresses a QImage to a new JPEG that can carry
 * such data. Both directions use libjpeg through a helper whose error manager jumps back to a
 * setjmp point, so a fatal library error becomes a false return. The public functions turn that
 * into empty markers or no result.
 */
#include "admin/profile/jpeg_writer.h"

#include <QPainter>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace admin {

namespace {

// libjpeg's error manager that jumps back instead of ending the program.
struct JumpingErrorManager {
    // This has to stay the first member, because jumpOnError casts libjpeg's pointer to it back to
    // the whole struct.
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg requires that its error_exit handler does not return; the jump makes the running
// helper's setjmp return 1.
void jumpOnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JumpingErrorManager *>(info->err)->jump, 1);
}

void silentMessage(j_common_ptr) {}

bool isExif(const jpeg_saved_marker_ptr marker)
{
    // Other data such as XMP also uses APP1, so the six-byte signature decides; the length test
    // keeps memcmp inside the marker.
    return marker->marker == JPEG_APP0 + 1 && marker->data_length >= 6 && std::memcmp(marker->data, "Exif\0\0", 6) == 0;
}

// Fills `markers` from the header of `bytes`; false when libjpeg gave up. Holds no C++ object
// that a jump could skip.
bool readMarkersInto(const QByteArray &bytes, JpegMarkers &markers)
{
    jpeg_decompress_struct info;
    JumpingErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jumpOnError;
    errors.base.output_message = silentMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    // libjpeg discards these markers unless asked to save them before the header is read. APP1
    // holds Exif and APP2 the ICC profile.
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        // The first Exif marker wins. It is copied, signature included, because destroying the
        // decompressor frees the marker list.
        if (isExif(marker) && markers.exif.isEmpty())
            markers.exif = QByteArray(reinterpret_cast<const char *>(marker->data), int(marker->data_length));
    }
    JOCTET *icc = nullptr;
    unsigned int iccLength = 0;
    // A profile may be split over several APP2 markers; this call joins them in a malloc buffer
    // that the caller must free.
    if (jpeg_read_icc_profile(&info, &icc, &iccLength)) {
        markers.iccProfile = QByteArray(reinterpret_cast<const char *>(icc), int(iccLength));
        std::free(icc);
    }
    jpeg_destroy_decompress(&info);
    return true;
}

// Compresses `rgb` rows (RGB888) into `out`; false when libjpeg gave up.
bool compressInto(const QImage &rgb, int quality, const JpegMarkers &markers, unsigned char **out, unsigned long *size)
{
    jpeg_compress_struct info;
    JumpingErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jumpOnError;
    errors.base.output_message = silentMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    // Given a null buffer, libjpeg allocates one and reports its final address and length when
    // compression finishes.
    jpeg_mem_dest(&info, out, size);
    info.image_width = JDIMENSION(rgb.width());
    info.image_height = JDIMENSION(rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so it is set before this call, and quality
    // and sampling are adjusted after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // Factors of 1 keep the colour channels at full resolution instead of the halved default.
    for (int c = 0; c < info.num_components; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    // Markers must be written after compression has started and before the first row.
    if (!markers.exif.isEmpty())
        jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>(markers.exif.constData()),
                          static_cast<unsigned int>(markers.exif.size()));
    if (!markers.iccProfile.isEmpty())
        jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET *>(markers.iccProfile.constData()),
                               static_cast<unsigned int>(markers.iccProfile.size()));
    while (info.next_scanline < info.image_height) {
        // Rows are fetched one by one because QImage pads them to four bytes: 5 pixels take 15
        // bytes but occupy 16. jpeg_write_scanlines advances next_scanline, which ends the loop.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

JpegMarkers readJpegMarkers(const QByteArray &bytes)
{
    JpegMarkers markers;
    // Bytes without the JPEG start marker never reach libjpeg, and markers collected before a
    // failure are dropped.
    if (!bytes.startsWith("\xFF\xD8") || !readMarkersInto(bytes, markers))
        return {};
    return markers;
}

std::optional<QByteArray> writeBaselineJpeg(const QImage &image, int quality, const JpegMarkers &markers)
{
    if (image.isNull())
        return std::nullopt;
    QImage rgb(image.size(), QImage::Format_RGB888);
    // JPEG has no transparency, so see-through pixels turn white.
    rgb.fill(Qt::white);
    {
        // The inner block ends the painter before the rows are read.
        QPainter painter(&rgb);
        painter.drawImage(0, 0, image);
    }
    unsigned char *out = nullptr;
    unsigned long size = 0;
    const bool written = compressInto(rgb, quality, markers, &out, &size);
    std::optional<QByteArray> jpeg;
    if (written && out)
        jpeg = QByteArray(reinterpret_cast<const char *>(out), qsizetype(size));
    std::free(out);
    return jpeg;
}

} // namespace admin
