// The metadata documents as the registry loads them: an object document and a form document
// read from an asset bundle that serves the input, made into the object and form registries
// and then expanded into the form's tree, the way a record form reads them.
//
// Input: the first byte picks the object type whose document the input is, the second the
// form id; the rest is the object document, up to a line "#---form---", and the form document
// after it (without that line the same text serves both). A document that fails is printed
// and left out, as the registry's load does; nothing may escape but the readers' own errors.
#include "meta/log/console.h"
#include "meta/metadata/meta_error.h"
#include "meta/metadata/metadata_registry.h"
#include "meta/metadata/miravolt_form_meta.h"
#include "meta/metadata/miravolt_object_meta.h"
#include "meta/metadata/form_tree_fields.h"
#include "meta/metadata/form_tree_node.h"

#include "core_application.h"

#include <QCoroTask>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kSeparator = "\n#---form---\n";

struct Documents {
    miravolt_api::ObjectType objectType;
    std::string formId;
    QByteArray object;
    QByteArray form;
};

meta::AssetBundle bundleOf(const Documents &documents)
{
    const QString objectPath = meta::MiravoltObjectMeta::assetPath(documents.objectType);
    const QString formPath = meta::MiravoltFormMeta::assetPath(documents.formId);
    return meta::AssetBundle{
        "fuzz",
        [=](QString path) -> QCoro::Task<QByteArray> {
            if (path == objectPath)
                co_return documents.object;
            if (path == formPath)
                co_return documents.form;
            throw meta::MetaError("no asset " + path.toStdString());
        },
    };
}

struct Loaded {
    std::unique_ptr<meta::MetadataRegistry> registry;
    // What escaped the readers: thrown again once the event loop is left, so that it ends
    // the run as the fault it is.
    std::exception_ptr escaped;
};

// The registry's load for the one object type and the one form of the input.
QCoro::Task<Loaded> load(Documents documents)
{
    Loaded loaded;
    try {
        const meta::AssetBundle bundle = bundleOf(documents);
        std::vector<std::unique_ptr<meta::MiravoltObjectMeta>> metas;
        try {
            auto loading = meta::MiravoltObjectMeta::load(documents.objectType, bundle);
            metas.push_back(co_await std::move(loading));
        } catch (const meta::MetaError &) {
            // left out, as the registry does
        }
        auto objects = std::make_unique<meta::MiravoltObjectMetaRegistry>(std::move(metas));
        std::vector<std::unique_ptr<meta::MiravoltFormMeta>> forms;
        try {
            auto loading = meta::MiravoltFormMeta::load(documents.formId, bundle);
            forms.push_back(co_await std::move(loading));
        } catch (const meta::MetaError &) {
        }
        auto formRegistry = std::make_unique<meta::MiravoltFormMetaRegistry>(objects.get(), std::move(forms));
        loaded.registry = std::make_unique<meta::MetadataRegistry>(std::move(objects), std::move(formRegistry));
    } catch (...) {
        loaded.escaped = std::current_exception();
    }
    co_return loaded;
}

void use(const meta::MetadataRegistry &registry, const Documents &documents)
{
    if (const meta::MiravoltObjectMeta *meta = registry.objects().find(documents.objectType)) {
        for (const auto &attribute : meta->attributes()) {
            (void)attribute->toString();
            (void)attribute->foreignObjectAttribute();
            (void)meta->getAttribute(attribute->path(), true);
        }
    }
    const meta::MiravoltFormMeta *form = registry.forms().find(documents.formId);
    if (!form)
        return;
    try {
        for (const auto &node : form->tree()->toFieldLists())
            if (const auto *fields = dynamic_cast<const meta::FormTreeFields *>(node.get()))
                for (const meta::Field &field : fields->items())
                    (void)field.valueType();
    } catch (const meta::MetaError &) {
        // a form the tree cannot be built from
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const meta::ConsoleSink quiet = meta::setConsoleSink([](std::string_view) {});
    fuzzing::ensureCoreApplication();
    if (size < 2)
        return 0;
    const auto &types = meta::MetadataRegistry::objectTypesToLoad();
    const auto &ids = meta::MetadataRegistry::formIdsToLoad();
    const std::string_view text(reinterpret_cast<const char *>(data + 2), size - 2);
    const std::size_t cut = text.find(kSeparator);
    const std::string_view object = text.substr(0, cut);
    const std::string_view form = cut == std::string_view::npos ? text : text.substr(cut + kSeparator.size());
    Documents documents{
        types[data[0] % types.size()],
        ids[data[1] % ids.size()],
        QByteArray(object.data(), qsizetype(object.size())),
        QByteArray(form.data(), qsizetype(form.size())),
    };
    Loaded loaded = QCoro::waitFor(load(documents));
    if (loaded.escaped)
        std::rethrow_exception(loaded.escaped);
    use(*loaded.registry, documents);
    return 0;
}
