// veltrane.Result: what a run published, kept column by column so that NumPy arrays can view
// the columns in place.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "inputs.h"
#include "physics/calculation.h"
#include "transport/transport.h"

namespace veltrane::python {

struct Result {
    std::vector<double> Temperature; // K
    std::vector<double> Electrons;   // cm^-3
    std::vector<double> Holes;       // cm^-3 (the electron density on the intrinsic path)
    std::vector<double> FermiLevel;  // eV
    std::vector<double> BandGap;     // eV
    std::string Majority, Minority, Type;
    CarrierStatistics Statistics = CarrierStatistics::Boltzmann;
    std::vector<std::string> Warnings; // where the rows are not to be trusted (validity.h)
    // With transport: the columns of the JSON names, where R_H changes sign, and the model.
    bool HasTransport = false;
    std::vector<double> ElectronMobility, HoleMobility, Conductivity, Resistivity, HallCoefficient,
        HallMobility, HallDensity;       // cm^2/Vs, S/cm, Ohm cm, cm^3/C, cm^-3
    std::vector<double> HallSignChanges; // K
    std::string TransportModel;          // the model's JSON name
    // Computed at temperatures given by the caller rather than the inputs' start, end and step:
    // no data file holds such a result.
    bool GivenTemperatures = false;

    std::size_t Size() const { return Temperature.size(); }
    std::vector<ResultRecord> Records() const;
};

// Checks the inputs as the Run command and the CLI do, then sweeps, collecting every published
// record; `statistics` overrides the inputs' own. With `transport` (the setup decided for the
// material before anything is computed) the transport columns of every row follow. The GIL is
// released while it computes and a long sweep is cancelled by Ctrl+C (see interruptible.h). A
// refused input throws Refused or the core's ConversionError / TooManyStepsError. Call with the
// GIL held.
// With `temperatures` the run is at those (any order, repeats allowed), each row bit for bit
// the one a sweep through that temperature publishes.
Result Sweep(RunInputs inputs, const std::string &material = "Original",
             const std::optional<transport::TransportOptions> &transport = std::nullopt,
             std::optional<std::vector<double>> temperatures = std::nullopt,
             const veltrane::Material *definition = nullptr);

// The bytes of Save As -> Data right after the run that made `result`, written atomically.
// A text CP932 cannot hold throws EncodingError; a file error, FileError. Call with the GIL
// held; it is released while composing and writing.
void WriteDataFile(const std::string &path, const Inputs &inputs, const Result &result);

// veltrane.Result, veltrane.sweep and veltrane.write_data_file (after BindInputs).
void BindResult(pybind11::module_ &m);

} // namespace veltrane::python
