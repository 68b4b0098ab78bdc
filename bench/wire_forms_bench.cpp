// Writing and reading 10,000 asset entities in the numbered JSON form, against protobuf's own
// JSON writer and reader on the same messages in the same run. Each benchmark times both
// and reports `ratio` (numbered JSON time over protobuf's) next to its `limit`.
#include "miravolt_software/api_v4/asset.pb.h"
#include "wire/forms/numbered_json.h"

#include <google/protobuf/util/json_util.h>

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using miravolt_api::AssetEntity;

constexpr int kEntities = 10'000;

// Sets the scalar field to a value that varies with `seed`.
void setScalar(Message &message, const FieldDescriptor *field, int seed)
{
    const auto *r = message.GetReflection();
    switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: r->SetInt32(&message, field, seed * 7 % 100000); break;
    case FieldDescriptor::CPPTYPE_INT64: r->SetInt64(&message, field, 1'700'000'000LL + seed); break;
    case FieldDescriptor::CPPTYPE_DOUBLE: r->SetDouble(&message, field, seed * 0.25); break;
    case FieldDescriptor::CPPTYPE_BOOL: r->SetBool(&message, field, seed % 2 == 0); break;
    case FieldDescriptor::CPPTYPE_STRING: r->SetString(&message, field, "value " + std::to_string(seed)); break;
    case FieldDescriptor::CPPTYPE_ENUM: r->SetEnumValue(&message, field, field->enum_type()->value(0)->number()); break;
    default: break;
    }
}

// Fills the scalars of a small message (a wrapper, a decimal, a timestamp) at any depth.
void fillSmall(Message &message, int seed, int depth)
{
    const auto *descriptor = message.GetDescriptor();
    for (int i = 0; i < descriptor->field_count(); ++i) {
        const FieldDescriptor *field = descriptor->field(i);
        if (field->is_repeated() || field->containing_oneof())
            continue;
        if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
            if (depth < 3)
                fillSmall(*message.GetReflection()->MutableMessage(&message, field), seed + i, depth + 1);
        } else {
            setScalar(message, field, seed + i);
        }
    }
}

// An asset entity with about 120 set fields, most of them wrappers of its record.
AssetEntity makeEntity(int n)
{
    AssetEntity entity;
    entity.set_assetid(n);
    entity.set_status("Active");
    entity.set_parentid(n / 10);
    entity.set_permission(miravolt_api::Permission_Edit);
    entity.mutable_attributeid()->set_value(n % 17);
    entity.set_editor("someone@example.org");
    entity.mutable_editdate()->set_seconds(1'714'556'130 + n);
    entity.mutable_editdate()->set_nanos(0);
    entity.mutable_assetage()->mutable_value()->set_numerator(1234 + n);
    entity.mutable_assetage()->mutable_value()->set_signpow(3);

    auto *record = entity.mutable_record();
    const auto *descriptor = record->GetDescriptor();
    int set = 0;
    for (int i = 0; i < descriptor->field_count() && set < 110; ++i) {
        const FieldDescriptor *field = descriptor->field(i);
        if (field->is_repeated() || field->is_map())
            continue;
        if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE)
            fillSmall(*record->GetReflection()->MutableMessage(record, field), n + i, 0);
        else
            setScalar(*record, field, n + i);
        ++set;
    }
    return entity;
}

const std::vector<AssetEntity> &entities()
{
    static const std::vector<AssetEntity> all = [] {
        std::vector<AssetEntity> out;
        out.reserve(kEntities);
        for (int n = 0; n < kEntities; ++n)
            out.push_back(makeEntity(n));
        return out;
    }();
    return all;
}

template <typename Step>
double seconds(Step &&step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_WriteNumberedJson(benchmark::State &s)
{
    const auto &all = entities();
    double ours = 0;
    double baseline = 0;
    for (auto _ : s) {
        const double t = seconds([&] {
            for (const AssetEntity &entity : all)
                benchmark::DoNotOptimize(wire::toNumberedJson(entity));
        });
        s.SetIterationTime(t);
        ours += t;
        baseline += seconds([&] {
            std::string json;
            for (const AssetEntity &entity : all) {
                json.clear();
                (void)google::protobuf::util::MessageToJsonString(entity, &json);
                benchmark::DoNotOptimize(json);
            }
        });
    }
    s.counters["ratio"] = ours / baseline;
    s.counters["limit"] = 1.0;
}
BENCHMARK(BM_WriteNumberedJson)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ReadNumberedJson(benchmark::State &s)
{
    const auto &all = entities();
    std::vector<std::string> numbered;
    std::vector<std::string> proto3;
    for (const AssetEntity &entity : all) {
        numbered.push_back(wire::toNumberedJson(entity));
        proto3.emplace_back();
        (void)google::protobuf::util::MessageToJsonString(entity, &proto3.back());
    }
    double ours = 0;
    double baseline = 0;
    for (auto _ : s) {
        const double t = seconds([&] {
            for (const std::string &text : numbered)
                benchmark::DoNotOptimize(wire::fromJson<AssetEntity>(text));
        });
        s.SetIterationTime(t);
        ours += t;
        baseline += seconds([&] {
            for (const std::string &text : proto3) {
                AssetEntity entity;
                (void)google::protobuf::util::JsonStringToMessage(text, &entity);
                benchmark::DoNotOptimize(entity);
            }
        });
    }
    s.counters["ratio"] = ours / baseline;
    s.counters["limit"] = 1.5;
}
BENCHMARK(BM_ReadNumberedJson)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The size of one entity, for the record.
    std::vector<const FieldDescriptor *> fields;
    int leaves = 0;
    const auto count = [&](auto &self, const Message &message) -> void {
        message.GetReflection()->ListFields(message, &fields);
        const auto listed = fields;
        for (const FieldDescriptor *field : listed) {
            if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE && !field->is_repeated())
                self(self, message.GetReflection()->GetMessage(message, field));
            else
                ++leaves;
        }
    };
    count(count, entities().front());
    std::printf("%d entities, %d set scalar fields and %zu bytes of numbered JSON each\n", kEntities, leaves,
                wire::toNumberedJson(entities().front()).size());

    bench_support::runBenchmarks(argc, argv);
    return 0;
}
