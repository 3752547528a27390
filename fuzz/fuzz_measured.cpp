// libFuzzer target: the measured-data reader must never crash; whatever it accepts holds only
// positive finite numbers (finite for R_H), a sigma on every point or on none, a value of every
// column for every point, and survives writing the points and columns out again under a named
// header (shortest texts, tabs; raw voltages as what they convert to) and reading them back
// unchanged.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "io/measured.h"
#include "io/numtext.h"

namespace {

[[noreturn]] void Finding(const char *what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool Positive(double value) {
    return value > 0 && std::isfinite(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    veltrane::MeasuredData first;
    try {
        first = veltrane::ParseMeasuredData(text, "fuzz.txt");
    } catch (const veltrane::MeasuredDataError &error) {
        if (std::string_view(error.what()).substr(0, 8) != "fuzz.txt")
            Finding("a message that does not name the file");
        return 0; // refused with a message: fine
    }
    if (first.Points.empty())
        Finding("accepted without a point");
    if (!first.UnknownName.empty() && !first.Columns.empty())
        Finding("read by position, yet with named columns");
    if (!first.HasDensity && first.Columns.empty())
        Finding("neither a density nor another quantity");
    // A named header: T, the density and its sigma, then each column and its sigma.
    std::string written = "T";
    if (first.HasDensity)
        written += first.HasSigma ? "\tn\tsigma" : "\tn";
    for (const veltrane::MeasuredColumn &column : first.Columns) {
        if (column.Values.size() != first.Points.size() ||
            (!column.Sigmas.empty() && column.Sigmas.size() != first.Points.size()))
            Finding("a column without a value for every point");
        written += std::string("\t") + veltrane::MeasuredQuantityName(column.Quantity);
        written += column.Sigmas.empty() ? "" : "\tsigma";
    }
    written += "\r\n";
    for (std::size_t i = 0; i < first.Points.size(); ++i) {
        const veltrane::MeasuredPoint &point = first.Points[i];
        if (!Positive(point.Temperature))
            Finding("accepted a temperature that is not a positive number");
        if (first.HasDensity ? !Positive(point.Density) : point.Density != 0)
            Finding("accepted a density that is not a positive number");
        if (first.HasSigma != Positive(point.Sigma) || (!first.HasSigma && point.Sigma != 0))
            Finding("a sigma on some points only");
        written += veltrane::FormatShortest(point.Temperature);
        if (first.HasDensity)
            written += "\t" + veltrane::FormatShortest(point.Density);
        if (first.HasSigma)
            written += "\t" + veltrane::FormatShortest(point.Sigma);
        for (const veltrane::MeasuredColumn &column : first.Columns) {
            const double value = column.Values[i];
            const bool anySign = column.Quantity == veltrane::MeasuredQuantity::HallCoefficient;
            if (anySign ? !std::isfinite(value) : !Positive(value))
                Finding("accepted a value its quantity cannot have");
            written += "\t" + veltrane::FormatShortest(value);
            if (!column.Sigmas.empty()) {
                if (!Positive(column.Sigmas[i]))
                    Finding("accepted a sigma that is not a positive number");
                written += "\t" + veltrane::FormatShortest(column.Sigmas[i]);
            }
        }
        written += "\r\n";
    }
    const veltrane::MeasuredData second = veltrane::ParseMeasuredData(written, "again.txt");
    if (second.HasSigma != first.HasSigma || second.HasDensity != first.HasDensity ||
        second.Points.size() != first.Points.size() ||
        second.Columns.size() != first.Columns.size())
        Finding("the round trip changed the points");
    for (std::size_t i = 0; i < first.Points.size(); ++i) {
        const veltrane::MeasuredPoint &a = first.Points[i];
        const veltrane::MeasuredPoint &b = second.Points[i];
        if (a.Temperature != b.Temperature || a.Density != b.Density || a.Sigma != b.Sigma)
            Finding("the round trip changed a point");
    }
    for (std::size_t k = 0; k < first.Columns.size(); ++k) {
        const veltrane::MeasuredColumn &a = first.Columns[k];
        const veltrane::MeasuredColumn &b = second.Columns[k];
        if (a.Quantity != b.Quantity || a.Values != b.Values || a.Sigmas != b.Sigmas)
            Finding("the round trip changed a column");
    }
    return 0;
}
