// The photo's pictures without a display: the JPEG body made from an image file (opaque,
// same size, baseline, quality 80, no subsampling, EXIF and colour profile kept), data
// addresses, and a photo change over a fake file chooser and a fake profile update: cancel,
// success, refusal, an unreadable file and two changes at once.
#include "admin/profile/jpeg_writer.h"
#include "admin/profile/profile_photo_state.h"
#include "admin/profile/profile_picture.h"
#include "api/signin/session_actions.h"
#include "meta/json/supported_content_type.h"
#include "meta/results/err.h"
#include "meta/settings/unknown_error_notification.h"
#include "support/run_task.h"
#include "widgets/files/file_chooser.h"

#include "profile_session_models.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace profile_photo_test {

// The picture never touches the disk: QBuffer writes straight into `bytes`, so the array is
// complete once save returns. The format has to be named because a buffer has no file suffix to
// derive it from.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The segments of a JPEG file up to the start of its scan: marker and body.
std::vector<std::pair<int, QByteArray>> jpegSegments(const QByteArray &jpeg)
{
    // The walk starts at 2 to skip the two-byte start-of-image marker, which has no length. The
    // stored length is big-endian and counts its own two bytes but not the marker. With a length
    // of 67 the body is 65 bytes and `at` moves on by 69. The test also needs the scan header to
    // end the walk, since the compressed data after it is not divided into segments with lengths.
    std::vector<std::pair<int, QByteArray>> segments;
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF) {
        const int marker = uchar(jpeg[at + 1]);
        const int length = (uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]);
        segments.emplace_back(marker, jpeg.mid(at + 4, length - 2));
        if (marker == 0xDA)
            break;
        at += 2 + length;
    }
    return segments;
}

QByteArray decodedBody(const QString &base64)
{
    // The strict option makes a stray character fail the decoding, where the default would skip it
    // silently. toLatin1 loses nothing because base64 uses ASCII characters only.
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    EXPECT_TRUE(decoded);
    return *decoded;
}

TEST(ProfilePictureJpeg, ATransparentPngBecomesAnOpaqueBaselineJpegOfTheSameSize)
{
    // Width and height differ so that swapped dimensions would show. The left half is opaque red
    // and the right half stays fully transparent. Qt::transparent is black with alpha 0, so merely
    // dropping the alpha channel would leave that half black, not white.
    QImage png(64, 40, QImage::Format_ARGB32);
    png.fill(Qt::transparent);
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 40; ++y)
            png.setPixelColor(x, y, QColor(200, 20, 20));
    const std::optional<QString> base64 = admin::getBase64EncodedResizedImageString(encoded(png, "PNG"));
    ASSERT_TRUE(base64);
    EXPECT_EQ(base64->size() % 4, 0) << "padded";
    const QByteArray jpeg = decodedBody(*base64);
    ASSERT_TRUE(jpeg.startsWith("\xFF\xD8"));
    const QImage back = QImage::fromData(jpeg, "JPEG");
    EXPECT_EQ(back.size(), QSize(64, 40));
    EXPECT_FALSE(back.hasAlphaChannel());
    // Both samples lie well away from the colour edge at x = 32, and the limits leave room for
    // JPEG loss: red went in as 200 and only has to stay above 170.
    EXPECT_GT(back.pixelColor(60, 20).lightness(), 245) << "transparency laid on white";
    EXPECT_GT(back.pixelColor(10, 20).red(), 170);

    bool baseline = false;
    int tables = 0;
    for (const auto &[marker, body] : jpegSegments(jpeg)) {
        EXPECT_NE(marker, 0xC2) << "not progressive";
        if (marker == 0xC0) {
            baseline = true;
            // In a frame header the component count follows one byte of precision and two bytes
            // each of height and width, hence index 5. ASSERT leaves the test here, so the loop
            // below does not index components that are absent.
            ASSERT_EQ(uchar(body[5]), 3) << "three components";
            // Each component takes three bytes from index 6: its number, its sampling factors and
            // its table. For c = 1 the sampling byte is body[10]. 0x11 means factor 1 both across
            // and down, and having it on all three components means the colour is not subsampled.
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(uchar(body[6 + 3 * c + 1]), 0x11) << "component " << c << " sampled 1 x 1";
        }
        // Quality 80 scales the standard tables by 40 %: the first luminance entry 16 gives 6,
        // the first chrominance entry 17 gives 7.
        for (qsizetype at = 0; marker == 0xDB && at + 65 <= body.size(); at += 65) {
            // One segment may carry several tables, each a leading byte plus 64 entries, which is
            // why the loop steps by 65. The low half of the leading byte is the table number and
            // the high half the entry size, with 0 for 8 bits.
            const int table = uchar(body[at]) & 0x0F;
            EXPECT_EQ(uchar(body[at]) >> 4, 0) << "8-bit entries";
            // The scaled values are rounded to the nearest whole number: 16 x 0.4 = 6.4 becomes 6,
            // and 17 x 0.4 = 6.8 becomes 7.
            EXPECT_EQ(uchar(body[at + 1]), table == 0 ? 6 : 7) << "table " << table;
            ++tables;
        }
    }
    EXPECT_TRUE(baseline) << "a SOF0 frame";
    // Tables are counted, not segments, so the check holds whether the encoder writes both into
    // one segment or gives each its own.
    EXPECT_EQ(tables, 2);
}

