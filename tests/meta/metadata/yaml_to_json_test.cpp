#include "meta/metadata/load_meta.h"
#include "meta/metadata/yaml_to_json.h"

#include "fake_asset_bundle.h"
#include "support/run_task.h"

#include <yaml-cpp/yaml.h>

#include <gtest/gtest.h>

#include <cmath>

using nlohmann::ordered_json;

namespace {

ordered_json scalar(const std::string &yamlValue)
{
    return meta::yamlToJson(YAML::Load("v: " + yamlValue))["v"];
}

} // namespace

TEST(YamlToJson, ScalarsFollowTheCoreSchema)
{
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
    EXPECT_EQ(scalar("18446744073709551615").get<std::uint64_t>(), UINT64_MAX);
    EXPECT_TRUE(scalar("99999999999999999999").is_number_float());
    EXPECT_TRUE(std::isinf(scalar("-.inf").get<double>()));
    EXPECT_TRUE(std::isnan(scalar(".NaN").get<double>()));
    // A quoted number stays text, so readers can tell "a number where text is expected".
    EXPECT_TRUE(scalar("'12'").is_string());
    EXPECT_TRUE(scalar("12").is_number_integer());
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

TEST(LoadMeta, AnyFailurePrintsAndGivesAnEmptyMap)
{
    testing_support::FakeAssetBundle assets;
    assets.add(QStringLiteral("bad.yaml"), "a: [1, 2\n");
    assets.add(QStringLiteral("list.yaml"), "- 1\n- 2\n");
    assets.add(QStringLiteral("empty.yaml"), "");
    for (const char *path : {"missing.yaml", "bad.yaml", "list.yaml", "empty.yaml"}) {
        meta::ConsoleCapture console;
        const ordered_json json = testing_support::runTask(meta::loadMeta(assets.bundle(), QString::fromUtf8(path)));
        EXPECT_TRUE(json.is_object() && json.empty()) << path;
        EXPECT_TRUE(console.contains("unable to read metadata '" + std::string(path) + "' from bundle fake:\n")) << path;
    }
    meta::ConsoleCapture console;
    testing_support::runTask(meta::loadMeta(assets.bundle(), QStringLiteral("missing.yaml")));
    EXPECT_TRUE(console.contains("fake:\npath not found: missing.yaml\n"));
}
