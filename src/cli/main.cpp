// veltrane-cli: Veltrane's calculations for scripts. Each command lives in a file of its own
// (commands.h); this file only finds the command and turns its errors into exit statuses.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "interrupt.h"
#include "options.h"

namespace {

constexpr std::string_view kUsage =
    "Usage:\n"
    "  veltrane-cli run INPUT [--output FILE] [--csv] [--statistics boltzmann|fermi-dirac]\n"
    "  veltrane-cli example [--output FILE] [--csv] [--statistics boltzmann|fermi-dirac]\n"
    "  veltrane-cli state INPUT --temperature T [--statistics boltzmann|fermi-dirac]\n"
    "                     [--json] [--output FILE]\n"
    "  veltrane-cli --help | --version\n"
    "\n"
    "Commands:\n"
    "  run INPUT   read the inputs of the data file INPUT (Shift-JIS), check them and run\n"
    "              the calculation\n"
    "  example     run the built-in silicon example (Sb 1E16, B 10000000000, 10..1000 K)\n"
    "  state INPUT the state of the sample of INPUT at the temperature T (K): band edges,\n"
    "              Fermi level, carriers, and the level and ionised share of every dopant\n"
    "\n"
    "Options:\n"
    "  --output FILE  write to FILE (replaced as a whole) instead of standard output\n"
    "  --csv          write the results table as UTF-8 CSV instead of the data file\n"
    "  --statistics S carrier statistics of the run: boltzmann or fermi-dirac (for heavily\n"
    "                 doped samples); without it a data file's \"Statistics: Fermi-Dirac\"\n"
    "                 line decides, else boltzmann. The data file written ends with that line\n"
    "                 exactly when the run used fermi-dirac\n"
    "  --temperature T  (state) the temperature in K, a positive number\n"
    "  --json         (state) one JSON object instead of the table; energies in eV from\n"
    "                 Ev = 0, ionisation energies in meV as typed, densities in cm^-3\n"
    "\n"
    "Exit status: 0 success, 1 input refused or file error, 2 usage error,\n"
    "130 interrupted (Ctrl+C) before anything was written.\n";

struct Command {
    std::string_view Name;
    int (*Execute)(cli::Arguments);
};

constexpr Command kCommands[] = {
    {"run", cli::RunCommand},
    {"example", cli::ExampleCommand},
    {"state", cli::StateCommand},
};

int UsageFailure(const char *message) {
    std::fprintf(stderr, "veltrane-cli: %s\n\n%.*s", message, static_cast<int>(kUsage.size()),
                 kUsage.data());
    return cli::kExitUsage;
}

} // namespace

int main(int argc, char **argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    for (const std::string_view arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
            return cli::kExitSuccess;
        }
    }
    if (args.empty())
        return UsageFailure("missing command");
    if (args[0] == "--version") {
        if (args.size() != 1)
            return UsageFailure("--version takes no arguments");
        std::puts("veltrane-cli " VELTRANE_VERSION);
        return cli::kExitSuccess;
    }
    const Command *command = nullptr;
    for (const Command &candidate : kCommands) {
        if (candidate.Name == args[0])
            command = &candidate;
    }
    if (!command)
        return UsageFailure(("unknown command '" + std::string(args[0]) + "'").c_str());

    cli::CatchInterrupt();
    try {
        return command->Execute(cli::Arguments(args).subspan(1));
    } catch (const cli::UsageError &error) {
        return UsageFailure(error.what());
    } catch (const cli::InterruptedRun &) {
        return cli::InterruptedStatus();
    } catch (const std::exception &error) {
        // Refused inputs, conversion errors, file errors: the message is the whole report.
        std::fprintf(stderr, "%s\n", error.what());
        return cli::kExitRefused;
    }
}