TEST(ProfilePictureJpeg, AJpegKeepsItsExifSegmentAndColourProfile)
{
    QImage photo(20, 10, QImage::Format_RGB32);
    photo.fill(QColor(30, 120, 200));
    QByteArray source = encoded(photo, "JPEG");
    // An APP1 "Exif" segment and an APP2 colour profile right after the start of the image.
    const QByteArray exif = QByteArray("Exif\0\0", 6) + QByteArray("MM\0*\0\0\0\x08\0\0", 10);
    const QByteArray icc = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    ASSERT_FALSE(icc.isEmpty());
    // The explicit size of 2 takes exactly the marker bytes. The segment length follows, high byte
    // first, and includes its own two bytes: the 16 bytes of `exif` give 18, written as 0x00 0x12.
    QByteArray app1("\xFF\xE1", 2);
    app1 += char((exif.size() + 2) >> 8);
    app1 += char((exif.size() + 2) & 0xFF);
    app1 += exif;
    QByteArray app2("\xFF\xE2", 2);
    // A profile segment opens with a 12-byte identifier, its closing zero included, then the
    // chunk's number and the number of chunks, here 1 of 1. The sizes are spelled out because a
    // plain C string would end at the first zero byte.
    const QByteArray iccBody = QByteArray("ICC_PROFILE\0", 12) + char(1) + char(1) + icc;
    app2 += char((iccBody.size() + 2) >> 8);
    app2 += char((iccBody.size() + 2) & 0xFF);
    app2 += iccBody;
    // Position 2 is directly behind the start-of-image marker, so both segments come before
    // whatever the encoder wrote itself.
    source.insert(2, app1 + app2);

    const std::optional<QString> base64 = admin::getBase64EncodedResizedImageString(source);
    ASSERT_TRUE(base64);
    const admin::JpegMarkers kept = admin::readJpegMarkers(decodedBody(*base64));
    // The EXIF data is compared with its "Exif" identifier still in front, while the profile is
    // compared without the ICC_PROFILE identifier and chunk bytes.
    EXPECT_EQ(kept.exif, exif);
    EXPECT_EQ(kept.iccProfile, icc);

    QImage tagged(8, 8, QImage::Format_RGB32);
    tagged.fill(Qt::green);
    tagged.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const std::optional<QString> fromPng = admin::getBase64EncodedResizedImageString(encoded(tagged, "PNG"));
    ASSERT_TRUE(fromPng);
    EXPECT_EQ(QImage::fromData(decodedBody(*fromPng)).colorSpace(), QColorSpace(QColorSpace::DisplayP3))
        << "the colour profile of another format goes along too";
}

