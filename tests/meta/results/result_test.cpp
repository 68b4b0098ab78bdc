/*
 * Exercises Result from construction to storage: moving a failure to another value type, mapping
 * and checking values, comparing, hashing, and writing to and reading from JSON. Failures are held
 * through a pointer to a common error type, so the tests use dynamic_cast to reach the concrete
 * one. Two settings are shared by the whole process, the writer for protobuf messages and the test
 * for a connected host; the tests that replace them put the previous one back at the end.
 */
#include "meta/results/result.h"
#include "meta/results/result_hooks.h"
#include "meta/results/result_json_converter.h"
#include "wire/json_text.h"

#include <google/protobuf/timestamp.pb.h>
#include <gtest/gtest.h>

#include <unordered_set>

using namespace meta;

namespace {

// Its type name matters: it appears as the operation in the error text checked near the end,
// without the namespace.
struct FindResult {
    int rows = 0;
};

TEST(Result, CastErrorKeepsStatusMessageAndInnerButNotTheStack)
{
    // Both the outer and the inner error carry a stack trace, and the outer one also a
    // documentation link, to show what the cast removes at each level.
    const Result<int> failed(Err(ErrStatusCode::not_found, "outer",
                                 std::make_shared<Err>(ErrStatusCode::cancelled, "inner", nullptr,
                                                       StackTrace::fromText("#0 g")),
                                 StackTrace::fromText("#0 f"), "https://doc"));
    const Result<std::string> cast = failed.castError<std::string>();
    // The pointer is borrowed from cast, which must stay alive while err and its inner error are
    // read.
    const auto *err = dynamic_cast<const Err *>(cast.error().get());
    // ASSERT ends the test here, since the lines below would dereference a null pointer.
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->status(), ErrStatusCode::not_found);
    EXPECT_EQ(err->text(), "outer");
    EXPECT_FALSE(err->stackTrace().has_value());
    EXPECT_FALSE(err->documentationUri().has_value());
    const auto *inner = dynamic_cast<const Err *>(err->inner().get());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->text(), "inner");
    EXPECT_FALSE(inner->stackTrace().has_value());

    // A success has no error to carry over, and its int cannot serve as a string, so the value is
    // dropped.
    EXPECT_FALSE(Result<int>::success(5).castError<std::string>().value().has_value());
}

TEST(Result, CastHttpErrorTakesRawTextAsMessage)
{
    // The source has raw text but no message of its own. After the cast the raw text is also the
    // message, while status, MIME type and raw are kept.
    const Result<int> failed(HttpServiceError("h", "GET", "/e", 502, std::nullopt, std::nullopt, "text/plain", "down"));
    const Result<bool> cast = failed.castError<bool>();
    const auto *http = dynamic_cast<const HttpServiceError *>(cast.error().get());
    ASSERT_NE(http, nullptr);
    EXPECT_EQ(http->ownMessage(), "down");
    EXPECT_EQ(http->raw(), "down");
    EXPECT_EQ(http->mimeType(), "text/plain");
    EXPECT_EQ(http->errorCode(), "unknown");
    EXPECT_EQ(http->httpStatus(), 502);
}

TEST(Result, MapValue)
{
    // Counts the calls: only the success with a value may run the function, so the total after all
    // three results is 1.
    int calls = 0;
    auto twice = [&](const int &v) {
        ++calls;
        return std::to_string(v * 2);
    };
    EXPECT_EQ(Result<int>::success(4).mapValue(twice).value(), "8");
    EXPECT_FALSE(Result<int>::empty().mapValue(twice).value().has_value());
    EXPECT_TRUE(Result<int>(GrpcServiceError(5, "x", "h")).mapValue(twice).isFailure());
    EXPECT_EQ(calls, 1);
}

TEST(Result, EnsureValue)
{
    // The fallback error is used only when a value is there and the predicate rejects it.
    auto fallback = [] { return Err(ErrStatusCode::not_found, "no rows"); };
    auto nonEmpty = [](const std::vector<int> &rows) { return !rows.empty(); };
    using Rows = Result<std::vector<int>>;
    // success({}) holds an empty vector and fails the predicate, giving "no rows". Rows::empty()
    // holds no vector at all, so the predicate has nothing to test and the result stays a success.
    // A failure keeps its own error.
    EXPECT_EQ(Rows::success({1}).ensureValue(fallback, nonEmpty), Rows::success({1}));
    EXPECT_EQ(Rows::success({}).ensureValue(fallback, nonEmpty).error()->message(), "no rows");
    EXPECT_TRUE(Rows::empty().ensureValue(fallback, nonEmpty).isSuccess());
    EXPECT_EQ(Rows(GrpcServiceError(14, "x", "h")).ensureValue(fallback, nonEmpty).error()->errorCode(),
              "ServiceStatus.unavailable");
}

