/*
 * Loads a metadata document in a coroutine and answers a read or parse failure with a printed
 * report and an empty map, so the result alone does not tell a failed document from an empty one.
 */
#include "meta/metadata/load_meta.h"

#include "meta/log/console.h"
#include "meta/results/stack_trace.h"
#include "meta/results/exception_text.h"

#include <exception>

namespace meta {

void reportUnreadableMeta(const AssetBundle &bundle, const QString &path, const std::exception_ptr &error)
{
    // Taken where the report is made, not where the error was thrown; without a trace the message
    // ends after the error text.
    const std::optional<StackTrace> stack = StackTrace::current();
    consolePrint("unable to read metadata '" + path.toStdString() + "' from bundle " + bundle.name + ":\n"
                 + exceptionText(error) + "\n" + (stack ? stack->text() : std::string()));
}

QCoro::Task<nlohmann::ordered_json> loadMeta(AssetBundle bundle, QString path)
{
    std::exception_ptr error;
    try {
        const QByteArray bytes = co_await bundle.read(path);
        co_return parseMeta(bytes);
    } catch (...) {
        error = std::current_exception();
    }
    reportUnreadableMeta(bundle, path, error);
    co_return nlohmann::ordered_json::object();
}

} // namespace meta
