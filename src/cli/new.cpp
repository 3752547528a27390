// new: an input data file for a material of the library and its dopants, so that nobody has to
// write one by hand.
#include <string>

#include "commands.h"
#include "io/datafile.h"
#include "io/numtext.h"
#include "materials/materiallibrary.h"
#include "options.h"
#include "output.h"
#include "physics/inputcheck.h"

namespace cli {

namespace {

// "NAME:DENSITY" with the energy of the material's catalogue, or "NAME:ENERGY:DENSITY".
veltrane::DopantEntry Dopant(const veltrane::Material &material, const std::string &given,
                             bool donor) {
    const char *option = donor ? "--donor" : "--acceptor";
    const char *kind = donor ? "donor" : "acceptor";
    const std::size_t first = given.find(':');
    const std::size_t second = first == std::string::npos ? first : given.find(':', first + 1);
    if (first == std::string::npos || first == 0 ||
        (second != std::string::npos && given.find(':', second + 1) != std::string::npos))
        throw UsageError(std::string(option) + " takes NAME:DENSITY or NAME:ENERGY:DENSITY, not '" +
                         given + "'");
    veltrane::DopantEntry entry;
    entry.Species = given.substr(0, first);
    if (second == std::string::npos) {
        entry.Density = given.substr(first + 1);
        if (const veltrane::MaterialDopant *known = material.FindDopant(entry.Species, donor))
            entry.Energy = known->EnergyMeV;
        if (entry.Energy.empty())
            throw Refused(std::string(option) + " " + given + ": " + material.Name + " has no " +
                          kind + " " + entry.Species +
                          " in its catalogue; give its energy in meV, " + option + " " +
                          entry.Species + ":ENERGY:" + entry.Density);
    } else {
        entry.Energy = given.substr(first + 1, second - first - 1);
        entry.Density = given.substr(second + 1);
    }
    for (const std::string *text : {&entry.Energy, &entry.Density}) {
        try {
            (void)veltrane::ParseNumber(*text);
        } catch (const veltrane::ConversionError &) {
            throw Refused(std::string(option) + " " + given + ": '" + *text + "' is not a number");
        }
    }
    return entry;
}

} // namespace

const CommandSyntax kNewSyntax = WithTransport(
    WithModels(
        {"new",
         {},
         {{"--material", "NAME", "the material, by its name in the library (see materials)", true},
          {"--donor", "NAME:DENSITY",
           "a donor entry: its name and density (cm^-3), the energy from the material's catalogue; "
           "NAME:ENERGY:DENSITY (meV) for a name the catalogue does not hold; repeatable",
           false, false, true},
          {"--acceptor", "NAME:DENSITY", "an acceptor entry, as --donor; repeatable", false, false,
           true},
          {"--from", "T", "the first temperature, K (default 10)"},
          {"--to", "T", "the last temperature, K (default 1000)"},
          {"--step", "T", "the temperature step, K (default 10)"},
          kOutputOption},
         "write an input data file for a material of the library and its dopants",
         "Writes the data file (Shift-JIS, CR LF, as File -> Save As -> Data writes it before any "
         "run) "
         "of a sample of the material NAME with the donor and acceptor entries given, in the order "
         "given, and the temperatures from, to and step. The inputs are checked as the Run command "
         "checks them; the file is then ready for run, state, doping, map, fit and resistivity.\n\n"
         "The heavy-doping and transport options are the sample's own: a material beyond Si, Ge "
         "and "
         "GaAs, or any of those options given, gives the file its section of models and options, "
         "which the other commands follow where their own options do not say otherwise."}),
    "");

int NewCommand(Arguments args) {
    const ParsedArguments options = Parse(kNewSyntax, args);
    const std::optional<std::string> name = options.Value("--material");
    if (!name)
        throw UsageError("new needs --material NAME");
    const veltrane::MaterialLibrary &library = veltrane::Materials();
    const veltrane::Material *material = library.Find(*name);
    if (!material) {
        std::string names;
        for (const veltrane::Material &m : library.Materials)
            names += (names.empty() ? "" : ", ") + m.Name;
        throw Refused("--material: no material named '" + *name + "' (the library holds " + names +
                      ")");
    }
    veltrane::DataFileContents contents;
    contents.Material = material->Name;
    veltrane::RunInputs &inputs = contents.Inputs;
    inputs.Parameters.Start = options.Value("--from").value_or("10");
    inputs.Parameters.End = options.Value("--to").value_or("1000");
    inputs.Parameters.Step = options.Value("--step").value_or("10");
    veltrane::ApplyMaterial(*material, inputs);
    for (const std::string &given : options.Values("--donor"))
        inputs.Donors.push_back(Dopant(*material, given, true));
    for (const std::string &given : options.Values("--acceptor"))
        inputs.Acceptors.push_back(Dopant(*material, given, false));
    ReadModelOptions(options, inputs.Model);
    const veltrane::CheckOutcome check = veltrane::CheckRunInputs(inputs);
    if (!check.Passed)
        throw Refused(check.Message);
    contents.Definition = material;
    contents.Transport = TransportOptions(options);
    // A choice the material refuses is refused now, not by every command that reads the file
    // (a material without a mobility model is no error while none is asked for).
    if (contents.Transport != veltrane::transport::TransportOptions{}) {
        try {
            (void)veltrane::transport::TransportSetup(material->Name, inputs, contents.Transport,
                                                      material);
        } catch (const veltrane::transport::TransportError &error) {
            throw Refused(error.what());
        }
    }
    WriteOutput(options.Value("--output"), veltrane::ComposeDataFile(contents));
    return kExitSuccess;
}

} // namespace cli
