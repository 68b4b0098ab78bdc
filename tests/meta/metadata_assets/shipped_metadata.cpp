/*
 * Loads the shipped registry through the application's asset bundle, wrapped so that each path is
 * noted before the real read. The result stays in a function static, so callers share one load.
 */
#include "shipped_metadata.h"

#include "meta/runtime/assets.h"
#include "meta/log/console.h"
#include "support/run_task.h"

namespace testing_support {

const ShippedMetadata &shippedMetadata()
{
    static const ShippedMetadata loaded = [] {
        ShippedMetadata result;
        // Shared because the reader that fills the list is moved into the load.
        auto reads = std::make_shared<std::vector<QString>>();
        const meta::AssetBundle application = meta::AssetBundle::application();
        meta::AssetBundle counting{application.name, [reads, read = application.read](QString path) {
                                       reads->push_back(path);
                                       return read(std::move(path));
                                   }};
        // In place before the load starts, so that its output is caught.
        meta::ConsoleCapture console;
        result.registry = runTask(meta::MetadataRegistry::load(std::move(counting)));
        result.console = console.text();
        result.reads = *reads;
        return result;
    }();
    return loaded;
}

std::string shippedAsset(const QString &path) { return meta::readAsset(path).toStdString(); }

} // namespace testing_support
