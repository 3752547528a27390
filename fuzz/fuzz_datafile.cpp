// libFuzzer target: the data file reader must never crash, and whatever it accepts must
// survive writing and reading again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "io/datafile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    veltrane::ParsedDataFile first;
    try {
        first = veltrane::ParseDataFile(bytes);
    } catch (const veltrane::ParseError &) {
        return 0; // refused with a message: fine
    }

    veltrane::DataFileContents contents;
    contents.Material = first.Material;
    contents.Inputs = first.Inputs;
    contents.Majority = "electron";
    contents.Minority = "hole";
    contents.Type = "n-type";
    contents.Definition = first.Definition ? &*first.Definition : nullptr;
    contents.Transport = first.Transport;
    std::string composed;
    try {
        composed = veltrane::ComposeDataFile(contents);
    } catch (const veltrane::EncodingError &) {
        return 0; // text the code page cannot hold: nothing is written
    }

    const veltrane::ParsedDataFile second = veltrane::ParseDataFile(composed);
    // A section's material is written again where it is the sample's (SectionFor), unchanged.
    if (second.Material != first.Material || !(second.Inputs == first.Inputs) ||
        !(second.Transport == first.Transport) ||
        (second.Definition && !(second.Definition == first.Definition))) {
        std::fprintf(stderr, "round trip changed the inputs\n");
        std::abort();
    }
    return 0;
}
