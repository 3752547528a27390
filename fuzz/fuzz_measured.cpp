// libFuzzer target: the measured-data reader must never crash; whatever it accepts holds only
// positive finite numbers, a sigma on every point or on none, and survives writing the points
// out again (shortest texts, tabs) and reading them back unchanged.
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
    std::string written = "T\tn\n"; // a header, read past
    for (const veltrane::MeasuredPoint &point : first.Points) {
        if (!Positive(point.Temperature) || !Positive(point.Density))
            Finding("accepted a value that is not a positive number");
        if (first.HasSigma != Positive(point.Sigma) || (!first.HasSigma && point.Sigma != 0))
            Finding("a sigma on some points only");
        written += veltrane::FormatShortest(point.Temperature) + "\t" +
                   veltrane::FormatShortest(point.Density);
        if (first.HasSigma)
            written += "\t" + veltrane::FormatShortest(point.Sigma);
        written += "\r\n";
    }
    const veltrane::MeasuredData second = veltrane::ParseMeasuredData(written, "again.txt");
    if (second.HasSigma != first.HasSigma || second.Points.size() != first.Points.size())
        Finding("the round trip changed the points");
    for (std::size_t i = 0; i < first.Points.size(); ++i) {
        const veltrane::MeasuredPoint &a = first.Points[i];
        const veltrane::MeasuredPoint &b = second.Points[i];
        if (a.Temperature != b.Temperature || a.Density != b.Density || a.Sigma != b.Sigma)
            Finding("the round trip changed a point");
    }
    return 0;
}