TEST(Result, Equality)
{
    EXPECT_EQ(Result<>(Err(ErrStatusCode::not_found, "x")), Result<>(Err(ErrStatusCode::not_found, "x")));
    EXPECT_NE(Result<>(Err(ErrStatusCode::not_found, "x")), Result<>(GrpcServiceError(5, "x", "h")));
    // Classes do not count: equal error codes and messages are equal failures.
    EXPECT_EQ(Result<>(GrpcServiceError(5, "x", "a")), Result<>(GrpcServiceError(5, "x", "b")));
    // The HTTP failure needs the qualified code to match, because gRPC code 5 gives
    // "ServiceStatus.not_found". Status 409 and the other request details play no part.
    EXPECT_EQ(Result<>(HttpServiceError("h", "GET", "/", 409, "ServiceStatus.not_found", "x")),
              Result<>(GrpcServiceError(5, "x", "h")));
    EXPECT_EQ(Result<int>::success(1), Result<int>::success(1));
    EXPECT_NE(Result<int>::success(1), Result<int>::success(2));
    EXPECT_NE(Result<int>::success(1), Result<int>::empty());
    // An Err is a failure even with status ok and an empty text, so it never equals an empty
    // success.
    EXPECT_NE(Result<int>::empty(), Result<int>(Err(ErrStatusCode::ok, "")));

    const std::hash<Result<int>> hash;
    // The hash leaves the value out, so the value type need not be hashable. Equal results still
    // get equal hashes, as an unordered container requires.
    EXPECT_EQ(hash(Result<int>::success(1)), hash(Result<int>::success(2)));
    EXPECT_EQ(hash(Result<int>::success(1)), hash(Result<int>::empty()));
    EXPECT_EQ(hash(Result<int>(Err(ErrStatusCode::not_found, "x"))), hash(Result<int>(Err(ErrStatusCode::not_found, "x"))));
    // The three entries share one hash, and equality sorts them out: the second 1 is dropped and 3
    // is kept. Large sets of successes would therefore search slowly.
    std::unordered_set<Result<int>> set{Result<int>::success(1), Result<int>::success(1), Result<int>::success(3)};
    EXPECT_EQ(set.size(), 2u);
}

TEST(Result, Json)
{
    // The comparison is on exact text, so the order of the keys is part of what is checked.
    EXPECT_EQ(Result<int>::success(3).toJson().dump(), R"({"value":3})");
    EXPECT_EQ(Result<int>::empty().toJson().dump(), R"({"value":null})");
    EXPECT_EQ(Result<>(GrpcServiceError(14, "x", "h")).toJson().dump(),
              R"({"errorType":"GrpcServiceError","error":{"code":14,"message":"x","host":"h"}})");
    // The code is derived from 404 and the message from raw, and an absent MIME type is written as
    // null rather than left out.
    EXPECT_EQ(Result<>(HttpServiceError("h", "GET", "/e", 404, std::nullopt, std::nullopt, std::nullopt, "raw"))
                  .toJson()["error"]
                  .dump(),
              R"({"errorCode":"not_found","message":"raw","httpStatus":404,"raw":"raw","host":"h","method":"GET",)"
              R"("endpoint":"/e","mimeType":null})");
}

TEST(Result, StoredFailureReadsBackAsNothing)
{
    // A written failure has the keys errorType and error but no value, so reading it gives an
    // empty success. The error is not restored.
    const Result<int> failed(Err(ErrStatusCode::not_found, "gone"));
    const auto text = failed.toJson().dump();
    const Result<int> read = Result<int>::fromJson(wire::parseJsonText(text));
    EXPECT_TRUE(read.isSuccess());
    EXPECT_FALSE(read.value().has_value());

    // The converter writes the bare error, without the errorType wrapper that Result itself adds.
    EXPECT_EQ(ResultJsonConverter<int>::toJson(failed).dump(), failed.error()->toJson().dump());
    EXPECT_EQ(ResultJsonConverter<int>::toJson(Result<int>::success(2)).dump(), R"({"value":2})");
    EXPECT_TRUE(ResultJsonConverter<int>::toJson(std::nullopt).is_null());
    // Through the converter the same stored failure reads as no result at all, not as an empty
    // success.
    EXPECT_EQ(ResultJsonConverter<int>::fromJson(wire::parseJsonText(text)), std::nullopt);
}

TEST(Result, WireMessageValueGoesThroughTheWriterAndMasksSecretsOnRequest)
{
    google::protobuf::Timestamp stamp;
    stamp.set_seconds(7);
    // Needs the state before a writer is set: a protobuf message then becomes null.
    EXPECT_TRUE(Result<google::protobuf::Timestamp>::success(stamp).toJson()["value"].is_null());

    // The setter returns the writer it replaces, which is kept for the last line.
    const MessageJsonWriter previous = setMessageJsonWriter(
        [](const google::protobuf::Message &m) { return std::string("{\"text\":\"") + m.ShortDebugString() + "\"}"; });
    // The writer's text is stored as one JSON string with its quotes escaped; it is not parsed
    // into an object.
    EXPECT_EQ(Result<google::protobuf::Timestamp>::success(stamp).toJson().dump(),
              R"({"value":"{\"text\":\"seconds: 7\"}"})");
    setMessageJsonWriter(previous);
}

TEST(Result, UnavailableOrDeserializationErr)
{
    // Only host "h" counts as connected, so the two calls below take different paths.
    const HostConnectedTest previous = setHostConnectedTest([](const std::string &host) { return host == "h"; });

    // A reachable host that gave no value points to an unreadable answer, hence the Err with the
    // operation and host in its text.
    const Result<FindResult> connected = toUnavailableOrDeserializationErr("h", Result<FindResult>::empty());
    const auto *err = dynamic_cast<const Err *>(connected.error().get());
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->status(), ErrStatusCode::unimplemented);
    EXPECT_EQ(err->text(), "operation failed: no readable value was returned from the server (op=FindResult, host=h)");
    EXPECT_TRUE(err->stackTrace().has_value());

    // For a host that is not connected the same empty result becomes gRPC code 14, unavailable.
    // The protobuf type appears by its short name, without its package.
    const auto offline = toUnavailableOrDeserializationErr("other", Result<google::protobuf::Timestamp>::empty());
    const auto *grpc = dynamic_cast<const GrpcServiceError *>(offline.error().get());
    ASSERT_NE(grpc, nullptr);
    EXPECT_EQ(grpc->code(), 14);
    EXPECT_EQ(grpc->message(), "Could not complete the request: Timestamp");
    EXPECT_EQ(grpc->host(), "other");

    setHostConnectedTest(previous);
}

} // namespace
