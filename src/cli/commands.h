// The commands of veltrane-cli, one file each. Each takes the arguments after its name and
// returns the exit status; errors leave as the exceptions of options.h and interrupt.h.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "options.h"
#include "physics/calculation.h"
#include "transport/transport.h"

namespace cli {

using Arguments = std::span<const std::string_view>;

int RunCommand(Arguments args);         // run.cpp
int ExampleCommand(Arguments args);     // run.cpp
int StateCommand(Arguments args);       // state.cpp
int DopingCommand(Arguments args);      // doping.cpp
int MapCommand(Arguments args);         // doping.cpp
int FitCommand(Arguments args);         // fit.cpp
int ResistivityCommand(Arguments args); // resistivity.cpp
int MaterialsCommand(Arguments args);   // materials.cpp
int NewCommand(Arguments args);         // new.cpp

// What each command accepts, and its help.
extern const CommandSyntax kRunSyntax;         // run.cpp
extern const CommandSyntax kExampleSyntax;     // run.cpp
extern const CommandSyntax kStateSyntax;       // state.cpp
extern const CommandSyntax kDopingSyntax;      // doping.cpp
extern const CommandSyntax kMapSyntax;         // doping.cpp
extern const CommandSyntax kFitSyntax;         // fit.cpp
extern const CommandSyntax kResistivitySyntax; // resistivity.cpp
extern const CommandSyntax kMaterialsSyntax;   // materials.cpp
extern const CommandSyntax kNewSyntax;         // new.cpp

// What `run` does after reading its options: checks the inputs (refusal: Refused), sweeps and
// writes the data file (or CSV, with the transport columns when `transport` is given) to
// `output` or standard output; a transport option refused for the material is Refused. run.cpp.
// The sample a data file written by `run` names: the material, its definition (nullptr: a typed
// material, or the example's built-in silicon) and the transport choices, which go into the
// file's section of models and options where they need one.
struct FileSample {
    std::string Material;
    const veltrane::Material *Definition = nullptr;
    veltrane::transport::TransportOptions Transport;
};
void WriteRun(const FileSample &file, const veltrane::RunInputs &inputs,
              const std::optional<std::string> &output, bool csv,
              const std::optional<veltrane::transport::TransportOptions> &transport = std::nullopt);

} // namespace cli
