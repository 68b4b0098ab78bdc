#pragma once

#include "meta/metadata/asset_bundle.h"
#include "meta/metadata/miravolt_form_meta_registry.h"
#include "meta/metadata/miravolt_object_meta_registry.h"

#include <QCoroTask>

#include <memory>
#include <string>
#include <vector>

namespace meta {

// The object and form metadata of the run, loaded once at start-up.
class MetadataRegistry {
public:
    MetadataRegistry(std::unique_ptr<MiravoltObjectMetaRegistry> objects,
                     std::unique_ptr<MiravoltFormMetaRegistry> forms);
    MetadataRegistry(const MetadataRegistry &) = delete;
    MetadataRegistry &operator=(const MetadataRegistry &) = delete;

    // Reads every object document (objectTypesToLoad) and then every form document
    // (formIdsToLoad), one after another, parses their YAML on several threads at once and
    // builds the metadata in the same order. A document that fails is printed and left out; the
    // load itself never fails.
    static QCoro::Task<std::unique_ptr<MetadataRegistry>> load(AssetBundle bundle);
    // The load of the program's own documents (AssetBundle::application()): each is taken from
    // the parsed form the build made of its YAML (meta/metadata/parsed_meta.h), and only one
    // without it is parsed from its YAML. The same registry and the same messages as
    // load(AssetBundle::application()), in about a ninth of the time.
    static QCoro::Task<std::unique_ptr<MetadataRegistry>> load();

    // Starts reading and parsing the program's own documents (AssetBundle::application()) on
    // the worker threads, while the start-up goes on. The next loadApplication() takes what
    // has been parsed by then, does the rest as load() does, and builds the registry.
    static void prefetchApplication();
    // load() of the program's own documents, with what prefetchApplication() has parsed.
    static QCoro::Task<std::unique_ptr<MetadataRegistry>> loadApplication();

    static const std::vector<miravolt_api::ObjectType> &objectTypesToLoad();
    // 99 ids; three of them occur twice and are read twice.
    static const std::vector<std::string> &formIdsToLoad();

    const MiravoltObjectMetaRegistry &objects() const { return *m_objects; }
    const MiravoltFormMetaRegistry &forms() const { return *m_forms; }

    // The application's registry, set once start-up has loaded it; none before.
    static void setApplication(std::shared_ptr<const MetadataRegistry> registry);
    static const std::shared_ptr<const MetadataRegistry> &application();
    // The attribute of a type and path in the application's registry; none without one.
    static std::shared_ptr<const ObjectAttribute> applicationLookup(miravolt_api::ObjectType objectType,
                                                                    const std::string &path);

private:
    const std::unique_ptr<MiravoltObjectMetaRegistry> m_objects;
    const std::unique_ptr<MiravoltFormMetaRegistry> m_forms;
};

} // namespace meta
