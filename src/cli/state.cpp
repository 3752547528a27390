// state: the state of a data file's sample at one temperature, as a table to read or as JSON.
#include <cmath>
#include <cstdio>
#include <string>

#include "commands.h"
#include "io/numtext.h"
#include "io/reportjson.h"
#include "options.h"
#include "output.h"
#include "physics/calculation.h"
#include "physics/inputcheck.h"
#include "physics/samplestate.h"
#include "transport/transporttext.h"

namespace cli {

namespace {

// The transport at the state, and the model's words for the table.
struct StateTransport {
    const veltrane::transport::TransportSetup &Setup;
    veltrane::transport::TransportQuantities Quantities;
    std::string Description;
};

double Temperature(const ParsedArguments &options) {
    const std::optional<std::string> text = options.Value("--temperature");
    if (!text)
        throw UsageError("state needs --temperature T");
    double value = NAN;
    try {
        value = veltrane::ParseNumber(*text);
    } catch (const veltrane::ConversionError &) {
    }
    if (!(value > 0) || !std::isfinite(value))
        throw Refused("--temperature: '" + *text + "' is not a positive number of kelvins");
    return value;
}

std::string Json(const veltrane::SampleState &s, const std::optional<StateTransport> &transport) {
    nlohmann::ordered_json json = veltrane::StateJson(s);
    if (transport)
        json["transport"] =
            veltrane::transport::TransportJson(transport->Setup, transport->Quantities);
    return veltrane::JsonText(json, 2) + "\n";
}

std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

void AppendDopants(std::string &out, const char *title, const char *energyLabel,
                   const std::vector<veltrane::DopantState> &entries) {
    out += title;
    if (entries.empty()) {
        out += ": none\n";
        return;
    }
    out += "\n  " + Padded("Species", 12) + Padded(energyLabel, 11) + Padded("N[cm^-3]", 18) +
           Padded("Level[eV]", 14) + Padded("Fraction", 18) + "Ionised[cm^-3]\n";
    for (const veltrane::DopantState &d : entries) {
        out += "  " + Padded(d.Name, 12) + Padded(veltrane::FormatGeneral(d.Energy), 11) +
               Padded(veltrane::FormatScientific10(d.Density), 18) +
               Padded(veltrane::FormatFixed9(d.Level), 14) +
               Padded(veltrane::FormatScientific10(d.IonisedFraction), 18) +
               veltrane::FormatScientific10(d.IonisedDensity) + "\n";
    }
}

void AppendTransport(std::string &out, const StateTransport &transport) {
    using veltrane::transport::TransportCell;
    const veltrane::transport::TransportQuantities &q = transport.Quantities;
    out += "Transport: " + transport.Description + ", " +
           veltrane::transport::ScatteringDensityName(transport.Setup.Scattering()) +
           " scattering density\n";
    const auto line = [&](const char *label, double value, const char *unit) {
        out += "  " + Padded(label, 26) + Padded(TransportCell(value), 18) + unit + "\n";
    };
    line("Scattering donors", q.Scattering.Donors, "cm^-3");
    line("Scattering acceptors", q.Scattering.Acceptors, "cm^-3");
    line("Electron mobility mu_n", q.ElectronMobility, "cm^2/Vs");
    line("Hole mobility mu_p", q.HoleMobility, "cm^2/Vs");
    line("Conductivity sigma", q.Conduction.Conductivity, "S/cm");
    line("Resistivity rho", q.Conduction.Resistivity, "Ohm cm");
    line("Hall coefficient R_H", q.Conduction.HallCoefficient, "cm^3/C");
    line("Hall mobility mu_H", q.Conduction.HallMobility, "cm^2/Vs");
    line("Hall density n_H", q.Conduction.HallDensity, "cm^-3");
}

std::string Table(const veltrane::SampleState &s, const std::optional<StateTransport> &transport) {
    using veltrane::FormatFixed9;
    using veltrane::FormatScientific10;
    std::string out = "T = " + veltrane::FormatGeneral(s.Temperature) + " K, " +
                      StatisticsName(s.Statistics) + " statistics" +
                      (s.TreatedAsIntrinsic ? ", equal totals: treated as intrinsic" : "") + "\n\n";
    const auto line = [&](const char *label, const std::string &value, const char *unit) {
        out += "  " + Padded(label, 26) + Padded(value, 18) + unit + "\n";
    };
    line("Band gap Eg = Ec", FormatFixed9(s.BandGap), "eV (from Ev = 0)");
    line("Fermi level Ef", FormatFixed9(s.FermiLevel), "eV");
    line("Intrinsic level Ei", FormatFixed9(s.IntrinsicLevel), "eV");
    line("Electrons n", FormatScientific10(s.ElectronDensity), "cm^-3");
    line("Holes p", FormatScientific10(s.HoleDensity), "cm^-3");
    line("Nc", FormatScientific10(s.ConductionDos), "cm^-3");
    line("Nv", FormatScientific10(s.ValenceDos), "cm^-3");
    line("Intrinsic density n_i", FormatScientific10(s.IntrinsicDensity), "cm^-3");
    out += "\n";
    AppendDopants(out, "Donors", "dEd[meV]", s.Donors);
    out += "\n";
    AppendDopants(out, "Acceptors", "dEa[meV]", s.Acceptors);
    if (transport) {
        out += "\n";
        AppendTransport(out, *transport);
    }
    return out;
}

} // namespace

const CommandSyntax kStateSyntax = WithModels(WithTransport(
    {"state",
     {{"INPUT", "an INPUT file"}},
     {{"--temperature", "T", "the temperature in K, a positive number", true},
      kFileStatisticsOption,
      {"--json", "",
       "one JSON object instead of the table, with the keys temperature, statistics, band_gap, "
       "fermi_level, intrinsic_level, n, p, nc, nv, intrinsic_density, treated_as_intrinsic, "
       "donors and acceptors (each entry with name, energy, density, level, ionised_fraction "
       "and ionised_density) and warnings; energies in eV from Ev = 0, ionisation energies in "
       "meV as typed, densities in cm^-3"},
      kOutputOption},
     "the state of the sample of INPUT at the temperature T (K): band edges, Fermi level, "
     "carriers, and the level and ionised share of every dopant",
     "Shows the sample of the data file INPUT at the one temperature T (K): the band gap Eg "
     "(which is Ec, energies being measured from Ev = 0), the Fermi level Ef, the intrinsic level "
     "Ei, the densities n and p, Nc, Nv and the intrinsic density n_i, and for every donor and "
     "acceptor entry its level, its ionised fraction and its ionised density. Ef, n and p are "
     "those of a run's row at T. The inputs are read and checked as by run, with the same "
     "messages, and the warnings of a run at T go to standard error (and into the JSON object's "
     "warnings)."},
    "add the transport lines: mobilities, conductivity, resistivity, Hall coefficient, Hall "
    "mobility and Hall density at the state (the \"transport\" object with --json)"));

int StateCommand(Arguments args) {
    const ParsedArguments options = Parse(kStateSyntax, args);
    const double temperature = Temperature(options);
    CheckTransportOptions(options);
    InputFile input = ReadInputFile(options.Positional(0));
    ApplyModelOptions(options, input);
    const auto transportOptions = RequestedTransport(options, &input);
    if (const auto statistics = options.Statistics())
        input.Inputs.Statistics = *statistics;
    // The same refusals as run: the inputs must make a run before one temperature of it is shown.
    const veltrane::CheckOutcome outcome = veltrane::CheckRunInputs(input.Inputs);
    if (!outcome.Passed)
        throw Refused(outcome.Message);
    PrintWarnings(veltrane::PlausibilityWarnings(input.Inputs));
    veltrane::CalculationState run;
    veltrane::ReadRunInputs(run, input.Inputs);
    const veltrane::SampleState state = veltrane::StateAt(
        run, veltrane::DecideType(run), input.Inputs, temperature, input.Inputs.Statistics);
    std::optional<veltrane::transport::TransportSetup> setup;
    std::optional<StateTransport> transport;
    if (transportOptions) {
        try {
            setup.emplace(input.Material, input.Inputs, *transportOptions, DefinitionOf(input));
        } catch (const veltrane::transport::TransportError &error) {
            throw Refused(error.what());
        }
        if (const auto note = setup->RangeNote(temperature, temperature))
            PrintWarnings({*note});
        transport.emplace(StateTransport{
            *setup, veltrane::transport::TransportAt(*setup, run, state), setup->Description(run)});
    }
    WriteOutput(options.Value("--output"),
                options.Flag("--json") ? Json(state, transport) : Table(state, transport));
    // As run says them of its rows; the JSON carries them too.
    PrintWarnings(state.Warnings);
    return kExitSuccess;
}

} // namespace cli