TEST(ProfilePictureJpeg, BytesThatAreNoImageAndAddressesThatAreNoData)
{
    EXPECT_EQ(admin::getBase64EncodedResizedImageString(QByteArray("not an image at all")), std::nullopt);
    EXPECT_EQ(admin::getBase64EncodedResizedImageString(QByteArray()), std::nullopt);
    // These bytes begin like a real JPEG, so looking at the signature alone would not be enough to
    // reject them. The escape ends at E0 because g is not a hex digit, which makes 4 + 7 = 11
    // bytes.
    EXPECT_EQ(admin::getBase64EncodedResizedImageString(QByteArray("\xFF\xD8\xFF\xE0garbage", 11)), std::nullopt);
    // A hand-written try block is used so that the message can be compared too. An exception of
    // another type escapes the handler and fails the test.
    try {
        admin::makeMemoryImageFromDataUrl(QUrl(QStringLiteral("https://pictures.example.test/me.jpg")));
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument &error) {
        EXPECT_STREQ(error.what(), "Unsupported data url");
    }
    QImage dot(3, 2, QImage::Format_RGB32);
    dot.fill(Qt::red);
    // The bytes are PNG although the helper is named for JPEG. The expected 3 x 2 size means
    // decoding has to go by the content.
    const QUrl address(admin::jpegDataUrl(QString::fromLatin1(encoded(dot, "PNG").toBase64())));
    EXPECT_EQ(admin::makeMemoryImageFromDataUrl(address).size(), QSize(3, 2));
}

// Answers the photo dialog with a path, or cancels; records the extensions offered.
class FakePhotoChooser final : public widgets::FileChooser {
public:
    QCoro::Task<std::optional<QString>> chooseFile(QWidget *, QStringList extensions) override
    {
        offered = extensions;
        co_return answer;
    }
    // Empty until a test sets it, so an untouched chooser behaves like a cancelled dialog.
    std::optional<QString> answer;
    QStringList offered;
};

class ProfilePhotoChangeTest : public ::testing::Test {
protected:
    ProfilePhotoChangeTest()
    {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(QColor(0, 128, 0, 128));
        pngPath = dir.filePath(QStringLiteral("me.png"));
        image.save(pngPath, "PNG");
        previousPoster = meta::setNotificationPoster([this](const meta::UnknownErrorNotification &n) { posted.push_back(n); });
        // The updater only stores the request and answers nothing. A change therefore stays in
        // flight until the test calls answer(), which makes the busy state observable in between.
        state.setProfileUpdater([this](api::UpdateProfileParameters parameters) { updates.push_back(std::move(parameters)); });
        state.onPictureChanged = [this](const QUrl &picture) { changedTo.push_back(picture); };
    }
    // The poster captures `this`, so it has to be replaced before the fixture goes. The destructor
    // body runs before the members are destroyed, so `posted` still exists at that point.
    ~ProfilePhotoChangeTest() override { meta::setNotificationPoster(previousPoster); }

    // `update` is the position in sending order. The stored callback runs directly, so the state
    // can be checked as soon as this returns.
    void answer(std::size_t update, bool succeed)
    {
        if (succeed)
            updates[update].onResult(meta::Result<api::EmptyResponse>::success(api::EmptyResponse{}));
        else
            updates[update].onResult(meta::Result<api::EmptyResponse>(meta::FailurePtr(
                std::make_shared<meta::Err>(meta::ErrStatusCode::failed_precondition, "refused"))));
    }

    QTemporaryDir dir;
    QString pngPath;
    // Declaration order matters: the session and the chooser are in place before `state` is built
    // and outlive it, and `scopedChooser` needs `chooser` to exist first.
    testing_support::ScopedSession session{profile_testing::profileModel({.profilePicture = "https://x.test/me.png"})};
    FakePhotoChooser chooser;
    widgets::ScopedFileChooser scopedChooser{chooser};
    admin::ProfilePhotoState state;
    std::vector<api::UpdateProfileParameters> updates;
    std::vector<QUrl> changedTo;
    std::vector<meta::UnknownErrorNotification> posted;
    meta::NotificationPoster previousPoster;
};

