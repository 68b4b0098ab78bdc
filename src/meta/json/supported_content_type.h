#pragma once

// The document formats the client can show, upload and name, from the build asset
// "content_types.csv": a header row, then one row per format with its extensions (each with
// its dot, separated by ";", the first being the default), its description and its MIME type.

#include <QByteArray>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace meta {

struct SupportedContentType {
    std::string mimeType;
    std::string extensions;  // ".jpg;.jpeg"
    std::string description; // shown next to a document of this type

    friend bool operator==(const SupportedContentType &, const SupportedContentType &) = default;

    // The extensions before the first ";", white space removed, the dot kept (".jpg").
    std::string defaultFileExtension() const;

    static std::vector<std::string> toMimeTypes(const std::vector<SupportedContentType> &types);
    // Every extension of the types without its leading dot, in order ("jpg", "jpeg").
    static std::vector<std::string> toFileExtensions(const std::vector<SupportedContentType> &types);

    // The look-ups below read the loaded table: use them once supportedContentTypes() has
    // completed. Image types are those whose MIME type starts with "image/".
    static std::vector<std::string> allImageMimeTypes();
    static std::vector<std::string> allImageFileExtensions();
    static std::vector<std::string> allNonImageMimeTypes();
    static std::vector<std::string> allNonImageFileExtensions();

    // The first row whose MIME type contains the type and subtype of an HTTP content-type
    // value (parameters ignored, lower-cased: "Image/PNG; charset=utf-8" seeks "image/png";
    // a value without a subtype seeks "<value>/"); none for the empty text.
    static std::optional<SupportedContentType> selectContentTypeForMimeType(std::string_view mimeType);
    static bool isMimeTypeSupported(std::string_view mimeType);

    // The file name's part from its last "." on, letter case kept (".PDF"); "\" counts as "/".
    // None when the name has no ".".
    static std::optional<std::string> getFileExtension(std::string_view path);
    // Every row, in table order and once, that lists one of the ";"-separated extensions
    // (lower-cased, with their dots) exactly as the table writes it.
    static std::vector<SupportedContentType> selectContentTypeForFileExtension(std::string_view extensions);

    // The rows of a table text: the header dropped, rows of other than three fields skipped.
    // Throws std::runtime_error when the text does not parse.
    static std::vector<SupportedContentType> parseTable(const QByteArray &csv);
};

// The table, read from the asset once per run; every caller during the load waits for that
// one load. When the asset cannot be read or parsed, the stack trace and the error are
// printed and every waiting caller fails.
QCoro::Task<std::vector<SupportedContentType>> supportedContentTypes();

// Where the table text comes from (the asset "content_types.csv" by default). Installing a
// reader forgets the loaded table; returns the previous reader (tests).
using ContentTypesReader = std::function<QCoro::Task<QByteArray>()>;
ContentTypesReader setContentTypesReader(ContentTypesReader reader);

} // namespace meta
