// Writing and reading a data file with a long results table (a sweep of 200,000 temperatures).
#include <benchmark/benchmark.h>

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "io/datafile.h"

namespace {

// Row count shared by the composed results table and, below, the number of added donor entries.
constexpr std::size_t kRows = 200000;

std::vector<veltrane::ResultRecord> Records() {
    std::vector<veltrane::ResultRecord> records;
    records.reserve(kRows);
    for (std::size_t i = 0; i < kRows; ++i) {
        // Temperatures start at i + 1, so t runs from 0.005 up to 1000 (i = 199999) and is never
        // zero, which keeps exp(-1.0 / t) and the last field's division finite.
        const double t = 0.005 * static_cast<double>(i + 1);
        records.push_back({t, 1e16 * std::exp(-1.0 / t), 3766.9226570061 * t,
                           0.9187436344602 - 1e-6 * t, 1.17 - 4.73e-4 * t * t / (t + 636)});
    }
    return records;
}

// Fills every section a composed file carries, so composing and parsing exercise the header and
// dopant lists as well as the table.
veltrane::DataFileContents Contents(std::span<const veltrane::ResultRecord> records) {
    veltrane::DataFileContents contents;
    contents.Material = "Si";
    contents.Inputs.Parameters = {"0.005", "1000", "0.005", "1.17", "4.73",
                                  "636",   "6",    "1.09",  "1.15"};
    // The second donor's name uses code points outside ASCII, so the writer and reader handle
    // multi-byte text.
    contents.Inputs.Donors = {{"Sb", "39", "1E16"}, {"\u22bf\u30c6\u30b9\u30c8", "45", "1E15"}};
    contents.Inputs.Acceptors = {{"B", "45", "10000000000"}};
    contents.Majority = "electron";
    contents.Minority = "hole";
    contents.Type = "n-type";
    contents.Results = records;
    return contents;
}

void BM_ComposeDataFile(benchmark::State &state) {
    const std::vector<veltrane::ResultRecord> records = Records();
    const veltrane::DataFileContents contents = Contents(records);
    // Each iteration composes the same contents, so the last size times the iteration count gives
    // the bytes produced.
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string file = veltrane::ComposeDataFile(contents);
        bytes = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["rows"] = static_cast<double>(kRows);
}
BENCHMARK(BM_ComposeDataFile)->Unit(benchmark::kMillisecond);

// The reader stops at the end marker, so the table costs only the caller's read of the file.
void BM_ParseDataFile(benchmark::State &state) {
    const std::vector<veltrane::ResultRecord> records = Records();
    // Composed once outside the loop so only parsing is timed.
    const std::string file = veltrane::ComposeDataFile(Contents(records));
    for (auto _ : state) {
        veltrane::ParsedDataFile parsed = veltrane::ParseDataFile(file);
        benchmark::DoNotOptimize(parsed.Inputs.Donors.data());
    }
}
BENCHMARK(BM_ParseDataFile)->Unit(benchmark::kMicrosecond);

// What the reader itself costs per line: 200,000 donor entries, one in ten not ASCII.
void BM_ParseDataFileManyEntries(benchmark::State &state) {
    // An empty span gives no result rows, and the two donors that Contents sets stay, so the file
    // holds 200,002 donor entries.
    veltrane::DataFileContents contents = Contents({});
    // Every tenth entry (i = 0, 10, 20, ...) gets the non-ASCII name, and the second field cycles
    // from 0 to 99.
    for (std::size_t i = 0; i < kRows; ++i)
        contents.Inputs.Donors.push_back(
            {i % 10 == 0 ? "\u22bf\u30c6\u30b9\u30c8" : "Sb", std::to_string(i % 100), "1E16"});
    const std::string file = veltrane::ComposeDataFile(contents);
    for (auto _ : state) {
        veltrane::ParsedDataFile parsed = veltrane::ParseDataFile(file);
        benchmark::DoNotOptimize(parsed.Inputs.Donors.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
    state.counters["entries"] = static_cast<double>(kRows);
}
BENCHMARK(BM_ParseDataFileManyEntries)->Unit(benchmark::kMillisecond);

} // namespace
