// veltrane-cli doping and map, run as a user would: every point against an independent
// solution of charge neutrality, against `run` on the same inputs, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "clitest.h"

namespace {

namespace fs = std::filesystem;

// Silicon, P 45 meV at 1E15 and B 45 meV at 1E14 (a compensated n-type sample), 50..600 K.
const std::string kCompensated = kDataDir + "/compensated_si.txt";

std::vector<std::string> Split(const std::string &text, char separator) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t at = text.find(separator, begin);
        parts.push_back(text.substr(begin, at - begin));
        if (at == std::string::npos)
            return parts;
        begin = at + 1;
    }
}

// The lines of a CSV output, header first, each without its "\n".
std::vector<std::string> Lines(const std::string &out) {
    std::vector<std::string> lines = Split(out, '\n');
    EXPECT_EQ(lines.back(), "") << "the output ends with a line end";
    lines.pop_back();
    return lines;
}

class DopingCliTest : public CliHarness {};

// ---- An independent solution of one temperature, in long double ----------------------------

// The program's constants: other values of k or h move the tenth digit.
constexpr long double kBoltzmann = 1.38066e-23L;   // J/K
constexpr long double kPlanck = 6.62617e-34L;      // J s
constexpr long double kElectronMass = 9.1095e-31L; // kg
constexpr long double kCharge = 1.60218e-19L;      // C
constexpr long double kPi = 3.14159265358979323846264338327950288L;

// (2/sqrt(pi)) * integral_0^inf sqrt(x) / (1 + e^(x - eta)) dx: its alternating series below
// eta = -2, elsewhere Simpson's rule over x = u^2 (a smooth integrand), both to about 1e-16.
long double FermiHalf(long double eta) {
    if (eta < -2) {
        long double sum = 0;
        long double power = 1;
        const long double e = expl(eta);
        for (int k = 1; k <= 60; ++k) {
            power *= e;
            sum += (k % 2 ? power : -power) / powl(k, 1.5L);
        }
        return sum;
    }
    const long double upper = sqrtl(std::max(eta, 0.0L) + 60);
    constexpr int steps = 6000;
    const long double h = upper / steps;
    long double sum = 0;
    for (int i = 0; i <= steps; ++i) {
        const long double u = i * h;
        const long double f = u * u / (1 + expl(u * u - eta));
        sum += (i == 0 || i == steps ? 1 : (i % 2 ? 4 : 2)) * f;
    }
    return 4 / sqrtl(kPi) * sum * h / 3;
}

struct Dopant {
    long double EnergyMeV;
    long double Density; // cm^-3
};

// Silicon as the presets give it.
struct Sample {
    long double GapAtZero = 1.17L; // eV
    long double Alpha = 4.73e-4L;  // eV/K
    long double Beta = 636;        // K
    long double Valleys = 6;
    long double ElectronMass = 0.33L;
    long double HoleMass = 0.55L;
    std::vector<Dopant> Donors;
    std::vector<Dopant> Acceptors;
};

struct Solution {
    long double Electrons; // cm^-3
    long double Holes;     // cm^-3
    long double Level;     // eV above the valence band
    long double Gap;       // eV
    std::string Type;
};

