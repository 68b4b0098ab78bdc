/*
 * Checks the masking of secrets in three shapes: a parsed JSON tree, raw text that may not be
 * whole JSON, and a protobuf message. Each test feeds in a mix of secret and harmless members and
 * compares the complete output, so both a missed secret and a needless mask show up. The message
 * test builds its own types at run time and needs no generated code.
 */
#include "meta/log/secret_redaction.h"
#include "wire/json_text.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

using namespace meta;

namespace {

// Secret names match in any case and with or without underscores. The number 42 under authCode
// becomes the text mask, and JSON held inside the string "raw" is masked there too, while
// tokenCount keeps its 3 because containing "token" is not enough.
TEST(SecretRedaction, MasksSecretMembersAtAnyDepthIgnoringCase)
{
    nlohmann::ordered_json json = wire::parseJsonText(
        R"({"servicesSession":{"ACCESS_TOKEN":"a","refreshToken":"r","profile":{"name":"n"}},)"
        R"("list":[{"id_token":"i"},{"authCode":42}],"Authorization":"Bearer t","client_secret":"c",)"
        R"("raw":"{\"password\":\"p\",\"user\":\"u\"}","tokenCount":3})");
    redactSecrets(json);
    // The ordered JSON type keeps members in their input order, which makes comparing the dumped
    // text reliable.
    EXPECT_EQ(json.dump(),
              R"({"servicesSession":{"ACCESS_TOKEN":"***","refreshToken":"***","profile":{"name":"n"}},)"
              R"("list":[{"id_token":"***"},{"authCode":"***"}],"Authorization":"***","client_secret":"***",)"
              R"("raw":"{\"password\":\"***\",\"user\":\"u\"}","tokenCount":3})");
}

TEST(SecretRedaction, MasksTextEvenWhenCutOff)
{
    // The escaped quote does not end the value: all of x\"y is replaced, and the space after the
    // colon stays.
    EXPECT_EQ(redactSecretsInText(R"({"idToken": "x\"y", "a": 1})"), R"({"idToken": "***", "a": 1})");
    // The value has no closing quote. The mask comes out with one, but the missing brace is not
    // added.
    EXPECT_EQ(redactSecretsInText(R"({"refresh_token":"abc)"), R"({"refresh_token":"***")");
    // An unquoted number is replaced by a quoted mask, up to but not including the comma.
    EXPECT_EQ(redactSecretsInText(R"({"password":1234,"b":2})"), R"({"password":"***","b":2})");
    EXPECT_EQ(redactSecretsInText("no secrets"), "no secrets");
}

TEST(SecretRedaction, MasksSecretFieldsOfWireMessages)
{
    using google::protobuf::FieldDescriptorProto;
    google::protobuf::FileDescriptorProto file;
    file.set_name("session_test.proto");
    file.set_package("t");
    // Adds one field to a message under construction. A type name is needed for message fields
    // only, and its leading dot marks it as fully qualified.
    auto addField = [](google::protobuf::DescriptorProto *message, const char *name, int number,
                       FieldDescriptorProto::Type type, bool repeated, const char *typeName = nullptr) {
        FieldDescriptorProto *field = message->add_field();
        field->set_name(name);
        field->set_number(number);
        field->set_type(type);
        field->set_label(repeated ? FieldDescriptorProto::LABEL_REPEATED : FieldDescriptorProto::LABEL_OPTIONAL);
        if (typeName)
            field->set_type_name(typeName);
    };
    google::protobuf::DescriptorProto *tokens = file.add_message_type();
    tokens->set_name("Tokens");
    addField(tokens, "access_token", 1, FieldDescriptorProto::TYPE_STRING, false);
    addField(tokens, "id", 2, FieldDescriptorProto::TYPE_STRING, false);
    google::protobuf::DescriptorProto *session = file.add_message_type();
    session->set_name("Session");
    addField(session, "tokens", 1, FieldDescriptorProto::TYPE_MESSAGE, false, ".t.Tokens");
    addField(session, "history", 2, FieldDescriptorProto::TYPE_MESSAGE, true, ".t.Tokens");
    addField(session, "Password", 3, FieldDescriptorProto::TYPE_STRING, true);

    // Pool, factory and message are declared in this order so that they are destroyed in reverse:
    // the message needs its factory, and the factory needs the pool's descriptors.
    google::protobuf::DescriptorPool pool;
    const google::protobuf::FileDescriptor *built = pool.BuildFile(file);
    ASSERT_NE(built, nullptr);
    google::protobuf::DynamicMessageFactory factory(&pool);
    std::unique_ptr<google::protobuf::Message> message(
        factory.GetPrototype(built->FindMessageTypeByName("Session"))->New());
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
        R"(tokens { access_token: "a" id: "i" } history { access_token: "b" } history { id: "j" } Password: "p")",
        message.get()));

    redactSecrets(*message);
    std::string text;
    google::protobuf::TextFormat::PrintToString(*message, &text);
    // Nested and repeated messages are masked as well. The second history entry had no
    // access_token and gains none.
    EXPECT_EQ(text, "tokens {\n  access_token: \"***\"\n  id: \"i\"\n}\nhistory {\n  access_token: \"***\"\n}\n"
                    "history {\n  id: \"j\"\n}\nPassword: \"***\"\n");
    // Only a whole name counts, so the plural is not a secret.
    EXPECT_FALSE(isSecretName("passwords"));
}

} // namespace
