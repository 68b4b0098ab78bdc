// Linked into every benchmark of a tree whose libraries are not compiled as the program ships
// (a test tree: MIRAVOLT_OPTIMISATION, MIRAVOLT_WIRE_CODE_SIZE, MIRAVOLT_BENCHMARK_OPTIMISATION),
// so that its figures are not taken for the program's.

#include <cstdio>

namespace {

const bool noticeShown = [] {
    std::fprintf(stderr,
                 "note: built %s, not as the program ships: "
                 "the figures and goals below hold only in the program's tree (scripts/build)\n",
                 MIRAVOLT_BENCHMARKED_BUILD);
    return true;
}();

} // namespace
