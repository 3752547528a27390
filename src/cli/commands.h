// The commands of veltrane-cli, one file each. Each takes the arguments after its name and
// returns the exit status; errors leave as the exceptions of options.h and interrupt.h.
#pragma once

#include <span>
#include <string_view>

namespace cli {

using Arguments = std::span<const std::string_view>;

int RunCommand(Arguments args);     // run.cpp
int ExampleCommand(Arguments args); // run.cpp
int StateCommand(Arguments args);   // state.cpp

} // namespace cli
