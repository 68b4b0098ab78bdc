// The masking of logged results and future-value texts against the wire's list of secret
// fields: the tokens and keys of job states and map configurations never reach the console,
// the messages themselves keep them, and over the whole package the text form and the log
// mask exactly the same fields.
#include "meta/future/future_value_state.h"
#include "meta/log/console.h"
#include "meta/log/logging_client.h"
#include "meta/log/secret_redaction.h"
#include "meta/results/result_hooks.h"
#include "support/secret_messages.h"
#include "wire/forms/numbered_json.h"
#include "wire/forms/secret_fields.h"
#include "wire/forms/text_form.h"
#include "wire/json_text.h"

#include "meta_tests_paths.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using testing::HasSubstr;
using testing::Not;

namespace {

namespace pb = google::protobuf;

// The run's writer of message JSON, as the start-up code installs it.
class MessageJsonScope {
public:
    // The setter answers the writer it replaces. Keeping that one lets the destructor put it back,
    // so the numbered JSON writer stays installed only while a test holds this scope.
    MessageJsonScope() : m_previous(meta::setMessageJsonWriter(&wire::toNumberedJson)) {}
    ~MessageJsonScope() { meta::setMessageJsonWriter(std::move(m_previous)); }

private:
    meta::MessageJsonWriter m_previous;
};

// One row of the test table. The closures hide the message's type, so messages of different
// classes fit in one array. All three closures work on the same held message, which lets the test
// check it after it has been logged.
struct SecretCase {
    const char *name;
    // Logs a success holding the message; answers its masked and its exact JSON text.
    std::function<std::pair<std::string, std::string>(const meta::Logger &)> logSuccess;
    std::function<std::string()> futureValueText;
    std::function<std::string()> encoded; // the message's binary encoding afterwards
    // Texts that must be missing from masked output but present in the exact JSON and in the
    // binary encoding.
    std::vector<std::string> secrets;
    // Harmless texts that must survive masking; they would expose a mask that simply wiped the
    // whole message.
    std::vector<std::string> shown;
};

// Builds a row from a concrete message. The message moves into a shared pointer because copies of
// the closures must all refer to one object: if masking changed it in place, encoded() would then
// show the loss.
template <typename M>
SecretCase secretCase(const char *name, M message, std::vector<std::string> secrets, std::vector<std::string> shown)
{
    auto held = std::make_shared<M>(std::move(message));
    return SecretCase{
        name,
        [held](const meta::Logger &log) {
            const auto result = meta::Result<M>::success(*held);
            log(result);
            // Both texts come from the result that was just logged, so the exact one also proves
            // that logging left the result itself unmasked.
            return std::pair{result.toJson(meta::Secrets::Mask).dump(), result.toJson(meta::Secrets::Keep).dump()};
        },
        [held] { return meta::detail::futureValueText(*held); },
        [held] { return held->SerializeAsString(); },
        std::move(secrets),
        std::move(shown),
    };
}

TEST(SecretFields, LoggedSuccessesAndFutureValueTextsKeepTheWireSecretsOut)
{
    // Must stand before any case is logged, as the results are turned into JSON through the
    // installed writer.
    const MessageJsonScope json;
    using namespace testing_support;
    const SecretCase cases[] = {
        secretCase("job states", jobStatesWithTokens(), {"tok-1", "tok-2", "tok-3"}, {"Pumps", "r-1", "w-1"}),
        secretCase("base layers", baseLayersWithKeys(), {"key-1", "key-2"},
                   {"Streets", "Aerial", "https://tiles.example.org/Streets/{z}/{x}/{y}"}),
        secretCase("address search", azureSearchWithKey(), {"key-3"}, {"https://atlas.example.org/search"}),
        secretCase("places search", placesSearchWithKey(), {"key-4"}, {"https://places.example.org/proxy"}),
    };
    for (const SecretCase &c : cases) {
        SCOPED_TRACE(c.name);
        meta::LoggingClient client;
        const meta::Logger log("secrets", client);
        // The capture is in place before logSuccess runs, so that the console text of this case is
        // there to be searched.
        meta::ConsoleCapture console;
        const auto [masked, kept] = c.logSuccess(log);
        // Exactly one entry is expected, and the test stops here otherwise, because the next line
        // reads the front of the view.
        ASSERT_EQ(client.view().size(), 1u);
        const std::string entry = client.view().front().toConsoleString();
        const std::string futureText = c.futureValueText();
        for (const std::string &secret : c.secrets) {
            EXPECT_THAT(console.text(), Not(HasSubstr(secret)));
            EXPECT_THAT(entry, Not(HasSubstr(secret)));
            EXPECT_THAT(masked, Not(HasSubstr(secret)));
            EXPECT_THAT(futureText, Not(HasSubstr(secret)));
            // The message and its exact forms still hold every secret.
            EXPECT_THAT(kept, HasSubstr(secret));
            // The encoding is taken after logging and after the future-value text, so a mask
            // written into the held message by either of them would fail here.
            EXPECT_THAT(c.encoded(), HasSubstr(secret));
        }
        for (const std::string &text : c.shown) {
            EXPECT_THAT(entry, HasSubstr(text));
            EXPECT_THAT(futureText, HasSubstr(text));
        }
        // The console text ends with the masked result.
        const auto brace = entry.find("\n{");
        // Must stop the test on failure: npos + 1 wraps round to 0, and the whole entry, heading
        // included, would go to the JSON parser.
        ASSERT_NE(brace, std::string::npos) << entry;
        // Adding 1 skips the line break and starts at the brace. Parsing and dumping again removes
        // the layout of the console text, so it can be compared with the compact dump of the
        // masked result.
        EXPECT_EQ(wire::parseJsonText(entry.substr(brace + 1)).dump(), masked);
    }
}

// A mask written without checking presence would make an absent token look like a present one. The
// binary comparison also shows that no other field of the preview changed.
TEST(SecretFields, AnUnsetSecretStaysAbsentWhenLogged)
{
    miravolt_api::PreviewWorkOrderEmbededResult preview = testing_support::previewResult();
    preview.clear_accesstoken();
    miravolt_api::PreviewWorkOrderEmbededResult masked = preview;
    meta::redactSecrets(masked);
    EXPECT_FALSE(masked.has_accesstoken());
    EXPECT_EQ(masked.SerializeAsString(), preview.SerializeAsString());
}

// The package's files, built from the descriptor set the build writes, so that no message is
// missed for want of its generated code in this test.
const pb::DescriptorPool &packagePool(std::vector<const pb::FileDescriptor *> &files)
{
    // The pool owns the descriptors it builds, so both are static: the pointers handed out stay
    // valid for the rest of the run, and later calls reuse them without reading the file again.
    static pb::DescriptorPool pool;
    static std::vector<const pb::FileDescriptor *> built;
    if (built.empty()) {
        std::ifstream in(MIRAVOLT_DESCRIPTOR_SET, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        pb::FileDescriptorSet set;
        EXPECT_TRUE(set.ParseFromString(bytes.str())) << "cannot read " << MIRAVOLT_DESCRIPTOR_SET;
        // BuildFile needs a file's imports in the pool already, so the order within the set
        // matters: a file that comes before one of its imports gives null and is reported by name.
        for (const pb::FileDescriptorProto &file : set.file()) {
            const pb::FileDescriptor *descriptor = pool.BuildFile(file);
            EXPECT_NE(descriptor, nullptr) << file.name();
            // Imports from other packages are built as well, since the package's files depend on
            // them, but they are left out of the comparison.
            if (descriptor && descriptor->package() == "miravolt_api")
                built.push_back(descriptor);
        }
    }
    files = built;
    return pool;
}

// Adds the message itself first and then, by recursion, all types declared inside it at any depth.
void collectMessages(const pb::Descriptor *message, std::vector<const pb::Descriptor *> &out)
{
    out.push_back(message);
    for (int i = 0; i < message->nested_type_count(); ++i)
        collectMessages(message->nested_type(i), out); // map entries are nested types too
}

// Tries each string field on its own: a message holding only a sentinel in that field goes through
// the text form and through the log's mask, and both must agree on whether the sentinel is hidden.
// The fields found masked are then compared with the wire's list and with the names written out
// below.
TEST(SecretFields, TheTextFormAndTheLogMaskTheSameFieldsOfThePackage)
{
    std::vector<const pb::FileDescriptor *> files;
    const pb::DescriptorPool &pool = packagePool(files);
    ASSERT_FALSE(files.empty());
    pb::DynamicMessageFactory factory(&pool);
    const std::string sentinel = "sentinel-5ec2e7";

    std::vector<const pb::Descriptor *> messages;
    for (const pb::FileDescriptor *file : files) {
        for (int i = 0; i < file->message_type_count(); ++i)
            collectMessages(file->message_type(i), messages);
    }
    std::set<std::string> masked;
    int stringFields = 0;
    for (const pb::Descriptor *type : messages) {
        for (int i = 0; i < type->field_count(); ++i) {
            const pb::FieldDescriptor *field = type->field(i);
            // This C++ type covers both string and bytes fields; other types cannot hold the
            // sentinel.
            if (field->cpp_type() != pb::FieldDescriptor::CPPTYPE_STRING)
                continue;
            ++stringFields;
            // Makes a fresh message with just this field set. A repeated field gets one element
            // through AddString, because SetString accepts singular fields only.
            const auto holding = [&](const std::string &value) {
                std::unique_ptr<pb::Message> message(factory.GetPrototype(type)->New());
                if (field->is_repeated())
                    message->GetReflection()->AddString(message.get(), field, value);
                else
                    message->GetReflection()->SetString(message.get(), field, value);
                return message;
            };
            const std::unique_ptr<pb::Message> message = holding(sentinel);
            const pb::Reflection *reflection = message->GetReflection();

            // Masked: the text is that of the mask itself (bytes are not printed as they are).
            const bool textMasks = wire::textForm(*message) == wire::textForm(*holding(std::string(meta::secretMask)));
            // Masking works in place, so it is done on a copy. New() gives the same dynamic type,
            // which is why the one reflection object can read both.
            std::unique_ptr<pb::Message> logged(message->New());
            logged->CopyFrom(*message);
            meta::redactSecrets(*logged);
            // Index 0 exists because the lambda added exactly one element.
            const std::string after = field->is_repeated() ? reflection->GetRepeatedString(*logged, field, 0)
                                                           : reflection->GetString(*logged, field);
            const bool logMasks = after != sentinel;
            EXPECT_EQ(textMasks, logMasks) << field->full_name();
            if (logMasks)
                masked.insert(field->full_name());
        }
    }
    // Guards against an empty success: were few or no fields visited, the comparisons inside the
    // loop would prove nothing.
    EXPECT_GT(stringFields, 100);
    // Taken as a set, so neither order nor duplicates in the wire's list matter.
    const std::set<std::string> listed(wire::secretFieldNames().begin(), wire::secretFieldNames().end());
    EXPECT_EQ(masked, listed);
    // The names are spelled out because a field dropped from both the list and the mask would
    // still pass the check above. A new secret field has to be added here too.
    EXPECT_EQ(masked, (std::set<std::string>{
                          "miravolt_api.SendTrimCredentialsQuery.Password",
                          "miravolt_api.PreviewWorkOrderEmbededResult.AccessToken",
                          "miravolt_api.ReportDataResult.PbiEmbededToken",
                          "miravolt_api.ReportDataResult.PowerBiAccessToken",
                          "miravolt_api.BaseLayerConfiguration.accessKey",
                          "miravolt_api.GetAzureSearchForAddressApiEndPointResult.accessKey",
                          "miravolt_api.GooglePlacesSearchConfiguration.access_key",
                      }));
}

} // namespace
