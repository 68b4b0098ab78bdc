/*
 * Loads a CSV table of content types, caches it for the whole process and answers look-ups by MIME
 * type and file extension. supportedContentTypes() returns the cache, joins a running load or
 * starts one; load() fetches the bytes through the reader, parses them and publishes the rows
 * first to the cache, then to the promise. The look-ups are synchronous and see just the cache, so
 * they find nothing until a load has succeeded. The shared state has no lock, so loading and
 * look-ups belong on one thread.
 */
#include "meta/json/supported_content_type.h"

#include "meta/runtime/assets.h"
#include "meta/log/console.h"
#include "meta/results/stack_trace.h"
#include "meta/results/exception_text.h"

#include <csv.h>

#include <QFuture>
#include <QPromise>

#include <QCoroFuture>

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>

namespace meta {

namespace {

using Table = std::vector<SupportedContentType>;

// A load in progress is marked by `running`, a successful one by `cached`. After a failure neither
// is set by that load, so the next request tries again. An empty `reader` stands for
// readAssetTable.
struct TableState {
    std::optional<Table> cached;
    std::optional<QFuture<Table>> running;
    ContentTypesReader reader;
};

TableState &state()
{
    static TableState s;
    return s;
}

QCoro::Task<QByteArray> readAssetTable()
{
    co_return co_await getAsset(QStringLiteral("content_types.csv"));
}

// The reference points into the cache and goes stale once setContentTypesReader resets it, so it
// must not be kept across a suspension.
const Table &loadedTable()
{
    static const Table none;
    return state().cached ? *state().cached : none;
}

bool isImage(const SupportedContentType &type)
{
    return type.mimeType.starts_with("image/");
}

Table rowsWhere(bool image)
{
    Table rows;
    for (const SupportedContentType &type : loadedTable())
        if (isImage(type) == image)
            rows.push_back(type);
    return rows;
}

// Empty parts are kept: "" gives one empty part and ".jpg;" gives ".jpg" and "". For ".jpg;.jpeg"
// the separator is at 4, so the first part is characters 0 to 3 and the next search starts at 5.
std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

bool isSpace(char c)
{
    // std::isspace is undefined for negative values, which a plain char can hold for non-ASCII
    // bytes.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// libcsv hands over fields and row ends; every field is kept as text.
struct CsvRows {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> current;

    static void field(void *data, std::size_t size, void *self)
    {
        static_cast<CsvRows *>(self)->current.emplace_back(static_cast<const char *>(data), size);
    }
    static void rowEnd(int, void *self)
    {
        auto *rows = static_cast<CsvRows *>(self);
        rows->rows.push_back(std::move(rows->current));
        // A moved-from vector has unspecified content; clearing it makes sure that the next row
        // starts empty.
        rows->current.clear();
    }
};

// Fields keep their blanks.
int noSpaces(unsigned char)
{
    return 0;
}

// The caller drops the returned task. The coroutine runs up to its first real suspension inside
// the call and later finishes by itself, with its own shared pointer keeping the promise alive.
QCoro::Task<void> load(std::shared_ptr<QPromise<Table>> promise)
{
    try {
        // A copy, so that installing another reader during the wait does not destroy the function
        // whose coroutine is still running.
        const ContentTypesReader reader = state().reader ? state().reader : ContentTypesReader(readAssetTable);
        Table table = SupportedContentType::parseTable(co_await reader());
        // The cache is filled and `running` cleared before the promise reports, so a caller
        // resumed by the result already finds the table in the look-ups.
        state().cached = table;
        state().running.reset();
        promise->addResult(std::move(table));
    } catch (...) {
        const std::optional<StackTrace> trace = StackTrace::current();
        consolePrint((trace ? trace->text() : std::string()) + " " + exceptionText(std::current_exception()));
        // Without this, later calls would join the failed load instead of starting a new one.
        state().running.reset();
        promise->setException(std::current_exception());
    }
    // Needed after success and failure alike: the future counts as finished only from here on.
    promise->finish();
}

} // namespace

std::string SupportedContentType::defaultFileExtension() const
{
    // Without a ";" find() gives npos and substr takes the whole text; for ".jpg;.jpeg" it gives
    // 4, hence ".jpg".
    return trimmed(std::string_view(extensions).substr(0, extensions.find(';')));
}

std::vector<std::string> SupportedContentType::toMimeTypes(const std::vector<SupportedContentType> &types)
{
    std::vector<std::string> out;
    for (const SupportedContentType &type : types)
        out.push_back(type.mimeType);
    return out;
}

std::vector<std::string> SupportedContentType::toFileExtensions(const std::vector<SupportedContentType> &types)
{
    std::vector<std::string> out;
    for (const SupportedContentType &type : types)
        for (std::string &extension : split(type.extensions, ';'))
            out.push_back(extension.starts_with('.') ? extension.substr(1) : extension);
    return out;
}

std::vector<std::string> SupportedContentType::allImageMimeTypes()
{
    return toMimeTypes(rowsWhere(true));
}

std::vector<std::string> SupportedContentType::allImageFileExtensions()
{
    return toFileExtensions(rowsWhere(true));
}

std::vector<std::string> SupportedContentType::allNonImageMimeTypes()
{
    return toMimeTypes(rowsWhere(false));
}

std::vector<std::string> SupportedContentType::allNonImageFileExtensions()
{
    return toFileExtensions(rowsWhere(false));
}

// Cuts the type out of the header value, lowers it and searches the table for it as a substring.
// For " Image/PNG; charset=utf-8" start is 1 and end is 10, leaving "Image/PNG", which seeks
// "image/png"; a bare "image" seeks "image/" and so takes the first row containing that. The
// table's own text is not lowered, so its MIME types must be in lower case to match.
std::optional<SupportedContentType> SupportedContentType::selectContentTypeForMimeType(std::string_view mimeType)
{
    if (mimeType.empty())
        return std::nullopt;
    // The value of a content-type header: blanks and tabs skipped, parameters cut off.
    std::size_t start = 0;
    while (start < mimeType.size() && (mimeType[start] == ' ' || mimeType[start] == '\t'))
        ++start;
    const std::size_t end = mimeType.find_first_of(" \t;", start);
    const std::string_view value = mimeType.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const std::size_t slash = value.find('/');
    std::string sought;
    if (slash == std::string_view::npos || slash + 1 == value.size())
        sought = lowered(trimmed(value)) + "/";
    else
        sought = lowered(trimmed(value.substr(0, slash))) + "/" + lowered(trimmed(value.substr(slash + 1)));
    for (const SupportedContentType &type : loadedTable())
        if (type.mimeType.find(sought) != std::string::npos)
            return type;
    return std::nullopt;
}

bool SupportedContentType::isMimeTypeSupported(std::string_view mimeType)
{
    return !mimeType.empty() && selectContentTypeForMimeType(mimeType).has_value();
}

std::optional<std::string> SupportedContentType::getFileExtension(std::string_view path)
{
    std::string name(path);
    std::replace(name.begin(), name.end(), '\\', '/');
    // The folders go first, so that a dot in one of them does not count: "a.b/readme" has no
    // extension, while "docs\plan.v2.PDF" gives ".PDF".
    if (const std::size_t slash = name.rfind('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return std::nullopt;
    return name.substr(dot);
}

std::vector<SupportedContentType> SupportedContentType::selectContentTypeForFileExtension(std::string_view extensions)
{
    const std::vector<std::string> sought = split(lowered(extensions), ';');
    std::vector<SupportedContentType> out;
    for (const SupportedContentType &type : loadedTable()) {
        const std::vector<std::string> listed = split(type.extensions, ';');
        // One hit is enough, so a row listing both ".jpg" and ".jpeg" is added once even when both
        // are sought.
        const bool found = std::any_of(sought.begin(), sought.end(),
            [&](const std::string &e) { return std::find(listed.begin(), listed.end(), e) != listed.end(); });
        if (found)
            out.push_back(type);
    }
    return out;
}

std::vector<SupportedContentType> SupportedContentType::parseTable(const QByteArray &csv)
{
    csv_parser parser;
    if (csv_init(&parser, 0) != 0)
        throw std::runtime_error("content types: the CSV reader could not start");
    // By default libcsv strips spaces and tabs around unquoted fields.
    csv_set_space_func(&parser, noSpaces);
    CsvRows rows;
    const std::size_t parsed = csv_parse(&parser, csv.constData(), static_cast<std::size_t>(csv.size()), CsvRows::field,
        CsvRows::rowEnd, &rows);
    // libcsv reports an error by consuming fewer bytes than it was given.
    if (parsed != static_cast<std::size_t>(csv.size())) {
        const std::string error = csv_strerror(csv_error(&parser));
        csv_free(&parser);
        throw std::runtime_error("content types: " + error);
    }
    // Flushes the last field and row when the text does not end with a line break; without it that
    // row would be lost.
    csv_fini(&parser, CsvRows::field, CsvRows::rowEnd, &rows);
    csv_free(&parser);

    std::vector<SupportedContentType> table;
    for (std::size_t i = 1; i < rows.rows.size(); ++i) {
        const auto &row = rows.rows[i];
        // The columns are extensions, description, MIME type, while the struct starts with the
        // MIME type: the row ".jpg;.jpeg", "JPEG image", "image/jpeg" is therefore stored in the
        // order 2, 0, 1.
        if (row.size() == 3)
            table.push_back({row[2], row[0], row[1]});
    }
    return table;
}

QCoro::Task<std::vector<SupportedContentType>> supportedContentTypes()
{
    TableState &s = state();
    // A copy: QCoro's promise moves from an lvalue handed to co_return, which would empty the
    // table for every later look-up.
    if (s.cached)
        co_return Table(*s.cached);
    QFuture<Table> running;
    if (s.running) {
        running = *s.running;
    } else {
        auto promise = std::make_shared<QPromise<Table>>();
        running = promise->future();
        // Must be set before load() runs: a load that completes without suspending clears it
        // inside the call, and setting it afterwards would leave a finished load marked as
        // running. The local copy stays valid either way.
        s.running = running;
        promise->start();
        load(promise);
    }
    co_return co_await running;
}

ContentTypesReader setContentTypesReader(ContentTypesReader reader)
{
    ContentTypesReader previous = std::move(state().reader);
    // An empty reader brings back the default asset.
    state().reader = std::move(reader);
    state().cached.reset();
    return previous;
}

} // namespace meta
