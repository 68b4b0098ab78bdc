// The workbook of an export: 100,000 rows of 20 columns of mixed kinds (integers, codes, texts
// with and without line breaks, date-times with and without a value, keys, numbers) from a
// record set to the written file, against writing the same cells, already converted, straight
// through libxlsxwriter. The run fails when the export takes more than twice the direct write:
// reading and converting the values must stay small beside writing them.
#include "commands/workbook_writer.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include "bench_support.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryFile>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 100000;

using miravolt_api::ValueType;

// The kinds of the 20 columns.
const std::vector<ValueType> &kinds()
{
    static const std::vector<ValueType> columns = {
        miravolt_api::ValueType_Int32,    miravolt_api::ValueType_String,   miravolt_api::ValueType_String,
        miravolt_api::ValueType_DateTime, miravolt_api::ValueType_Code,     miravolt_api::ValueType_ObjectKey,
        miravolt_api::ValueType_Number,   miravolt_api::ValueType_String,   miravolt_api::ValueType_Int32,
        miravolt_api::ValueType_DateTime, miravolt_api::ValueType_String,   miravolt_api::ValueType_Enumeration,
        miravolt_api::ValueType_Int32,    miravolt_api::ValueType_String,   miravolt_api::ValueType_DateTime,
        miravolt_api::ValueType_ObjectKey, miravolt_api::ValueType_Number,  miravolt_api::ValueType_String,
        miravolt_api::ValueType_Int32,    miravolt_api::ValueType_String};
    return columns;
}

const miravolt_api::RecordSet &records()
{
    static const miravolt_api::RecordSet set = [] {
        miravolt_api::RecordSet built;
        const std::vector<ValueType> &columns = kinds();
        for (std::size_t c = 0; c < columns.size(); ++c) {
            miravolt_api::RecordColumn *column = built.add_columns();
            column->set_alias("Column" + std::to_string(c));
            column->set_caption("Column " + std::to_string(c));
            column->set_valuetype(columns[c]);
            column->set_index(int(c));
        }
        for (int r = 0; r < kRows; ++r) {
            miravolt_api::RecordRow *row = built.add_rows();
            for (std::size_t c = 0; c < columns.size(); ++c) {
                miravolt_api::AnyValue *cell = row->add_columns();
                switch (columns[c]) {
                case miravolt_api::ValueType_String:
                    cell->set_stringvalue(c % 5 == 2 && r % 3 == 0 ? "first line " + std::to_string(r) + "\nsecond line"
                                                                   : "text " + std::to_string(r % 997) + "/" + std::to_string(c));
                    break;
                case miravolt_api::ValueType_DateTime:
                    if (r % 10 == 0)
                        cell->set_unknownvalue(true);
                    else
                        cell->mutable_datetimevalue()->set_seconds(1700000000 + r * 60);
                    break;
                case miravolt_api::ValueType_ObjectKey:
                    cell->mutable_objectkeyvalue()->set_objecttype(miravolt_api::ObjectType_Asset);
                    cell->mutable_objectkeyvalue()->set_int32value(r + 1);
                    break;
                case miravolt_api::ValueType_Number: cell->set_numbervalue(r * 0.25); break;
                default: cell->set_int32value(r % 1000 + 1); break;
                }
            }
        }
        return built;
    }();
    return set;
}

void BM_ExportRecordSet(benchmark::State &state)
{
    const miravolt_api::RecordSet &set = records();
    const std::vector<int> columns = commands::exportedColumns(set, false);
    for (auto _ : state) {
        const meta::Result<QByteArray> bytes = commands::recordSetWorkbook(set, columns);
        benchmark::DoNotOptimize(bytes.value()->size());
    }
}
BENCHMARK(BM_ExportRecordSet)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same cells, converted beforehand, written with libxlsxwriter's own calls.
struct ConvertedCell {
    int kind; // 0 number, 1 text, 2 wrapped text, 3 date-time, 4 empty date-time
    double number;
    std::string text;
    lxw_datetime when;
};

