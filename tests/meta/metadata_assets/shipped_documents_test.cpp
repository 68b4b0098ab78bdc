// The shipped object and form documents load completely and hang together.

#include "form_walk.h"
#include "shipped_metadata.h"

#include "meta/metadata/bad_attribute.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/object_type_names.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <map>
#include <set>

using namespace miravolt_api;
using testing_support::shippedMetadata;

namespace {

const meta::MetadataRegistry &registry() { return *shippedMetadata().registry; }

// A set, so that the comparison with the loaded forms does not depend on order and a reference can
// be looked up directly.
std::set<std::string> shippedFormIds()
{
    const auto &ids = meta::MetadataRegistry::formIdsToLoad();
    return {ids.begin(), ids.end()};
}

// The first form on a cycle of references, with the cycle; empty when there is none.
std::vector<std::string> findCycle()
{
    // Open is a form whose references are still being followed, which means it is on the current
    // path; Done is one that was followed to the end without meeting a cycle. A form without a
    // mark has not been visited.
    enum class Mark { Open, Done };
    std::map<std::string, Mark> marks;
    std::vector<std::string> path;
    std::function<bool(const std::string &)> visit = [&](const std::string &id) {
        if (const auto it = marks.find(id); it != marks.end()) {
            // Two forms may refer to the same third one. That is no cycle, and the third need not
            // be followed again.
            if (it->second == Mark::Done)
                return false;
            // The form is already on the path and is added once more to close the loop. If A
            // refers to B, B to C and C back to B, the result is A, B, C, B: the way into the
            // cycle is part of it.
            path.push_back(id);
            return true;
        }
        // A reference to a form that did not load cannot be followed and counts as no cycle here;
        // the test of the references reports it.
        const meta::MiravoltFormMeta *form = registry().forms().find(id);
        if (!form)
            return false;
        marks[id] = Mark::Open;
        path.push_back(id);
        // Returning at once leaves the path as it stands, without the pop below, and that path is
        // the answer.
        for (const std::string &ref : testing_support::formContents(form->top()).refs)
            if (visit(ref))
                return true;
        path.pop_back();
        marks[id] = Mark::Done;
        return false;
    };
    // Starting from each form in turn also finds cycles that the first form does not reach.
    for (const std::string &id : registry().forms().formIds())
        if (visit(id))
            return path;
    return {};
}

// Gives "a > b > a" for a, b, a and the empty text for an empty list, so a failed comparison
// prints the cycle itself.
std::string joined(const std::vector<std::string> &ids)
{
    std::string text;
    for (const std::string &id : ids)
        text += (text.empty() ? "" : " > ") + id;
    return text;
}

} // namespace

TEST(ShippedMetadata, LoadsEveryObjectAndFormDocumentWithoutAFailure)
{
    const testing_support::ShippedMetadata &shipped = shippedMetadata();
    EXPECT_EQ(shipped.console, "") << "the load printed failures";
    // Counts reads and not distinct documents, so a document read twice would change it as well.
    // Adding or removing a document means adjusting this number, and for a form also the number of
    // forms below.
    EXPECT_EQ(shipped.reads.size(), 135u);

    EXPECT_EQ(registry().objects().objectTypes(), meta::MetadataRegistry::objectTypesToLoad());
    const std::vector<std::string> formIds = registry().forms().formIds();
    EXPECT_EQ(formIds.size(), 96u);
    EXPECT_EQ(std::set<std::string>(formIds.begin(), formIds.end()), shippedFormIds());

    // An entry without "path" is dropped without a message: every entry must have become an
    // attribute, and no path may stand twice (look-ups find only the first).
    for (const ObjectType type : registry().objects().objectTypes()) {
        const meta::MiravoltObjectMeta *object = registry().objects().find(type);
        const YAML::Node document = YAML::Load(testing_support::shippedAsset(meta::MiravoltObjectMeta::assetPath(type)));
        // Compares against the YAML parsed afresh, since the registry itself cannot show which
        // entries it dropped.
        EXPECT_EQ(object->attributes().size(), document["attributes"].size()) << meta::objectTypeName(type);
        std::set<std::string> paths;
        for (const auto &attribute : object->attributes())
            EXPECT_TRUE(paths.insert(attribute->path()).second) << meta::objectTypeName(type) << "." << attribute->path() << " twice";
    }
}

TEST(ShippedMetadata, EveryAttributeFieldAndReferenceResolvesWithoutCycles)
{
    const std::set<std::string> shipped = shippedFormIds();
    for (const std::string &id : registry().forms().formIds()) {
        const testing_support::FormContents contents = testing_support::formContents(registry().forms().find(id)->top());
        for (const std::string &ref : contents.refs) {
            EXPECT_TRUE(shipped.count(ref)) << "in " << id << ": ref " << ref << " is not a shipped form";
            EXPECT_NE(ref, id) << id << " refers to itself";
        }
        for (const auto &attr : contents.attrs) {
            const ObjectType type = meta::objectTypeFromName(attr->object);
            const meta::MiravoltObjectMeta *object = registry().objects().find(type);
            // ASSERT, because the next line goes through the pointer; an unknown object type ends
            // the test here.
            ASSERT_TRUE(object) << "in " << id << ": no object type " << attr->object;
            EXPECT_TRUE(object->getAttribute(attr->path)) << "in " << id << ": " << attr->object << "." << attr->path;
        }
    }
    EXPECT_EQ(joined(findCycle()), "") << "forms refer to each other in a cycle";
}

TEST(ShippedMetadata, EveryFormTreeBuildsWithoutBadFieldsOrPlaceholders)
{
    // Has to come before the first call of tree(), hence ASSERT and not EXPECT.
    ASSERT_TRUE(findCycle().empty()) << "a cycle would not end";
    for (const std::string &id : registry().forms().formIds()) {
        std::shared_ptr<const meta::FormTreeNode> root;
        ASSERT_NO_THROW(root = registry().forms().find(id)->tree()) << id;
        // Counted per form, so that a tree without any field fails below instead of passing
        // because there was nothing to check.
        int fields = 0;
        testing_support::forEachNode(root, [&](const meta::FormTreeNode &node) {
            EXPECT_FALSE(dynamic_cast<const meta::BadFormCollection *>(&node)) << "in " << id << ": placeholder " << node.name();
            if (const auto *list = dynamic_cast<const meta::FormTreeFields *>(&node))
                for (const meta::Field &field : list->items()) {
                    ++fields;
                    EXPECT_TRUE(dynamic_cast<const meta::FormAttribute *>(field.attribute().get()))
                        << "in " << id << ": " << field.attribute()->toString();
                }
        });
        EXPECT_GT(fields, 0) << id << " shows no field";
    }
}
