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
    "  veltrane-cli doping INPUT --species donor:K|acceptor:K --from N --to N\n"
    "               --per-decade P --temperature T [--output FILE] [--csv] [--statistics S]\n"
    "  veltrane-cli map INPUT --species donor:K|acceptor:K --from N --to N --per-decade P\n"
    "               --temperatures START:END:STEP [--output FILE] [--csv] [--statistics S]\n"
    "  veltrane-cli fit INPUT MEASURED --free Nd1,Ed1,Na1 [--carrier electron|hole]\n"
    "               [--hall-factor R] [--tmin T] [--tmax T]\n"
    "               [--statistics boltzmann|fermi-dirac] [--json] [--output FILE]\n"
    "  veltrane-cli resistivity INPUT --species donor:K|acceptor:K\n"
    "               (--resistivity RHO | --density N) --temperature T [--json]\n"
    "               [--output FILE] [--statistics S] [transport options]\n"
    "  veltrane-cli --help | --version\n"
    "  run, example, doping and map take --transport with --csv, state takes --transport, and\n"
    "  these take the transport options below\n"
    "\n"
    "Commands:\n"
    "  run INPUT   read the inputs of the data file INPUT (Shift-JIS), check them and run\n"
    "              the calculation\n"
    "  example     run the built-in silicon example (Sb 1E16, B 10000000000, 10..1000 K)\n"
    "  state INPUT the state of the sample of INPUT at the temperature T (K): band edges,\n"
    "              Fermi level, carriers, and the level and ionised share of every dopant\n"
    "  doping INPUT  sweep the density of the K-th donor or acceptor entry of INPUT from N to\n"
    "              N (cm^-3), P points per decade, at the temperature T (K): n, p, Ef, Eg and\n"
    "              the type at every density\n"
    "  map INPUT   the same at each temperature START, START+STEP, ... up to END; a line per\n"
    "              (T, N), T the outer loop\n"
    "  fit INPUT MEASURED\n"
    "              fit the free dopant parameters of INPUT (Nd1, Ed1, ... donors, Na1, Ea1,\n"
    "              ... acceptors; the input's values are the start values) to the carrier\n"
    "              density against temperature in MEASURED (UTF-8 text: T [K], density\n"
    "              [cm^-3], optional sigma [cm^-3] per line) and print the report\n"
    "  resistivity INPUT\n"
    "              the resistivity of INPUT's sample with the K-th donor or acceptor entry at\n"
    "              the density N (cm^-3) at T (K), or every density of that entry from 1E10\n"
    "              to 1E21 cm^-3 that gives the resistivity RHO (Ohm cm); none is status 1\n"
    "\n"
    "Options:\n"
    "  --output FILE  write to FILE instead of standard output: a file is replaced as a\n"
    "                 whole once complete; an existing FIFO, device or socket is written into.\n"
    "                 fit: the data file of a run of the fitted values (only when converged)\n"
    "  --csv          write the results table as UTF-8 CSV instead of the data file\n"
    "  --free LIST    fit: the parameters to fit, separated by commas\n"
    "  --carrier C    fit: the measured carrier, electron or hole (default: the majority\n"
    "                 carrier of the start values)\n"
    "  --hall-factor R  fit: measured density = true density / R (default 1)\n"
    "  --tmin T, --tmax T  fit: leave out the points below T or above T kelvin\n"
    "  --json         fit: print the report as one JSON object\n"
    "  --statistics S carrier statistics of the run: boltzmann or fermi-dirac (for heavily\n"
    "                 doped samples); without it a data file's \"Statistics: Fermi-Dirac\"\n"
    "                 line decides, else boltzmann. The data file written ends with that line\n"
    "                 exactly when the run used fermi-dirac\n"
    "  --temperature T  (state) the temperature in K, a positive number\n"
    "  --json         (state) one JSON object instead of the table; energies in eV from\n"
    "                 Ev = 0, ionisation energies in meV as typed, densities in cm^-3\n"
    "  --csv (doping, map)  CSV: a header line, then a line per point in the order of N\n"
    "                 (of T, then N, for map); without it a text table in the data file's\n"
    "                 number formats. Points where Boltzmann statistics is not valid are\n"
    "                 named on standard error\n"
    "\n"
    "Transport:\n"
    "  --transport    run, example, doping, map (with --csv): append the columns mu_n[cm^2/Vs],\n"
    "                 mu_p[cm^2/Vs], sigma[S/cm], rho[Ohm cm], R_H[cm^3/C], mu_H[cm^2/Vs],\n"
    "                 n_H[cm^-3]; state: add the transport lines (the \"transport\" object with\n"
    "                 --json)\n"
    "  --mobility M   the mobility model: masetti (Si, the default), arora (Si), klaassen (Si),\n"
    "                 sotoodeh (GaAs, the default), caughey-thomas (Ge's published numbers, the\n"
    "                 default for Ge; any material with --mobility-parameters)\n"
    "  --scattering-density ionised|total  the impurities that scatter: those ionised at the\n"
    "                 state (the default) or all of them\n"
    "  --hall-factors RN,RP  Hall factors of electrons and holes (default 1,1)\n"
    "  --mobility-parameters MUMAX,MUMIN,NREF,ALPHA,GAMMA:MUMAX,MUMIN,NREF,ALPHA,GAMMA\n"
    "                 Caughey-Thomas numbers of electrons:holes (cm^2/Vs, cm^2/Vs, cm^-3, and\n"
    "                 two exponents); a typed material has no mobility without them\n"
    "\n"
    "Exit status: 0 success, 1 input refused or file error, 2 usage error,\n"
    "3 the fit did not converge (the report is printed, nothing written),\n"
    "128+N stopped by signal N before the output was complete (130 Ctrl+C, 129 SIGHUP,\n"
    "143 SIGTERM); a file is then left as it was.\n";

struct Command {
    std::string_view Name;
    int (*Execute)(cli::Arguments);
};

constexpr Command kCommands[] = {
    {"run", cli::RunCommand},
    {"example", cli::ExampleCommand},
    {"state", cli::StateCommand},
    {"doping", cli::DopingCommand},
    {"map", cli::MapCommand},
    {"fit", cli::FitCommand},
    {"resistivity", cli::ResistivityCommand},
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
