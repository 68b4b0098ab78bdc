// The program's start-up load (prefetched on worker threads) builds what the plain load builds.

#include "form_walk.h"
#include "shipped_metadata.h"

#include "meta/log/console.h"
#include "meta/metadata/object_type_names.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Every object type with its attributes and every form with what it holds, in order.
std::string digest(const meta::MetadataRegistry &registry)
{
    std::ostringstream out;
    for (const miravolt_api::ObjectType type : registry.objects().objectTypes()) {
        out << meta::objectTypeLabel(type) << ':';
        for (const auto &attribute : registry.objects().find(type)->attributes())
            out << ' ' << attribute->toString();
        out << '\n';
    }
    for (const std::string &id : registry.forms().formIds()) {
        const testing_support::FormContents contents = testing_support::formContents(registry.forms().find(id)->top());
        out << id << ": " << contents.attrs.size() << " fields";
        for (const std::string &ref : contents.refs)
            out << ' ' << ref;
        out << '\n';
    }
    return out.str();
}

} // namespace

TEST(ApplicationMetadataLoad, ThePrefetchedLoadBuildsAndPrintsWhatThePlainLoadDoes)
{
    const testing_support::ShippedMetadata &plain = testing_support::shippedMetadata();
    const std::string expected = digest(*plain.registry);
    ASSERT_GT(expected.size(), 1000u);

    meta::MetadataRegistry::prefetchApplication();
    meta::MetadataRegistry::prefetchApplication(); // a second call starts nothing more
    meta::ConsoleCapture console;
    const auto prefetched = testing_support::runTask(meta::MetadataRegistry::loadApplication());
    EXPECT_EQ(digest(*prefetched), expected);
    EXPECT_EQ(console.text(), plain.console);

    // The prefetch is used once; a later load reads the documents itself.
    console.clear();
    const auto again = testing_support::runTask(meta::MetadataRegistry::loadApplication());
    EXPECT_EQ(digest(*again), expected);
    EXPECT_EQ(console.text(), plain.console);
}