const std::vector<ConvertedCell> &converted()
{
    static const std::vector<ConvertedCell> cells = [] {
        std::vector<ConvertedCell> all;
        const miravolt_api::RecordSet &set = records();
        all.reserve(std::size_t(kRows) * kinds().size());
        for (const miravolt_api::RecordRow &row : set.rows())
            for (const miravolt_api::AnyValue &cell : row.columns()) {
                if (cell.has_stringvalue())
                    all.push_back({cell.stringvalue().find('\n') != std::string::npos ? 2 : 1, 0, cell.stringvalue(), {}});
                else if (cell.has_datetimevalue()) {
                    const QDateTime local = QDateTime::fromSecsSinceEpoch(cell.datetimevalue().seconds());
                    all.push_back({3, 0, {}, {local.date().year(), local.date().month(), local.date().day(),
                                              local.time().hour(), local.time().minute(), double(local.time().second())}});
                } else if (cell.has_unknownvalue())
                    all.push_back({4, 0, {}, {}});
                else if (cell.has_objectkeyvalue())
                    all.push_back({0, double(cell.objectkeyvalue().int32value()), {}, {}});
                else if (cell.has_numbervalue())
                    all.push_back({0, cell.numbervalue(), {}, {}});
                else
                    all.push_back({0, double(cell.int32value()), {}, {}});
            }
        return all;
    }();
    return cells;
}

void BM_WriteConvertedCells(benchmark::State &state)
{
    const std::vector<ConvertedCell> &cells = converted();
    const std::size_t width = kinds().size();
    for (auto _ : state) {
        QTemporaryFile file;
        file.open();
        file.close();
        lxw_workbook *workbook = workbook_new(QFile::encodeName(file.fileName()).constData());
        lxw_worksheet *sheet = workbook_add_worksheet(workbook, "Sheet1");
        lxw_format *bold = workbook_add_format(workbook);
        format_set_bold(bold);
        lxw_format *wrapped = workbook_add_format(workbook);
        format_set_text_wrap(wrapped);
        lxw_format *dated = workbook_add_format(workbook);
        format_set_num_format(dated, commands::workbookDateFormat);
        for (std::size_t c = 0; c < width; ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), ("Column " + std::to_string(c)).c_str(), bold);
        for (std::size_t at = 0; at < cells.size(); ++at) {
            const ConvertedCell &cell = cells[at];
            const lxw_row_t row = lxw_row_t(at / width + 1);
            const lxw_col_t column = lxw_col_t(at % width);
            switch (cell.kind) {
            case 0: worksheet_write_number(sheet, row, column, cell.number, nullptr); break;
            case 1: worksheet_write_string(sheet, row, column, cell.text.c_str(), nullptr); break;
            case 2: worksheet_write_string(sheet, row, column, cell.text.c_str(), wrapped); break;
            case 3: {
                lxw_datetime when = cell.when;
                worksheet_write_datetime(sheet, row, column, &when, dated);
                break;
            }
            default: worksheet_write_blank(sheet, row, column, dated); break;
            }
        }
        for (std::size_t c = 0; c < width; ++c)
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), 20, nullptr);
        workbook_close(workbook);
        QFile written(file.fileName());
        written.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(written.readAll().size());
    }
}
BENCHMARK(BM_WriteConvertedCells)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    bench_support::TimesReporter reporter;
    bench_support::runBenchmarks(argc, argv, &reporter);
    const auto exported = reporter.cpuTime("BM_ExportRecordSet/min_time:1.000");
    const auto direct = reporter.cpuTime("BM_WriteConvertedCells/min_time:1.000");
    if (!exported || !direct)
        return 0;
    const double ratio = *exported / *direct;
    std::printf("export of 100000 x 20 cells / writing them converted through libxlsxwriter: %.2f (limit 2)\n", ratio);
    return ratio <= 2.0 ? 0 : 1;
}
