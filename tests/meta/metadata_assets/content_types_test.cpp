// The shipped content-types table.

#include "meta/json/supported_content_type.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using meta::SupportedContentType;

namespace {

// Gives the first matching row's type, or "(none)" when no row matches, so an unknown extension
// can sit in the same table of cases as the known ones.
std::string mimeTypeOf(const char *extension)
{
    const auto rows = SupportedContentType::selectContentTypeForFileExtension(extension);
    return rows.empty() ? std::string("(none)") : rows.front().mimeType;
}

} // namespace

// The closing loop puts a dot before each listed extension, because the look-up is given
// extensions with their dot.
TEST(ShippedContentTypes, MapTheCommonExtensions)
{
    meta::setContentTypesReader(nullptr); // the shipped asset
    // The look-ups below are not handed this table, so it is loaded before the first of them.
    const std::vector<SupportedContentType> table = testing_support::runTask(meta::supportedContentTypes());
    EXPECT_GT(table.size(), 20u);

    // The upper-case .PDF must find the same row as .pdf, so the look-up has to ignore case.
    const std::pair<const char *, const char *> cases[] = {
        {".pdf", "application/pdf"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {".PDF", "application/pdf"},
        {".nosuchext", "(none)"},
    };
    for (const auto &[extension, mimeType] : cases)
        EXPECT_EQ(mimeTypeOf(extension), mimeType) << extension;
    // Each extension names one format only, so the look-up cannot pick a wrong one.
    for (const std::string &extension : SupportedContentType::toFileExtensions(table))
        EXPECT_EQ(SupportedContentType::selectContentTypeForFileExtension("." + extension).size(), 1u) << extension;
}
