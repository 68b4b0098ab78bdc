// The ZIRE+ workbook of 100,000 rows of 13 mixed cells (integers, decimals as numbers, texts,
// date-times with and without a value, empty cells), from the view's record set through the
// cell conversion and the writer, against writing the same 1.3 million cells as plain numbers
// straight through libxlsxwriter. The run fails when the export takes more than twice that.
#include "admin/asset_planning_connector.h"

#include "bench_support.h"

#include <QFile>
#include <QTemporaryFile>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kZireRows = 100000;

// The data columns, captioned as the ZIRE+ headers they feed.
const std::vector<std::pair<std::string, miravolt_api::ValueType>> &zireColumns()
{
    // A local static is built on the first call and then shared, so both benchmarks take their
    // column count from the same list.
    static const std::vector<std::pair<std::string, miravolt_api::ValueType>> columns = {
        {"ID", miravolt_api::ValueType_Int32},
        {"Sub Category", miravolt_api::ValueType_String},
        {"Asset Name", miravolt_api::ValueType_String},
        {"Description 1/From", miravolt_api::ValueType_String},
        {"Description 2/To", miravolt_api::ValueType_String},
        {"Year Acquired", miravolt_api::ValueType_DateTime},
        {"Replacement Cost", miravolt_api::ValueType_Number},
        {"Updated Useful Life", miravolt_api::ValueType_Int32},
        {"Renewal Cost", miravolt_api::ValueType_Number},
        {"Condition(1-5)", miravolt_api::ValueType_Int32},
        {"Function(1-5)", miravolt_api::ValueType_Int32},
        {"Capacity/Utilisation(1-5)", miravolt_api::ValueType_Int32},
        {"Criticality(1-5)", miravolt_api::ValueType_Int32},
    };
    return columns;
}

// The set is built once, on the first call. The export benchmark fetches it before its loop, which
// keeps the building out of the measured time.
const miravolt_api::RecordSet &zireRecords()
{
    static const miravolt_api::RecordSet set = [] {
        miravolt_api::RecordSet built;
        const auto &columns = zireColumns();
        for (std::size_t c = 0; c < columns.size(); ++c) {
            miravolt_api::RecordColumn *column = built.add_columns();
            // The alias only counts positions; the header text goes into the caption.
            column->set_alias("Column" + std::to_string(c));
            column->set_caption(columns[c].first);
            column->set_valuetype(columns[c].second);
            column->set_index(int(c));
        }
        for (int r = 0; r < kZireRows; ++r) {
            miravolt_api::RecordRow *row = built.add_rows();
            // Cells are added in column order, one for each column, so the cell at position c
            // always has the type of column c.
            for (std::size_t c = 0; c < columns.size(); ++c) {
                miravolt_api::AnyValue *cell = row->add_columns();
                switch (columns[c].second) {
                case miravolt_api::ValueType_String:
                    // The four text columns are unknown together in rows 0, 17, 34 and so on.
                    // Elsewhere the text repeats after 997 rows: row 1000 in column 2 holds "text
                    // 3/2".
                    if (r % 17 == 0)
                        cell->set_unknownvalue(true);
                    else
                        cell->set_stringvalue("text " + std::to_string(r % 997) + "/" + std::to_string(c));
                    break;
                case miravolt_api::ValueType_DateTime:
                    // Every tenth row has no date; the others lie one minute apart. The last row
                    // gives 1700000000 + 99999 * 60 = 1705999940, which still fits a 32-bit int,
                    // but a row count in the millions could overflow this sum.
                    if (r % 10 == 0)
                        cell->set_unknownvalue(true);
                    else
                        cell->mutable_datetimevalue()->set_seconds(1700000000 + r * 60);
                    break;
                // Number cells are never unknown. Multiples of 0.25 are exact in a double, and the
                // largest is 24999.75.
                case miravolt_api::ValueType_Number: cell->set_numbervalue(r * 0.25); break;
                // The six Int32 columns land here, the ID among them, so IDs repeat in the range 1
                // to 5 and are unknown in every thirteenth row.
                default:
                    if (r % 13 == 0)
                        cell->set_unknownvalue(true);
                    else
                        cell->set_int32value(r % 5 + 1);
                    break;
                }
            }
        }
        return built;
    }();
    return set;
}

void BM_ZirePlusExport(benchmark::State &state)
{
    const miravolt_api::RecordSet &set = zireRecords();
    for (auto _ : state) {
        // The writer takes the sheet by move, so each iteration converts the records again and the
        // conversion is part of the measured time.
        admin::asset_planning::ZirePlusSheet sheet = admin::asset_planning::zirePlusSheet(set, {});
        const meta::Result<QByteArray> bytes = admin::asset_planning::writeZirePlusWorkbook(std::move(sheet));
        benchmark::DoNotOptimize(bytes.value()->size());
    }
}
BENCHMARK(BM_ZirePlusExport)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same number of cells, every one a plain number, written with libxlsxwriter's own calls.
void BM_WritePlainNumbers(benchmark::State &state)
{
    const std::size_t width = zireColumns().size();
    for (auto _ : state) {
        QTemporaryFile file;
        // Opening creates the file and gives it its unique name. It is closed again at once
        // because libxlsxwriter opens the path itself; the object stays alive to remove the file
        // at the end of the iteration.
        file.open();
        file.close();
        lxw_workbook *workbook = workbook_new(QFile::encodeName(file.fileName()).constData());
        lxw_worksheet *sheet = workbook_add_worksheet(workbook, "Sheet1");
        // Row 0 stays empty, so the numbers occupy rows 1 to 100000, below the place of a header
        // row.
        for (int r = 0; r < kZireRows; ++r)
            for (std::size_t c = 0; c < width; ++c)
                worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), double(r % 5 + 1), nullptr);
        // Closing is what assembles and writes the workbook, and it also frees the workbook and
        // its sheet. The file can be read only after this call, and neither pointer may be used
        // again.
        workbook_close(workbook);
        // Reading the file back ends this side with the bytes in memory, as the export does with
        // its QByteArray.
        QFile written(file.fileName());
        written.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(written.readAll().size());
    }
}
BENCHMARK(BM_WritePlainNumbers)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    bench_support::TimesReporter reporter;
    bench_support::runBenchmarks(argc, argv, &reporter);
    const auto exported = reporter.cpuTime("BM_ZirePlusExport/min_time:1.000");
    const auto direct = reporter.cpuTime("BM_WritePlainNumbers/min_time:1.000");
    // Without both times, as in a filtered run, there is nothing to compare and the program
    // reports success.
    if (!exported || !direct)
        return 0;
    const double ratio = *exported / *direct;
    std::printf("ZIRE+ export of 100000 x 13 mixed cells / 1.3 million plain numbers through libxlsxwriter: %.2f (limit 2)\n",
                ratio);
    // The exit code carries the verdict; a ratio of exactly 2 still passes.
    return ratio <= 2.0 ? 0 : 1;
}