Solution Solve(const Sample &s, long double t, bool fermiDirac) {
    const long double kt = kBoltzmann * t;
    const long double nc =
        powl(2 * kPi * s.ElectronMass * kElectronMass * kt / (kPlanck * kPlanck), 1.5L) * 2 *
        s.Valleys;
    const long double nv =
        powl(2 * kPi * s.HoleMass * kElectronMass * kt / (kPlanck * kPlanck), 1.5L) * 2;
    const long double gap = (s.GapAtZero - s.Alpha * t * t / (t + s.Beta)) * kCharge;
    // The type by the totals in m^-3, as the data file's densities read (doubles).
    double donorTotal = 0;
    double acceptorTotal = 0;
    for (const Dopant &d : s.Donors)
        donorTotal += static_cast<double>(d.Density) * 1000000;
    for (const Dopant &a : s.Acceptors)
        acceptorTotal += static_cast<double>(a.Density) * 1000000;
    const std::string type = acceptorTotal > donorTotal   ? "p-type"
                             : acceptorTotal < donorTotal ? "n-type"
                                                          : "Intrinsic";
    if (type == "Intrinsic" && !fermiDirac) {
        // Equal totals under Boltzmann statistics: the intrinsic closed form, dopants aside.
        const long double ni = sqrtl(nc * nv) * expl(-gap / (2 * kt)) * 1e-6L;
        return {ni, ni, (gap / 2 + kt / 2 * logl(nv / nc)) / kCharge, gap / kCharge, type};
    }
    auto carriers = [&](long double level) {
        const long double etaN = (level - gap) / kt;
        const long double etaP = -level / kt;
        return std::pair{nc * (fermiDirac ? FermiHalf(etaN) : expl(etaN)),
                         nv * (fermiDirac ? FermiHalf(etaP) : expl(etaP))};
    };
    // n + Na- - p - Nd+, rising with the level.
    auto charge = [&](long double level) {
        auto [n, p] = carriers(level);
        long double balance = n - p;
        for (const Dopant &d : s.Donors) {
            const long double h = 0.5L * expl((gap - level - d.EnergyMeV * 1e-3L * kCharge) / kt);
            balance -= d.Density * 1e6L * (std::isinf(h) ? 1 : h / (h + 1));
        }
        for (const Dopant &a : s.Acceptors)
            balance +=
                a.Density * 1e6L / (4 * expl((a.EnergyMeV * 1e-3L * kCharge - level) / kt) + 1);
        return balance;
    };
    const long double reach = kCharge + 100 * kt;
    long double low = -reach;
    long double high = gap + reach;
    for (int pass = 0; pass < 200; ++pass) {
        const long double middle = (low + high) / 2;
        (charge(middle) > 0 ? high : low) = middle;
    }
    const long double level = (low + high) / 2;
    const auto [n, p] = carriers(level);
    return {n * 1e-6L, p * 1e-6L, level / kCharge, gap / kCharge, type};
}

// Checks one CSV line of `doping` (N, n, p, Ef, Eg, type) against the solution: the densities
// within their ten printed digits, the energies within their nine decimals.
void ExpectLineSolves(const std::string &line, const Solution &expected) {
    const std::vector<std::string> cells = Split(line, ',');
    ASSERT_EQ(cells.size(), 6u) << line;
    // Differences in double: far finer than the printed digits.
    auto relative = [](const std::string &cell, long double value) {
        return static_cast<double>(std::stold(cell) / value - 1);
    };
    auto absolute = [](const std::string &cell, long double value) {
        return static_cast<double>(std::stold(cell) - value);
    };
    EXPECT_NEAR(relative(cells[1], expected.Electrons), 0, 1e-9) << line;
    EXPECT_NEAR(relative(cells[2], expected.Holes), 0, 1e-9) << line;
    EXPECT_NEAR(absolute(cells[3], expected.Level), 0, 6e-10) << line;
    EXPECT_NEAR(absolute(cells[4], expected.Gap), 0, 6e-10) << line;
    EXPECT_EQ(cells[5], expected.Type) << line;
}

TEST_F(DopingCliTest, EveryPointSolvesChargeNeutralityAcrossTheTypeChange) {
    // B swept through the P donors' 1E15 at 300 K: n-type, equal totals at exactly 1E15
    // (1E12 * 10^3), then p-type. The level stays well inside the gap.
    const Outcome outcome =
        Cli({"doping", kCompensated, "--species", "acceptor:1", "--from", "1e12", "--to", "1e17",
             "--per-decade", "10", "--temperature", "300", "--csv"});
    ASSERT_EQ(outcome.Status, 0) << outcome.Err;
    EXPECT_EQ(outcome.Err, "");
    const std::vector<std::string> lines = Lines(outcome.Out);
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(lines[0], "Dopant density[cm^-3],Density of free electrons[cm^-3],Density of free "
                        "holes[cm^-3],Fermi energy level[eV],Energy bandgap[eV],Type");
    std::vector<std::string> types;
    for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
        const double density = 1e12 * std::pow(10.0, static_cast<double>(k) / 10);
        Sample sample;
        sample.Donors = {{45, 1e15}};
        sample.Acceptors = {{45, density}};
        ExpectLineSolves(lines[k + 1], Solve(sample, 300, false));
        types.push_back(Split(lines[k + 1], ',')[5]);
    }
    EXPECT_EQ(lines[31].substr(0, 5), "1E15,");
    EXPECT_EQ(types[30], "Intrinsic");
    EXPECT_EQ(std::count(types.begin(), types.end(), "n-type"), 30);
    EXPECT_EQ(std::count(types.begin(), types.end(), "p-type"), 20);
}

