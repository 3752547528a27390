#include "io/dopingtable.h"

#include "io/numtext.h"

namespace veltrane {

namespace {

// The swept density in the general format, like the temperature column: it is the point's
// coordinate, and decade points read as typed ("1E16").
struct PointTexts {
    std::string Temperature;
    std::string Density;
    RowTexts Row;
    const char *Type;
};

PointTexts Texts(const DopingPoint &point) {
    return {FormatGeneral(point.Record.Temperature), FormatGeneral(point.Density),
            FormatResultRow(point.Record), ClassificationTexts(point.Type).Type};
}

void AppendRow(std::string &out, const DopingPoint &point, DopingLayout layout,
               std::string_view firstSeparator, std::string_view separator) {
    const PointTexts texts = Texts(point);
    if (layout == DopingLayout::Map) {
        out.append(texts.Temperature).append(firstSeparator);
    }
    out.append(texts.Density).append(firstSeparator);
    for (std::size_t i = 1; i < 5; ++i) {
        out.append(texts.Row.Cells[i]).append(separator);
    }
    out.append(texts.Type).push_back('\n');
}

} // namespace

std::string_view DopingCsvHeader(DopingLayout layout) {
    static constexpr std::string_view kColumns =
        "Dopant density[cm^-3],Density of free electrons[cm^-3],Density of free holes[cm^-3],"
        "Fermi energy level[eV],Energy bandgap[eV],Type\n";
    static constexpr std::string_view kMapColumns =
        "Temperature[K],Dopant density[cm^-3],Density of free electrons[cm^-3],"
        "Density of free holes[cm^-3],Fermi energy level[eV],Energy bandgap[eV],Type\n";
    return layout == DopingLayout::Map ? kMapColumns : kColumns;
}

void AppendDopingCsvRow(std::string &out, const DopingPoint &point, DopingLayout layout) {
    AppendRow(out, point, layout, ",", ",");
}

std::string_view DopingTableHeader(DopingLayout layout) {
    // The data file's column names and spacing, the swept density first.
    static constexpr std::string_view kColumns =
        "N[cm^-3]    n[cm^-3]         p[cm^-3]          Ef[eV]        Eg[eV]        Type\n";
    static constexpr std::string_view kMapColumns =
        "T[K]    N[cm^-3]    n[cm^-3]         p[cm^-3]          Ef[eV]        Eg[eV]        "
        "Type\n";
    return layout == DopingLayout::Map ? kMapColumns : kColumns;
}

void AppendDopingTableRow(std::string &out, const DopingPoint &point, DopingLayout layout) {
    AppendRow(out, point, layout, "    ", "   ");
}

std::string ComposeDopingCsv(std::span<const DopingPoint> points, DopingLayout layout) {
    std::string out(DopingCsvHeader(layout));
    out.reserve(out.size() + 96 * points.size());
    for (const DopingPoint &point : points) {
        AppendDopingCsvRow(out, point, layout);
    }
    return out;
}

} // namespace veltrane
