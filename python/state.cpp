#include "state.h"

#include <cmath>
#include <optional>

#include "inputcheck.h"
#include "inputs.h"
#include "numtext.h"
#include "samplestate.h"

namespace py = pybind11;

namespace veltrane::python {

namespace {

py::list Dopants(const std::vector<DopantState> &entries) {
    py::list list;
    for (const DopantState &d : entries) {
        py::dict entry;
        entry["name"] = d.Name;
        entry["energy"] = d.Energy;
        entry["density"] = d.Density;
        entry["level"] = d.Level;
        entry["ionised_fraction"] = d.IonisedFraction;
        entry["ionised_density"] = d.IonisedDensity;
        list.append(entry);
    }
    return list;
}

// The keys and their order are those of the CLI's JSON object.
py::dict StateDict(const SampleState &s) {
    py::dict d;
    d["temperature"] = s.Temperature;
    d["statistics"] = StatisticsName(s.Statistics);
    d["band_gap"] = s.BandGap;
    d["fermi_level"] = s.FermiLevel;
    d["intrinsic_level"] = s.IntrinsicLevel;
    d["n"] = s.ElectronDensity;
    d["p"] = s.HoleDensity;
    d["nc"] = s.ConductionDos;
    d["nv"] = s.ValenceDos;
    d["intrinsic_density"] = s.IntrinsicDensity;
    d["treated_as_intrinsic"] = s.TreatedAsIntrinsic;
    d["donors"] = Dopants(s.Donors);
    d["acceptors"] = Dopants(s.Acceptors);
    return d;
}

} // namespace

py::dict State(const RunInputs &inputs, double temperature) {
    if (!(temperature > 0) || !std::isfinite(temperature))
        throw Refused("temperature: '" +
                      (std::isfinite(temperature) ? FormatShortest(temperature)
                                                  : FormatGeneral(temperature)) +
                      "' is not a positive number of kelvins");
    std::optional<SampleState> state;
    {
        py::gil_scoped_release release;
        // As the CLI: the inputs must make a run before one temperature of it is shown.
        const CheckOutcome outcome = CheckRunParameters(inputs.Parameters);
        if (!outcome.Passed)
            throw Refused(outcome.Message);
        state.emplace(StateAt(inputs, temperature, inputs.Statistics));
    }
    return StateDict(*state);
}

} // namespace veltrane::python