TEST_F(DopingCliTest, DegenerateFermiDiracSweepSolvesChargeNeutrality) {
    // P from 1E17 to 1E21 at 300 K: the level climbs into the conduction band (Nc = 2.9E19).
    const Outcome outcome =
        Cli({"doping", kCompensated, "--species", "donor:1", "--from", "1e17", "--to", "1e21",
             "--per-decade", "4", "--temperature", "300", "--statistics", "fermi-dirac", "--csv"});
    ASSERT_EQ(outcome.Status, 0) << outcome.Err;
    EXPECT_EQ(outcome.Err, "") << "Fermi-Dirac points need no warning";
    const std::vector<std::string> lines = Lines(outcome.Out);
    ASSERT_EQ(lines.size(), 18u);
    long double highest = 0;
    for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
        Sample sample;
        sample.Donors = {{45, 1e17 * std::pow(10.0, static_cast<double>(k) / 4)}};
        sample.Acceptors = {{45, 1e14}};
        const Solution expected = Solve(sample, 300, true);
        ExpectLineSolves(lines[k + 1], expected);
        highest = expected.Level - expected.Gap;
    }
    EXPECT_GT(highest, 0.01) << "the last point lies inside the band";
}

// ---- Against run ------------------------------------------------------------------------

std::string Shortest(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

TEST_F(DopingCliTest, PointsAreTheLinesOfARunWithThatDensity) {
    for (const char *statistics : {"boltzmann", "fermi-dirac"}) {
        SCOPED_TRACE(statistics);
        const Outcome sweep = Cli({"doping", kCompensated, "--species", "donor:1", "--from", "1e12",
                                   "--to", "1e20", "--per-decade", "10", "--temperature", "77.5",
                                   "--statistics", statistics, "--csv"});
        ASSERT_EQ(sweep.Status, 0) << sweep.Err;
        const std::vector<std::string> lines = Lines(sweep.Out);
        ASSERT_EQ(lines.size(), 82u) << "81 points with both ends";
        EXPECT_EQ(lines[1].substr(0, 14), "1000000000000,");
        EXPECT_EQ(lines[81].substr(0, 5), "1E20,");
        for (const std::size_t k : {0, 17, 25, 26, 40, 63, 80}) {
            // The density exactly as the sweep holds it, in a data file that runs at 77.5 K.
            std::string input = ReadBytes(kCompensated);
            const auto replace = [&input](const std::string &from, const std::string &to) {
                const std::size_t at = input.find(from);
                ASSERT_NE(at, std::string::npos) << from;
                input.replace(at, from.size(), to);
            };
            replace("Start Temperature[K]: 50\r\n", "Start Temperature[K]: 77.5\r\n");
            replace("End Temperature[K]: 600\r\n", "End Temperature[K]: 77.5\r\n");
            const double density = 1e12 * std::pow(10.0, static_cast<double>(k) / 10);
            replace("Nd[cm^-3]: 1E15\r\n", "Nd[cm^-3]: " + Shortest(density) + "\r\n");
            WriteBytes(dir_ / "one.txt", input);
            const Outcome run =
                Cli({"run", (dir_ / "one.txt").string(), "--statistics", statistics, "--csv"});
            ASSERT_EQ(run.Status, 0) << run.Err;
            const std::vector<std::string> runLines = Lines(run.Out);
            ASSERT_EQ(runLines.size(), 2u);
            // The same four numbers after the first cell.
            const std::string &point = lines[k + 1];
            const std::string &row = runLines[1];
            EXPECT_EQ(point.substr(point.find(','), point.rfind(',') - point.find(',')),
                      row.substr(row.find(',')))
                << k;
        }
    }
}

// ---- Layouts ----------------------------------------------------------------------------

TEST_F(DopingCliTest, MapIsTheSweepAtEachTemperatureWithTOutside) {
    const std::vector<std::string> grid = {"--species", "donor:1",      "--from", "1e14", "--to",
                                           "1e18",      "--per-decade", "2",      "--csv"};
    std::vector<std::string> mapArgs = {"map", kCompensated, "--temperatures", "100:300.5:50"};
    mapArgs.insert(mapArgs.end(), grid.begin(), grid.end());
    const Outcome map = Cli(mapArgs);
    ASSERT_EQ(map.Status, 0) << map.Err;
    const std::vector<std::string> lines = Lines(map.Out);
    ASSERT_EQ(lines.size(), 1u + 5 * 9);
    EXPECT_EQ(lines[0], "Temperature[K],Dopant density[cm^-3],Density of free electrons[cm^-3],"
                        "Density of free holes[cm^-3],Fermi energy level[eV],Energy "
                        "bandgap[eV],Type");
    const char *temperatures[] = {"100", "150", "200", "250", "300"};
    for (std::size_t t = 0; t < 5; ++t) {
        std::vector<std::string> args = {"doping", kCompensated, "--temperature", temperatures[t]};
        args.insert(args.end(), grid.begin(), grid.end());
        const Outcome one = Cli(args);
        ASSERT_EQ(one.Status, 0) << one.Err;
        const std::vector<std::string> oneLines = Lines(one.Out);
        ASSERT_EQ(oneLines.size(), 10u);
        for (std::size_t d = 0; d < 9; ++d) {
            EXPECT_EQ(lines[1 + t * 9 + d], std::string(temperatures[t]) + "," + oneLines[1 + d]);
        }
    }
}

TEST_F(DopingCliTest, TableHasTheCsvNumbersInTheDataFileLayout) {
    const std::vector<std::string> args = {
        "map",  kCompensated, "--species",    "acceptor:1", "--from",         "1e13",
        "--to", "1e16",       "--per-decade", "1",          "--temperatures", "200:300:100"};
    const Outcome table = Cli(args);
    std::vector<std::string> csvArgs = args;
    csvArgs.push_back("--csv");
    const Outcome csv = Cli(csvArgs);
    ASSERT_EQ(table.Status, 0) << table.Err;
    ASSERT_EQ(csv.Status, 0) << csv.Err;
    EXPECT_EQ(table.Out.find('\r'), std::string::npos);
    const std::vector<std::string> tableLines = Lines(table.Out);
    const std::vector<std::string> csvLines = Lines(csv.Out);
    ASSERT_EQ(tableLines.size(), csvLines.size());
    EXPECT_EQ(tableLines[0], "T[K]    N[cm^-3]    n[cm^-3]         p[cm^-3]          Ef[eV]     "
                             "   Eg[eV]        Type");
    for (std::size_t i = 1; i < csvLines.size(); ++i) {
        const std::vector<std::string> cells = Split(csvLines[i], ',');
        EXPECT_EQ(tableLines[i], cells[0] + "    " + cells[1] + "    " + cells[2] + "   " +
                                     cells[3] + "   " + cells[4] + "   " + cells[5] + "   " +
                                     cells[6]);
    }
    // --output holds the same bytes.
    std::vector<std::string> fileArgs = args;
    fileArgs.insert(fileArgs.end(), {"--output", (dir_ / "map.txt").string()});
    const Outcome toFile = Cli(fileArgs);
    EXPECT_EQ(toFile.Status, 0) << toFile.Err;
    EXPECT_EQ(toFile.Out, "");
    EXPECT_EQ(ReadBytes(dir_ / "map.txt"), table.Out);
}

TEST_F(DopingCliTest, BoltzmannPointsNearTheBandAreNamedOnStandardError) {
    const Outcome outcome =
        Cli({"doping", kCompensated, "--species", "donor:1", "--from", "1e15", "--to", "1e20",
             "--per-decade", "1", "--temperature", "300", "--csv"});
    EXPECT_EQ(outcome.Status, 0);
    EXPECT_EQ(Lines(outcome.Out).size(), 7u);
    EXPECT_EQ(outcome.Err, "Boltzmann statistics is not valid from 1E19 to 1E20 cm^-3 (the Fermi "
                           "level reaches the conduction band); use Fermi-Dirac statistics\n");
}

// ---- Refusals ---------------------------------------------------------------------------

TEST_F(DopingCliTest, BadInputIsRefusedWithNothingWritten) {
    struct Case {
        std::vector<std::string> Args;
        std::string Message;
    };
    const std::string out = (dir_ / "out.csv").string();
    auto doping = [&](std::vector<std::string> options) {
        std::vector<std::string> args = {"doping", kCompensated, "--output", out};
        args.insert(args.end(), options.begin(), options.end());
        return args;
    };
    auto map = [&](std::string temperatures) {
        return std::vector<std::string>{
            "map",          kCompensated, "--output",       out,         "--species",
            "donor:1",      "--from",     "1e12",           "--to",      "1e14",
            "--per-decade", "10",         "--temperatures", temperatures};
    };
    const std::vector<std::string> good = {"--from",       "1e12", "--to",          "1e20",
                                           "--per-decade", "10",   "--temperature", "300"};
    auto with = [&](std::string species, std::vector<std::string> rest) {
        std::vector<std::string> options = {"--species", species};
        options.insert(options.end(), rest.begin(), rest.end());
        return doping(options);
    };
    const Case cases[] = {
        {with("donor:2", good), "Unknown species donor:2: the inputs have 1 donor entry"},
        {with("acceptor:0", good),
         "Unknown species 'acceptor:0': give donor:K or acceptor:K (K from 1)"},
        {with("phosphorus", good),
         "Unknown species 'phosphorus': give donor:K or acceptor:K (K from 1)"},
        {with("donor:1",
              {"--from", "1e20", "--to", "1e12", "--per-decade", "10", "--temperature", "300"}),
         "A doping sweep runs from a low to a high density: from = 1E20 cm^-3 is above to = "
         "1000000000000 cm^-3"},
        {with("donor:1",
              {"--from", "0", "--to", "1e12", "--per-decade", "10", "--temperature", "300"}),
         "The densities of a doping sweep must be positive"},
        {with("donor:1",
              {"--from", "1e10", "--to", "1e12", "--per-decade", "-3", "--temperature", "300"}),
         "The number of points per decade must be positive"},
        {with("donor:1",
              {"--from", "1e10", "--to", "1e12", "--per-decade", "3", "--temperature", "-300"}),
         "The temperature of a doping sweep must be positive"},
        {with("donor:1",
              {"--from", "1e10", "--to", "1e12", "--per-decade", "3", "--temperature", "warm"}),
         "--temperature: 'warm' is not a number"},
        {with("donor:1",
              {"--from", "1", "--to", "1e21", "--per-decade", "50000", "--temperature", "300"}),
         "Too many doping points (at most 1000000)"},
        {map("1:100000:1"), "Too many points (at most 1000000 temperatures x densities)"},
        {map("300:100:10"),
         "A map's temperatures run from low to high: start = 300 K is above end = 100 K"},
        {map("100:300"), "--temperatures: '100:300' is not START:END:STEP"},
        {map("100:300:10:5"), "--temperatures: '100:300:10:5' is not START:END:STEP"},
        {map("100:x:10"), "--temperatures: '100:x:10' is not START:END:STEP"},
        {map("100:300:0"), "The temperature step of a map must be positive"},
    };
    for (const Case &c : cases) {
        const Outcome outcome = Cli(c.Args);
        EXPECT_EQ(outcome.Status, 1) << c.Message;
        EXPECT_EQ(outcome.Err, "veltrane-cli: " + c.Message + "\n");
        EXPECT_EQ(outcome.Out, "");
        EXPECT_FALSE(fs::exists(out)) << c.Message;
    }
    // Options left out are usage errors.
    const Outcome missing = Cli({"doping", kCompensated, "--species", "donor:1", "--from", "1e12",
                                 "--to", "1e14", "--temperature", "300"});
    EXPECT_EQ(missing.Status, 2);
    EXPECT_NE(missing.Err.find("missing --per-decade"), std::string::npos) << missing.Err;
    const Outcome noTemperatures =
        Cli({"map", kCompensated, "--species", "donor:1", "--from", "1e12", "--to", "1e14",
             "--per-decade", "1", "--temperature", "300"});
    EXPECT_EQ(noTemperatures.Status, 2);
}

// ---- Ctrl+C -----------------------------------------------------------------------------

long CpuTicksOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return -1;
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (field == "Z" && i == 3)
            return -1;
        if (i == 14 || i == 15)
            ticks += std::stol(field);
    }
    return ticks;
}