TEST_F(ProfilePhotoChangeTest, ACancelDoesNothingAndAChosenImageIsSentAsAJpegDataUrl)
{
    testing_support::runTask(meta::supportedContentTypes());
    testing_support::runTask(state.choosePhoto(nullptr));
    EXPECT_TRUE(updates.empty());
    EXPECT_FALSE(state.busy());
    const auto images = meta::SupportedContentType::allImageFileExtensions();
    EXPECT_EQ(chooser.offered.size(), qsizetype(images.size()));
    EXPECT_TRUE(chooser.offered.contains("png"));

    chooser.answer = pngPath;
    testing_support::runTask(state.choosePhoto(nullptr));
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_TRUE(state.busy());
    const QString sent = QString::fromStdString(updates[0].profilePicture);
    ASSERT_TRUE(sent.startsWith("data:image/jpeg;base64,"));
    // 23 is the length of the prefix checked above, so mid(23) leaves only the base64 text.
    EXPECT_FALSE(QImage::fromData(decodedBody(sent.mid(23)), "JPEG").isNull());
    EXPECT_EQ(state.pictureAddress(), QUrl("https://x.test/me.png")) << "the old picture until the server agrees";

    answer(0, true);
    EXPECT_FALSE(state.busy());
    EXPECT_EQ(state.pictureAddress(), QUrl(sent));
    // The stored address is now the data address that was sent, so the picture comes from memory
    // and no longer from the network.
    EXPECT_EQ(state.source(), admin::PictureSource::Memory);
    ASSERT_EQ(changedTo.size(), 1u);
    EXPECT_EQ(changedTo[0], QUrl(sent));
}

TEST_F(ProfilePhotoChangeTest, ARefusalKeepsThePictureAndOverlappingChangesStayBusyUntilBothEnd)
{
    state.changePhotoFromFile(pngPath);
    state.changePhotoFromFile(pngPath);
    ASSERT_EQ(updates.size(), 2u);
    // The first change ends while the second is unanswered. A plain flag cleared by whichever
    // answer arrives first would already report idle here, so the state has to account for both.
    answer(0, false);
    EXPECT_TRUE(state.busy()) << "the second change still runs";
    EXPECT_EQ(state.pictureAddress(), QUrl("https://x.test/me.png"));
    answer(1, false);
    EXPECT_FALSE(state.busy());
    EXPECT_EQ(state.pictureAddress(), QUrl("https://x.test/me.png"));
    EXPECT_TRUE(changedTo.empty());
    EXPECT_TRUE(posted.empty()) << "a refusal shows no message here";
}

TEST_F(ProfilePhotoChangeTest, AnUnreadableFilePostsAnErrorAndAFileThatIsNoImageSendsNothing)
{
    state.changePhotoFromFile(dir.filePath(QStringLiteral("missing.png")));
    EXPECT_FALSE(state.busy());
    EXPECT_TRUE(updates.empty());
    // ASSERT protects the access to posted[0] below. The message must contain the file's name so
    // that the user can tell which file failed.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_NE(posted[0].error->toString().find("missing.png"), std::string::npos);

    // The suffix says PNG but the content is text, so the bytes have to decide. Closing the file
    // flushes it before the state reads it.
    QFile text(dir.filePath(QStringLiteral("notes.png")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just words");
    text.close();
    state.changePhotoFromFile(text.fileName());
    EXPECT_FALSE(state.busy());
    EXPECT_TRUE(updates.empty());
    // Still the one message from the missing file: a readable file that is no image ends quietly.
    EXPECT_EQ(posted.size(), 1u);
}

} // namespace profile_photo_test
