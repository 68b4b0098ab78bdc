// The security tab's write-back after one cell change for 5,000 users, 500 groups and 5,000
// stored entries, against building and writing the same permission list once without any
// matching. The run fails when the write-back takes more than three times that.
#include "admin/security/security_permission_rules.h"

#include "bench_support.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kUsers = 5000;
constexpr int kGroups = 500;
// Half of these stored entries match a header, so the write-back has to deal with names that are
// found and names that are not.
constexpr int kStored = 5000;

// Users come first, then groups, both numbered from 1. The groups carry the user object type as
// well, so only the path prefix and the name tell the two kinds apart here.
std::vector<record::HeaderPtr> headers()
{
    std::vector<record::HeaderPtr> out;
    const auto add = [&out](const std::string &path, const std::string &name) {
        auto h = std::make_shared<miravolt_api::ObjectHeader>();
        h->mutable_objectkey()->set_objecttype(miravolt_api::ObjectType_User);
        h->mutable_objectkey()->set_stringvalue(path);
        h->set_objectname(name);
        out.push_back(std::move(h));
    };
    for (int i = 1; i <= kUsers; ++i)
        add("/Active User/" + std::to_string(i), "user " + std::to_string(i));
    for (int i = 1; i <= kGroups; ++i)
        add("/Group/" + std::to_string(i), "group " + std::to_string(i));
    return out;
}

// Names follow i + 1: i = 0 gives "user 1", i = 1 gives "gone 2", and so on up to "user 4999" and
// "gone 5000". That makes 2,500 entries whose user is in headers() and 2,500 whose user is not.
miravolt_api::SecurityPermissionList stored()
{
    miravolt_api::SecurityPermissionList list;
    for (int i = 0; i < kStored; ++i) {
        auto *e = list.add_items();
        e->mutable_typeid_()->set_value(5);
        // Every other entry names a user the hierarchy holds, the rest names that are gone.
        e->mutable_username()->set_value((i % 2 == 0 ? "user " : "gone ") + std::to_string(i + 1));
        e->set_assetspermission(miravolt_api::Permission_ReadOnly);
    }
    return list;
}

void BM_SecurityWriteBack(benchmark::State &state)
{
    admin::SecurityPermissionTable table;
    const auto list = stored();
    table.assignStored(&list);
    // The table is filled once, before the loop, so the timing covers only the cell change. The 5
    // is the same type value that stored() puts in each entry.
    table.build(headers(), 5);
    miravolt_api::EnumerationItem edit;
    edit.set_value(11);
    edit.set_tag("Permission_Edit");
    miravolt_api::EnumerationItem read;
    read.set_value(1);
    read.set_tag("Permission_ReadOnly");
    bool flip = false;
    for (auto _ : state) {
        // Switching between the two items makes each call ask for another value than the call
        // before it, so no iteration repeats the previous choice.
        flip = !flip;
        auto written = table.choose(false, 2500, admin::PermissionColumn::actions, flip ? &edit : &read);
        benchmark::DoNotOptimize(written);
    }
}
BENCHMARK(BM_SecurityWriteBack)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_BuildListWithoutMatching(benchmark::State &state)
{
    const auto list = stored();
    for (auto _ : state) {
        miravolt_api::SecurityPermissionList written;
        for (const auto &e : list.items())
            *written.add_items() = e;
        // 5000 + 500 - 2500 = 3000 new items stand for the header rows without a stored entry.
        // With the 5,000 copied ones the list has 8,000 items.
        for (int i = 0; i < kUsers + kGroups - kStored / 2; ++i) {
            auto *e = written.add_items();
            e->mutable_typeid_()->set_value(5);
            e->mutable_username()->set_value("row " + std::to_string(i));
        }
        benchmark::DoNotOptimize(written);
    }
}
BENCHMARK(BM_BuildListWithoutMatching)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    bench_support::TimesReporter reporter;
    bench_support::runBenchmarks(argc, argv, &reporter);
    // The name has to equal the one the library reports, with the min_time suffix that
    // MinTime(1.0) adds. Changing the registration without this string makes the look-up return
    // none.
    const auto writeBack = reporter.cpuTime("BM_SecurityWriteBack/min_time:1.000");
    const auto plain = reporter.cpuTime("BM_BuildListWithoutMatching/min_time:1.000");
    // A filtered run may lack one of the two times; it then ends with success and without a
    // verdict.
    if (!writeBack || !plain)
        return 0;
    const double ratio = *writeBack / *plain;
    std::printf("security write-back of 5500 rows over 5000 stored entries / building the list plainly: %.2f (limit 3)\n",
                ratio);
    return ratio <= 3.0 ? 0 : 1;
}