TEST_F(DopingCliTest, CtrlCDuringAMapWritesNothingAndExits130) {
    // A million Fermi-Dirac points with forty donor species: far longer than the wait below.
    std::string input = ReadBytes(kCompensated);
    std::string donors;
    for (int i = 0; i < 40; ++i)
        donors += "Donor: Sb\r\ndEd[meV]: " + std::to_string(30 + i) + "\r\nNd[cm^-3]: 1E15\r\n";
    const std::string marker = "------------Donor------------\r\n";
    input.replace(input.find(marker), marker.size(), marker + donors);
    WriteBytes(dir_ / "many.txt", input);
    const fs::path out = dir_ / "map.csv";
    const pid_t pid =
        Start({"map", (dir_ / "many.txt").string(), "--species", "donor:1", "--from", "1e10",
               "--to", "1e20", "--per-decade", "99.9", "--temperatures", "10:1000:1",
               "--statistics", "fermi-dirac", "--csv", "--output", out.string()});
    ASSERT_NE(pid, 0);
    const long tick = sysconf(_SC_CLK_TCK);
    for (int wait = 0; wait < 3000 && CpuTicksOf(pid) >= 0 && CpuTicksOf(pid) < tick / 3; ++wait)
        usleep(10000);
    ASSERT_EQ(kill(pid, SIGINT), 0);
    const Outcome outcome = Finish(pid);
    EXPECT_EQ(outcome.Status, 130) << outcome.Err;
    EXPECT_EQ(outcome.Out, "");
    EXPECT_EQ(outcome.Err, "");
    EXPECT_FALSE(fs::exists(out));
    std::vector<std::string> left;
    for (const auto &entry : fs::directory_iterator(dir_))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"many.txt", "stderr", "stdout"}));
}

} // namespace
