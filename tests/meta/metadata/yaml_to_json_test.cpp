/*
 * Checks how YAML becomes ordered JSON, first through yamlToJson alone and then through loadMeta,
 * which reads a document from an asset bundle. The two differ in how they fail: yamlToJson throws
 * on input it refuses, while loadMeta prints the reason and returns an empty map. The scalar tests
 * pin down which type each spelling gets, since later readers depend on telling text from numbers.
 */
#include "meta/metadata/load_meta.h"
#include "meta/metadata/yaml_to_json.h"

#include "fake_asset_bundle.h"
#include "support/run_task.h"

#include <yaml-cpp/yaml.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using nlohmann::ordered_json;

namespace {

// Parses the text as the value of a one-key map, the place a scalar has in a real document, and
// returns a copy taken from the temporary map.
ordered_json scalar(const std::string &yamlValue)
{
    return meta::yamlToJson(YAML::Load("v: " + yamlValue))["v"];
}

} // namespace

TEST(YamlToJson, ScalarsFollowTheCoreSchema)
{
    // Quotes or a !!str tag keep a value as text. Plain numbers may use a sign, octal (0o17 is 8 +
    // 7 = 15) or hexadecimal (0x1F is 31). Only spellings of true and false are booleans, so yes
    // and on stay text, as do near-numbers such as 1.2.3 and 12abc.
    const std::vector<std::pair<std::string, ordered_json>> cases{
        {"\"12\"", "12"},       {"'true'", "true"},   {"!!str 12", "12"},   {"\"\"", ""},
        {"12", 12},             {"-7", -7},           {"+3", 3},            {"0o17", 15},
        {"0x1F", 31},           {"1.5", 1.5},         {"-.5e1", -5.0},      {"true", true},
        {"False", false},       {"TRUE", true},       {"null", nullptr},    {"~", nullptr},
        {"", nullptr},          {"yes", "yes"},       {"on", "on"},         {"1.2.3", "1.2.3"},
        {"4.3.7", "4.3.7"},     {"0b11", "0b11"},     {"12abc", "12abc"},   {"Asset_View", "Asset_View"},
        {"9223372036854775807", INT64_MAX},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(scalar(text), expected) << text;
    // Integers above INT64_MAX are held as unsigned up to 2^64 - 1. Beyond that they become
    // doubles.
    EXPECT_EQ(scalar("18446744073709551615").get<std::uint64_t>(), UINT64_MAX);
    EXPECT_TRUE(scalar("99999999999999999999").is_number_float());
    EXPECT_TRUE(std::isinf(scalar("-.inf").get<double>()));
    EXPECT_TRUE(std::isnan(scalar(".NaN").get<double>()));
    // A quoted number stays text, so readers can tell "a number where text is expected".
    EXPECT_TRUE(scalar("'12'").is_string());
    EXPECT_TRUE(scalar("12").is_number_integer());
}

TEST(YamlToJson, NumbersBeyondTheirTypesAreTheNearestDouble)
{
    // Twenty-five octal sevens are 2^75 - 1, about 3.78e22, whereas the same digits read as
    // decimal would give about 7.78e24. The 24 hexadecimal digits are 2^96 - 1.
    const std::vector<std::pair<std::string, double>> cases{
        {"-99999999999999999999", -1e20},
        // Read in their own base, not as decimal digits.
        {"0o" + std::string(25, '7'), 3.7778931862957162e22},
        {"0x" + std::string(24, 'f'), 7.922816251426434e28},
        {"1e-999", 0.0},
    };
    for (const auto &[text, expected] : cases) {
        const ordered_json value = scalar(text);
        // Checked first because get<double>() would also convert an integer without complaint.
        ASSERT_TRUE(value.is_number_float()) << text;
        EXPECT_DOUBLE_EQ(value.get<double>(), expected) << text;
    }
    // Overflow gives an infinity with the sign of the number, not an error or text.
    EXPECT_EQ(scalar("1e999").get<double>(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(scalar("-1E999").get<double>(), -std::numeric_limits<double>::infinity());
}

TEST(YamlToJson, RefusesDeepNestingAndRunawayAliases)
{
    // flow(2) gives "[[]]", so the argument is the exact depth of the lists.
    const auto flow = [](int levels) {
        return std::string(static_cast<std::size_t>(levels), '[') + std::string(static_cast<std::size_t>(levels), ']');
    };
    // Sixty-four levels is the deepest nesting accepted. Maps count too: two maps around 63 lists
    // make 65 levels and are refused.
    EXPECT_NO_THROW(meta::yamlToJson(YAML::Load(flow(64))));
    EXPECT_THROW(meta::yamlToJson(YAML::Load(flow(65))), std::invalid_argument);
    EXPECT_THROW(meta::yamlToJson(YAML::Load("a: {b: " + flow(63) + "}")), std::invalid_argument);

    // An alias inside its own node would expand for ever.
    EXPECT_THROW(meta::yamlToJson(YAML::Load("a: &x\n  - *x\n")), std::invalid_argument);
    // Each level multiplies the one below by ten: a billion nodes from a few hundred bytes.
    std::string laughs = "l0: &l0 [x, x, x, x, x, x, x, x, x, x]\n";
    // Each turn appends a list of ten aliases to the level before, such as "l1: &l1 [*l0, *l0,
    // ...]", so l8 stands for 10^9 scalars.
    for (int i = 1; i <= 8; ++i) {
        const std::string below = "*l" + std::to_string(i - 1);
        laughs += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [" + below;
        for (int k = 1; k < 10; ++k)
            laughs += ", " + below;
        laughs += "]\n";
    }
    // The second argument limits how many nodes may come out. Tied to the text's length, it stops
    // the expansion long before memory runs short.
    EXPECT_THROW(meta::yamlToJson(YAML::Load(laughs), 2 * laughs.size() + 1), std::invalid_argument);
    // Aliases within the budget read as copies.
    const std::string shared = "a: &x {k: 1}\nb: *x\n";
    // The 19 bytes of this text give a budget of 39, ample for two one-key maps.
    EXPECT_EQ(meta::yamlToJson(YAML::Load(shared), 2 * shared.size() + 1).dump(), R"({"a":{"k":1},"b":{"k":1}})");
}

TEST(YamlToJson, MapsKeepKeyOrderAndListsTheirItems)
{
    const ordered_json json = meta::yamlToJson(YAML::Load("zeta: 1\nalpha: [a, 2, {k: ~}]\nmid: {b: x, a: y}\n"));
    EXPECT_EQ(json.dump(), R"({"zeta":1,"alpha":["a",2,{"k":null}],"mid":{"b":"x","a":"y"}})");
}

TEST(LoadMeta, ReadsADocumentAsAMap)
{
    testing_support::FakeAssetBundle assets;
    assets.add(QStringLiteral("doc.yaml"), "kind: fields\nname: General\n");
    const ordered_json json = testing_support::runTask(meta::loadMeta(assets.bundle(), QStringLiteral("doc.yaml")));
    EXPECT_EQ(json.dump(), R"({"kind":"fields","name":"General"})");
}

// Callers get the same empty map for every failure, so the printed message is the only sign of
// what went wrong.
TEST(LoadMeta, AnyFailurePrintsAndGivesAnEmptyMap)
{
    testing_support::FakeAssetBundle assets;
    assets.add(QStringLiteral("bad.yaml"), "a: [1, 2\n");
    assets.add(QStringLiteral("list.yaml"), "- 1\n- 2\n");
    assets.add(QStringLiteral("empty.yaml"), "");
    assets.add(QStringLiteral("self.yaml"), "a: &x\n  - *x\n");
    // No alias here is cyclic, yet e alone would unfold to 4^5 = 1024 scalars from about a hundred
    // bytes, so the size limit has to apply in loadMeta as well.
    assets.add(QStringLiteral("laughs.yaml"), "a: &a [x, x, x, x]\nb: &b [*a, *a, *a, *a]\nc: &c [*b, *b, *b, *b]\n"
                                            "d: &d [*c, *c, *c, *c]\ne: [*d, *d, *d, *d]\n");
    for (const char *path : {"missing.yaml", "bad.yaml", "list.yaml", "empty.yaml", "self.yaml", "laughs.yaml"}) {
        // A new capture for each path keeps one document's message from satisfying the check for
        // another.
        meta::ConsoleCapture console;
        const ordered_json json = testing_support::runTask(meta::loadMeta(assets.bundle(), QString::fromUtf8(path)));
        EXPECT_TRUE(json.is_object() && json.empty()) << path;
        EXPECT_TRUE(console.contains("unable to read metadata '" + std::string(path) + "' from bundle fake:\n")) << path;
    }
    meta::ConsoleCapture console;
    testing_support::runTask(meta::loadMeta(assets.bundle(), QStringLiteral("missing.yaml")));
    // The cause follows on the line after the heading.
    EXPECT_TRUE(console.contains("fake:\npath not found: missing.yaml\n"));
}
