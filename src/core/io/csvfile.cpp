#include "io/csvfile.h"

namespace veltrane {

std::string ComposeCsv(std::span<const ResultRecord> records) {
    std::string out(kCsvHeader);
    // A row's five numbers never take more than this, so the text is allocated once.
    out.reserve(out.size() + 64 * records.size());
    for (const ResultRecord &record : records)
        AppendCsvRow(out, record);
    return out;
}

void AppendCsvRow(std::string &out, const ResultRecord &record) {
    const RowTexts row = FormatResultRow(record);
    for (std::size_t i = 0; i < 5; ++i) {
        if (i != 0)
            out.push_back(',');
        out.append(row.Cells[i]);
    }
    out.push_back('\n');
}

} // namespace veltrane
