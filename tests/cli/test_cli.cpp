// Runs the built veltrane-cli as a user would and checks its exit status, output and files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gsl/gsl_integration.h>
#include <nlohmann/json.hpp>

#include "clitest.h"
#include "io/numtext.h"
#include "physics/presets.h"
#include "physics/samplestate.h"

namespace {

namespace fs = std::filesystem;

// The folder of the documented example files, set at build time like the data folder and the
// program's path.
const std::string kExamples = VELTRANE_EXAMPLES;

// The example's row at 300 K as the text format writes it, with fixed spacing and a CRLF ending.
// The columns are temperature, n, p, Fermi level and gap, and several tests look for the row
// whole.
constexpr const char *kLine300 =
    "300    9.968514647E+15   3.766922657E+3   0.918743634   1.124519231\r\n";
// The intrinsic file's row at 300 K: n equals p, and the gap is the example's because the material
// is the same.
constexpr const char *kIntrinsicLine300 =
    "300    6.127856369E+9   6.127856369E+9   0.549003653   1.124519231\r\n";
// The table's heading line; LinesAfterHeader counts every line after it.
constexpr const char *kTableHeader =
    "T[K]      n[cm^-3]         p[cm^-3]          Ef[eV]        Eg[eV]\r\n";

// The program's files go into work_, a folder of their own inside the test's folder.
class CliTest : public CliHarness {
  protected:
    void SetUp() override {
        CliHarness::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function; without this check
        // work_ would come from an empty dir_ and be made in the current folder.
        if (HasFatalFailure())
            return;
        work_ = dir_ / "work";
        fs::create_directory(work_);
    }

    std::vector<std::string> WorkEntries() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(work_))
            names.push_back(entry.path().filename().string());
        // Sorted, so a test can compare with a literal list however the system orders the folder;
        // an equal list proves that no temporary file was left either.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path work_;
};

std::size_t LinesAfterHeader(const std::string &bytes) {
    const std::size_t header = bytes.find(kTableHeader);
    if (header == std::string::npos)
        return 0;
    // Every CRLF after the heading counts, so a line after the table, such as a Fermi-Dirac run's
    // "Statistics:" line, counts too; no heading gives 0.
    const std::string table = bytes.substr(header + std::string(kTableHeader).size());
    std::size_t lines = 0;
    for (std::size_t pos = 0; (pos = table.find("\r\n", pos)) != std::string::npos; pos += 2)
        ++lines;
    return lines;
}

TEST_F(CliTest, ExampleWritesTheGoldenFile) {
    const std::string golden = ReadBytes(kDataDir + "/example.txt");
    ASSERT_FALSE(golden.empty());
    const Outcome outcome = Cli({"example"});
    EXPECT_EQ(outcome.Status, 0) << outcome.Err;
    EXPECT_EQ(outcome.Err, "");
    EXPECT_EQ(outcome.Out, golden);
    // 10 K to 1000 K in steps of 10 K is 100 temperatures, so 100 rows.
    EXPECT_EQ(LinesAfterHeader(outcome.Out), 100u);
    ASSERT_GE(outcome.Out.size(), 2u);
    EXPECT_EQ(outcome.Out.substr(outcome.Out.size() - 2), "\r\n");
    EXPECT_NE(outcome.Out.find(kLine300), std::string::npos);
}

TEST_F(CliTest, RunRewritesWhatItReads) {
    // Reading a saved file and saving again gives it back; the LF file reads the same.
    const std::string golden = ReadBytes(kDataDir + "/example.txt");
    // The LF variant must give the same CRLF bytes: the input's line endings never reach the
    // output.
    for (const char *name : {"example.txt", "example_lf.txt"}) {
        const Outcome outcome = Cli({"run", kDataDir + "/" + name});
        EXPECT_EQ(outcome.Status, 0) << name << ": " << outcome.Err;
        EXPECT_EQ(outcome.Out, golden) << name;
    }
}

TEST_F(CliTest, IntrinsicFileIsRecomputed) {
    const Outcome outcome = Cli({"run", kDataDir + "/intrinsic.txt"});
    EXPECT_EQ(outcome.Status, 0) << outcome.Err;
    EXPECT_NE(outcome.Out.find(kIntrinsicLine300), std::string::npos);
    // An intrinsic file has its type line, then empty donor and acceptor sections one straight
    // after the other.
    EXPECT_NE(outcome.Out.find("\r\nType: Intrinsic\r\n"), std::string::npos);
    EXPECT_NE(outcome.Out.find("------------Donor------------\r\n----------Acceptor----------\r\n"
                               "-----------Data end-----------\r\n"),
              std::string::npos);
}

TEST_F(CliTest, StoredResultsAreIgnored) {
    // The table in the file is never read: the run recomputes it.
    std::string edited = ReadBytes(kDataDir + "/example.txt");
    const std::size_t at = edited.find(kLine300);
    ASSERT_NE(at, std::string::npos);
    // Overwrites "300", the first three characters of the 300 K row, with "999"; the output must
    // still be the untouched golden file.
    edited.replace(at, 3, "999");
    WriteBytes(work_ / "edited.txt", edited);
    const Outcome outcome = Cli({"run", (work_ / "edited.txt").string()});
    EXPECT_EQ(outcome.Status, 0) << outcome.Err;
    EXPECT_EQ(outcome.Out, ReadBytes(kDataDir + "/example.txt"));
}

TEST_F(CliTest, StatisticsOptionOverridesTheFile) {
    const std::string golden = ReadBytes(kDataDir + "/example.txt");
    const std::string fermiLine = "Statistics: Fermi-Dirac\r\n";
    const Outcome fermi = Cli({"example", "--statistics", "fermi-dirac"});
    ASSERT_EQ(fermi.Status, 0) << fermi.Err;
    // A Fermi-Dirac output is the Boltzmann layout plus a final statistics line, which is why
    // LinesAfterHeader counts 101.
    ASSERT_TRUE(fermi.Out.ends_with(fermiLine));
    // Other results in the same layout.
    EXPECT_NE(fermi.Out.substr(0, fermi.Out.size() - fermiLine.size()), golden);
    EXPECT_EQ(LinesAfterHeader(fermi.Out), 101u);
    WriteBytes(work_ / "fermi.txt", fermi.Out);
    const std::string fermiFile = (work_ / "fermi.txt").string();
    struct Case {
        std::vector<std::string> Args;
        std::string Expected;
    };
    // The option overrides the file's statistics line both ways, given as a separate value or
    // after '='; without the option the file's line decides.
    const Case cases[] = {
        {{"run", fermiFile}, fermi.Out}, // the file decides
        {{"run", fermiFile, "--statistics", "boltzmann"}, golden},
        {{"run", fermiFile, "--statistics=fermi-dirac"}, fermi.Out},
        {{"run", kDataDir + "/example.txt", "--statistics", "fermi-dirac"}, fermi.Out},
        {{"example", "--statistics", "boltzmann"}, golden},
    };
    for (const Case &c : cases) {
        const Outcome outcome = Cli(c.Args);
        // Args[1] is the input file or the first option, enough to tell the cases apart in a
        // failure.
        EXPECT_EQ(outcome.Status, 0) << c.Args[1] << ": " << outcome.Err;
        EXPECT_EQ(outcome.Out, c.Expected) << testing::PrintToString(c.Args);
    }
    // CSV keeps its form: the header, one line per temperature, no statistics line.
    const Outcome boltzmannCsv = Cli({"example", "--csv"});
    const Outcome fermiCsv = Cli({"run", fermiFile, "--csv"});
    EXPECT_EQ(fermiCsv.Status, 0);
    EXPECT_EQ(fermiCsv.Out.find("Statistics"), std::string::npos);
    // Same number of lines and same heading as the Boltzmann CSV; only the numbers differ.
    EXPECT_EQ(std::count(fermiCsv.Out.begin(), fermiCsv.Out.end(), '\n'),
              std::count(boltzmannCsv.Out.begin(), boltzmannCsv.Out.end(), '\n'));
    EXPECT_EQ(fermiCsv.Out.substr(0, fermiCsv.Out.find('\n')),
              boltzmannCsv.Out.substr(0, boltzmannCsv.Out.find('\n')));
    EXPECT_NE(fermiCsv.Out, boltzmannCsv.Out);
}

TEST_F(CliTest, CsvTable) {
    const Outcome outcome = Cli({"example", "--csv"});
    EXPECT_EQ(outcome.Status, 0) << outcome.Err;
    // CSV lines end in LF only, unlike the text format.
    EXPECT_EQ(outcome.Out.find('\r'), std::string::npos);
    // rfind from position 0 is a prefix test: the output opens with the CSV heading and then the
    // 10 K row.
    EXPECT_EQ(outcome.Out.rfind("Temperature[K],Density of free electrons[cm^-3],Density of free "
                                "holes[cm^-3],Fermi energy level[eV],Energy bandgap[eV]\n"
                                "10,",
                                0),
              0u);
    EXPECT_NE(outcome.Out.find("\n300,9.968514647E+15,3.766922657E+3,0.918743634,1.124519231\n"),
              std::string::npos);
    // The heading plus 100 rows.
    EXPECT_EQ(std::count(outcome.Out.begin(), outcome.Out.end(), '\n'), 101);
    EXPECT_EQ(outcome.Out.substr(outcome.Out.size() - 1), "\n");
}

TEST_F(CliTest, OutputReplacesAnExistingFileAsAWhole) {
    const fs::path target = work_ / "result.txt";
    WriteBytes(target, std::string(100000, 'x'));
    // A second name for the old file: replacing by rename leaves it with the old bytes.
    fs::create_hard_link(target, work_ / "old.txt");
    // The CSV pass replaces what the text pass has just written, so a file the program made itself
    // is replaced as well.
    for (const bool csv : {false, true}) {
        std::vector<std::string> args{"example", "--output", target.string()};
        if (csv)
            args.push_back("--csv");
        const Outcome outcome = Cli(args);
        EXPECT_EQ(outcome.Status, 0) << outcome.Err;
        EXPECT_EQ(outcome.Out, "");
        const std::string written = ReadBytes(target);
        if (csv)
            EXPECT_EQ(written, Cli({"example", "--csv"}).Out);
        else
            EXPECT_EQ(written, ReadBytes(kDataDir + "/example.txt"));
    }
    EXPECT_EQ(ReadBytes(work_ / "old.txt"), std::string(100000, 'x'));
    // No temporary file of either pass remains beside the target.
    EXPECT_EQ(WorkEntries(), (std::vector<std::string>{"old.txt", "result.txt"}));
}

TEST_F(CliTest, LongTableIsWrittenWholeAndInOrder) {
    // 15841 rows, about 1 MB: written in many pieces while the sweep runs. With a step of
    // 1/16 K the sweep passes through every temperature of the example, whose rows must come
    // out exactly as there, in order, and standard output must get the very same bytes.
    std::string input = ReadBytes(kDataDir + "/example.txt");
    const std::string step = "Step Temperature[K]: 10\r\n";
    const std::size_t at = input.find(step);
    ASSERT_NE(at, std::string::npos);
    // (1000 − 10) / 0.0625 + 1 = 15841 temperatures; 0.0625 and its multiples are exact doubles,
    // so the example's temperatures are met exactly.
    input.replace(at, step.size(), "Step Temperature[K]: 0.0625\r\n");
    WriteBytes(dir_ / "long.txt", input);
    const fs::path target = work_ / "long-result.txt";
    const Outcome toFile = Cli({"run", (dir_ / "long.txt").string(), "--output", target.string()});
    ASSERT_EQ(toFile.Status, 0) << toFile.Err;
    const std::string written = ReadBytes(target);
    EXPECT_EQ(LinesAfterHeader(written), 15841u);
    // Standard output must carry the very bytes written to the file.
    EXPECT_EQ(Cli({"run", (dir_ / "long.txt").string()}).Out, written);
    EXPECT_EQ(WorkEntries(), std::vector<std::string>{"long-result.txt"});

    const std::string golden = ReadBytes(kDataDir + "/example.txt");
    const std::string header(kTableHeader);
    // from is the start of the golden table's first row; last is the written table's heading.
    std::size_t from = golden.find(header) + header.size();
    std::size_t last = written.find(header);
    ASSERT_NE(last, std::string::npos);
    // Everything before the table is the input file's, with the step as given.
    EXPECT_EQ(written.substr(0, last), input.substr(0, input.find(header)));
    for (std::size_t end; (end = golden.find("\r\n", from)) != std::string::npos; from = end + 2) {
        const std::string line = golden.substr(from, end + 2 - from);
        // The leading CRLF anchors the match at a line start, so "300 ..." cannot match inside
        // "1300 ..."; starting at last keeps the golden rows in order.
        const std::size_t found = written.find("\r\n" + line, last);
        ASSERT_NE(found, std::string::npos) << line;
        // One past the match start, so the next search begins beyond this row's opening CRLF.
        last = found + 1;
    }

    const Outcome csv = Cli({"run", (dir_ / "long.txt").string(), "--csv"});
    ASSERT_EQ(csv.Status, 0) << csv.Err;
    // The heading plus 15841 rows.
    EXPECT_EQ(std::count(csv.Out.begin(), csv.Out.end(), '\n'), 15842);
    EXPECT_NE(csv.Out.find("\n300,9.968514647E+15,3.766922657E+3,0.918743634,1.124519231\n"),
              std::string::npos);
}

// One input the program must refuse, with a part of the message it must give.
struct RefusalCase {
    const char *Name;
    std::string Input;
    const char *Message;
};

// gtest prints parameters through PrintTo; the name keeps failure reports short.
void PrintTo(const RefusalCase &c, std::ostream *os) {
    *os << c.Name;
}

// Each case runs every TEST_P below in a work folder of its own.
class RefusalTest : public CliTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, ExitsOneAndWritesNothing) {
    const RefusalCase &c = GetParam();
    const fs::path newFile = work_ / "new.txt";
    const fs::path existing = work_ / "existing.txt";
    WriteBytes(existing, "keep me");
    // A refusal must neither create new.txt nor change existing.txt.
    for (const fs::path &target : {newFile, existing}) {
        const Outcome outcome = Cli({"run", c.Input, "--output", target.string()});
        EXPECT_EQ(outcome.Status, 1);
        // One line: the program's name, then the message.
        EXPECT_EQ(outcome.Err.rfind("veltrane-cli: ", 0), 0u) << outcome.Err;
        // The first newline is the last character, so standard error holds exactly one line.
        EXPECT_EQ(outcome.Err.find('\n'), outcome.Err.size() - 1) << outcome.Err;
        EXPECT_NE(outcome.Err.find(c.Message), std::string::npos) << outcome.Err;
        EXPECT_EQ(outcome.Out, "");
    }
    const Outcome toStdout = Cli({"run", c.Input});
    EXPECT_EQ(toStdout.Status, 1);
    EXPECT_EQ(toStdout.Out, "");
    // Neither a new target nor a temporary file remains, and the existing file keeps its bytes.
    EXPECT_EQ(WorkEntries(), std::vector<std::string>{"existing.txt"});
    EXPECT_EQ(ReadBytes(existing), "keep me");
}

// The state of a sample is shown only for inputs that make a run: the same refusals.
TEST_P(RefusalTest, StateRefusesAsRunDoes) {
    const RefusalCase &c = GetParam();
    // Both JSON to standard output and a table to a file are refused; state.txt is never created.
    for (const char *format : {"--json", "--output"}) {
        std::vector<std::string> args{"state", c.Input, "--temperature", "300", format};
        if (std::string(format) == "--output")
            args.push_back((work_ / "state.txt").string());
        const Outcome outcome = Cli(args);
        EXPECT_EQ(outcome.Status, 1);
        EXPECT_NE(outcome.Err.find(c.Message), std::string::npos) << outcome.Err;
        EXPECT_EQ(outcome.Out, "");
    }
    EXPECT_TRUE(WorkEntries().empty());
}

// Parse errors name the file, the line and the expected label; a missing file and a folder give
// the system's reason.
INSTANTIATE_TEST_SUITE_P(
    Inputs, RefusalTest,
    testing::Values(RefusalCase{"StepNotANumber", kDataDir + "/step_abc.txt",
                                "'abc' is not a valid floating point value\n"},
                    RefusalCase{"EmptyGapAtZero", kDataDir + "/empty_eg.txt",
                                "Please input the number of Eg(0)\n"},
                    RefusalCase{"EndBelowStart", kDataDir + "/end_below_start.txt",
                                "Please input low temperature to high temperature\n"},
                    RefusalCase{"DonorEnergyNotANumber", kDataDir + "/donor_energy_x.txt",
                                "'x' is not a valid floating point value\n"},
                    RefusalCase{"EditedLabel", kDataDir + "/edited_label.txt",
                                "edited_label.txt: line 6: expected \"Eg(0)[eV]: \", found "
                                "\"Eg0 [eV]: 1.17\"\n"},
                    RefusalCase{
                        "TruncatedFile", kDataDir + "/truncated.txt",
                        "truncated.txt: line 15: expected \"Nd[cm^-3]: \" line of a donor entry, "
                        "found end of file\n"},
                    RefusalCase{"MissingFile", kDataDir + "/no-such-file.txt",
                                "no-such-file.txt\": No such file or directory\n"},
                    RefusalCase{"Folder", kDataDir, "Is a directory\n"}),
    [](const testing::TestParamInfo<RefusalCase> &param_info) { return param_info.param.Name; });

TEST_F(CliTest, UnwritableOutputExitsOneAndLeavesNothing) {
    fs::create_directory(work_ / "folder");
    // A target in a missing folder and a folder as the target: both exit 1 naming the path.
    for (const fs::path &target : {work_ / "missing" / "out.txt", work_ / "folder"}) {
        const Outcome outcome = Cli({"example", "--output", target.string()});
        EXPECT_EQ(outcome.Status, 1);
        EXPECT_NE(outcome.Err.find(target.string()), std::string::npos) << outcome.Err;
        EXPECT_EQ(outcome.Out, "");
        EXPECT_EQ(WorkEntries(), std::vector<std::string>{"folder"});
        // The folder gets no temporary file either.
        EXPECT_TRUE(fs::is_empty(work_ / "folder"));
    }
}

// Everything that can be read from `fd` now; the writer has finished.
std::string Drain(int fd) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        // 0 is end of file once the writer has closed; −1, as with EAGAIN on an empty non-blocking
        // FIFO, also ends the read.
        if (got <= 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

// A FIFO, reached by its name or through a link, is written into: it stays a FIFO, its reader
// gets the bytes, and no temporary file is left (a regular file put in its place would leave the
// reader with nothing).
TEST_F(CliTest, OutputIntoAFifoIsWrittenInPlace) {
    const fs::path fifo = work_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A relative link, resolved in work_ beside the link itself.
    fs::create_symlink("fifo", work_ / "link");
    for (const char *name : {"fifo", "link"}) {
        SCOPED_TRACE(name);
        for (const bool csv : {false, true}) {
            // The reader is there first and reads once the writer is done: the example fits
            // in the FIFO's buffer, and its bytes stay there after the writer closes.
            const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(reader, 0);
            std::vector<std::string> args{"example", "--output", (work_ / name).string()};
            if (csv)
                args.push_back("--csv");
            const Outcome outcome = Cli(args);
            const std::string received = Drain(reader);
            close(reader);
            EXPECT_EQ(outcome.Status, 0) << outcome.Err;
            EXPECT_EQ(outcome.Out, "");
            if (csv)
                EXPECT_EQ(received, Cli({"example", "--csv"}).Out);
            else
                EXPECT_EQ(received, ReadBytes(kDataDir + "/example.txt"));
        }
    }
    // symlink_status does not follow links, so the FIFO and the link themselves are checked.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(work_ / "link")));
    EXPECT_EQ(WorkEntries(), (std::vector<std::string>{"fifo", "link"}));
}

// A listening socket gets the bytes through a connection of its own, and stays a socket.
TEST_F(CliTest, OutputIntoASocketIsWrittenInPlace) {
    const fs::path path = work_ / "socket";
    // Close-on-exec keeps the listener out of the program started next.
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path holds only a short path; a too long temporary folder stops the test here rather
    // than in bind.
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    // bind makes the socket file at path.
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    // The connection waits in the backlog and the bytes in its buffer until accepted.
    const Outcome outcome = Cli({"example", "--output", path.string()});
    EXPECT_EQ(outcome.Status, 0) << outcome.Err;
    pollfd waiting{listener, POLLIN, 0};
    // Zero timeout: once the program has exited, its connection must already wait on the listener.
    ASSERT_EQ(poll(&waiting, 1, 0), 1);
    const int connection = accept(listener, nullptr, nullptr);
    ASSERT_GE(connection, 0);
    // The connection reads to end of file because the program has closed its end.
    EXPECT_EQ(Drain(connection), ReadBytes(kDataDir + "/example.txt"));
    close(connection);
    close(listener);
    EXPECT_TRUE(fs::is_socket(fs::symlink_status(path)));
    EXPECT_EQ(WorkEntries(), std::vector<std::string>{"socket"});
}

// Character devices are written into, never replaced; a device's own refusal is the error.
TEST_F(CliTest, OutputIntoADeviceIsWrittenInPlace) {
    struct Case {
        const char *Device;
        int Status;
        const char *Message;
    };
    // /dev/null takes the bytes silently; /dev/full fails every write with "No space left", which
    // must come out as exit 1 with that reason.
    for (const Case &c : {Case{"/dev/null", 0, ""},
                          Case{"/dev/full", 1, "Cannot write \"/dev/full\": No space left"}}) {
        SCOPED_TRACE(c.Device);
        // The device number read here is compared afterwards and used to restore the node.
        struct stat before {};
        if (stat(c.Device, &before) != 0 || !S_ISCHR(before.st_mode))
            continue; // not on this system
        const Outcome outcome = Cli({"example", "--output", c.Device});
        struct stat after {};
        // The same character device afterwards shows that it was written into, not replaced.
        const bool kept = stat(c.Device, &after) == 0 && S_ISCHR(after.st_mode) &&
                          after.st_rdev == before.st_rdev;
        // Run as root, a fault here replaces the system's device: put it back.
        if (!kept && geteuid() == 0) {
            // Recreates the node with the recorded device number and mode 0666.
            unlink(c.Device);
            mknod(c.Device, S_IFCHR | 0666, before.st_rdev);
        }
        EXPECT_TRUE(kept);
        EXPECT_EQ(outcome.Status, c.Status) << outcome.Err;
        EXPECT_EQ(outcome.Out, "");
        if (c.Status == 0)
            EXPECT_EQ(outcome.Err, "");
        else
            EXPECT_NE(outcome.Err.find(c.Message), std::string::npos) << outcome.Err;
    }
}

// True once `pid` waits in the system call `number` (from /proc; false when that cannot be read).
bool WaitsInSystemCall(pid_t pid, long number) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long current = -1;
    // The first field is the number of the call the process waits in; while it runs the field is a
    // word, the read fails and the result is false.
    return static_cast<bool>(in >> current) && current == number;
}

// CPU time (user + system, in clock ticks) the process has used so far, or -1 once it is gone.
long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return -1;
    // Fields after the command name, which is in parentheses and may hold blanks.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    // i numbers the fields from 3, the state; utime and stime are fields 14 and 15, in clock
    // ticks.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (field == "Z" && i == 3)
            return -1; // finished, waiting to be reaped
        if (i == 14)
            utime = std::stol(field);
        if (i == 15)
            stime = std::stol(field);
    }
    return utime + stime;
}

// The example over about a million temperatures with forty donors: minutes of work, so a
// signal surely arrives while the sweep runs.
std::string LongRunInput() {
    std::string input = ReadBytes(kDataDir + "/example.txt");
    const auto replace = [&input](const std::string &from, const std::string &to) {
        const std::size_t at = input.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            input.replace(at, from.size(), to);
    };
    // (1000 − 10) / 0.001 + 1 = 990001 temperatures, each with 41 donors to balance.
    replace("Step Temperature[K]: 10\r\n", "Step Temperature[K]: 0.001\r\n");
    std::string donors;
    for (int i = 0; i < 40; ++i)
        donors += "Donor: Sb\r\ndEd[meV]: " + std::to_string(30 + i) + "\r\nNd[cm^-3]: 1E15\r\n";
    replace("------------Donor------------\r\n", "------------Donor------------\r\n" + donors);
    return input;
}

class InterruptTest : public CliTest {
  protected:
    // Sends `signal` once the long run is sweeping, to a file and to standard output: the
    // program exits with `status`, and neither output, nor a temporary file, is left.
    void StopsCleanly(int signal, int status) {
        const fs::path inputPath = dir_ / "long.txt";
        WriteBytes(inputPath, LongRunInput());
        for (const bool toFile : {true, false}) {
            SCOPED_TRACE(toFile ? "to a file" : "to standard output");
            std::vector<std::string> args{"run", inputPath.string()};
            if (toFile)
                args.insert(args.end(), {"--output", (work_ / "out.txt").string()});
            const pid_t pid = Start(args);
            ASSERT_NE(pid, 0);
            // Reading the file takes a few milliseconds; a third of a second of CPU is the
            // sweep.
            const long tick = sysconf(_SC_CLK_TCK);
            // tick / 3 ticks is a third of a second of CPU. The loop polls every 10 ms, at most
            // 3000 times or 30 s, and ends early once the process is gone and CpuTicks gives −1.
            for (int wait = 0; wait < 3000 && CpuTicks(pid) >= 0 && CpuTicks(pid) < tick / 3;
                 ++wait)
                usleep(10000);
            ASSERT_EQ(kill(pid, signal), 0);
            const Outcome outcome = Finish(pid);
            EXPECT_EQ(outcome.Status, status) << outcome.Err;
            // Signal 0: the program exited on its own with the status rather than being killed by
            // the signal.
            EXPECT_EQ(outcome.Signal, 0);
            EXPECT_EQ(outcome.Out, "");
            EXPECT_EQ(outcome.Err, "");
            // An interrupted run leaves the work folder as it was.
            EXPECT_EQ(WorkEntries(), std::vector<std::string>{});
        }
    }
};

TEST_F(InterruptTest, CtrlCDuringTheSweepWritesNothingAndExits130) {
    // 130 = 128 + 2, the number of SIGINT.
    StopsCleanly(SIGINT, 130);
}

// SIGTERM and SIGHUP stop the run as Ctrl+C does, leaving no hidden temporary file behind; the
// status is 128 + the signal's number.
TEST_F(InterruptTest, TermAndHangUpStopAsCtrlCDoesWithTheirOwnStatus) {
    // 143 = 128 + 15 for SIGTERM, 129 = 128 + 1 for SIGHUP.
    StopsCleanly(SIGTERM, 143);
    StopsCleanly(SIGHUP, 129);
}

// Opening a FIFO waits for a reader; a signal ends the wait, with the signal's status, and
// the FIFO stays.
TEST_F(InterruptTest, SignalWhileWaitingForAFifoReader) {
    const fs::path fifo = work_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Nobody opens the FIFO for reading, so the program blocks opening it.
    const pid_t pid = Start({"example", "--output", fifo.string()});
    ASSERT_NE(pid, 0);
    bool waiting = false;
    for (int wait = 0; wait < 1000 && !waiting; ++wait) {
        // Polls every 10 ms, for up to 10 s, until /proc shows the process waiting in openat.
        waiting = WaitsInSystemCall(pid, SYS_openat);
        if (!waiting)
            usleep(10000);
    }
    if (!waiting)
        usleep(1000000); // no /proc/PID/syscall: the example is done long before this
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    const Outcome outcome = Finish(pid);
    // 128 + 15; the empty standard error shows that the wait ended without an error message.
    EXPECT_EQ(outcome.Status, 143) << outcome.Err;
    EXPECT_EQ(outcome.Err, "");
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_EQ(WorkEntries(), std::vector<std::string>{"fifo"});
}

TEST_F(CliTest, UsageErrorsExitTwo) {
    // Each is malformed: no command, an unknown command, a missing or extra input, an unknown
    // option, an option without its value, a repeated option, --version with a command, or a
    // statistics value that is missing, shortened or capitalised.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"run"},
        {"run", "a.txt", "b.txt"},
        {"example", "extra"},
        {"example", "--bogus"},
        {"example", "--output"},
        {"example", "--output", "a", "--output", "b"},
        {"--version", "example"},
        {"example", "--statistics"},
        {"example", "--statistics", "fermi"},
        {"example", "--statistics=Boltzmann"},
        {"example", "--statistics", "boltzmann", "--statistics", "fermi-dirac"},
    };
    for (const std::vector<std::string> &args : cases) {
        const Outcome outcome = Cli(args);
        std::string shown;
        for (const std::string &arg : args)
            shown += " " + arg;
        EXPECT_EQ(outcome.Status, 2) << shown;
        EXPECT_NE(outcome.Err.find("veltrane-cli: "), std::string::npos) << shown;
        // Both the prefixed message and a usage text go to standard error.
        EXPECT_NE(outcome.Err.find("Usage:"), std::string::npos) << shown;
        EXPECT_EQ(outcome.Out, "") << shown;
    }
    EXPECT_TRUE(WorkEntries().empty());
}

TEST_F(CliTest, HelpAndVersion) {
    for (const char *help : {"--help", "-h"}) {
        const Outcome outcome = Cli({help});
        EXPECT_EQ(outcome.Status, 0);
        EXPECT_NE(outcome.Out.find("veltrane-cli run INPUT [--output FILE] [--csv]"),
                  std::string::npos);
        EXPECT_EQ(outcome.Err, "");
    }
    const Outcome version = Cli({"--version"});
    EXPECT_EQ(version.Status, 0);
    // Exactly the name and version, with one LF.
    EXPECT_EQ(version.Out, "veltrane-cli 1.0.0\n");
}

// Each command has a help of its own: its synopsis with every option it takes, then what it
// does and an entry per option; a usage error in a command shows that command's usage.
TEST_F(CliTest, EachCommandHasItsOwnHelp) {
    const std::string statistics = "--statistics boltzmann|fermi-dirac";
    const std::vector<std::string> transport = {
        "--mobility M", "--scattering-density ionised|total", "--hall-factors RN,RP",
        "--mobility-parameters ELECTRONS:HOLES"};
    // Every command but fit takes the transport options; the flag adds --transport, which
    // resistivity lacks.
    const auto with = [&](std::vector<std::string> options, bool flag) {
        if (flag)
            options.push_back("--transport");
        options.insert(options.end(), transport.begin(), transport.end());
        return options;
    };
    const struct {
        const char *Command;
        std::vector<std::string> Options;
    } cases[] = {
        {"run", with({"--output FILE", "--csv", statistics}, true)},
        {"example", with({"--output FILE", "--csv", statistics}, true)},
        {"state", with({"--temperature T", statistics, "--json", "--output FILE"}, true)},
        {"doping", with({"--species donor:K|acceptor:K", "--from N", "--to N", "--per-decade P",
                         "--temperature T", "--output FILE", "--csv", statistics},
                        true)},
        {"map", with({"--species donor:K|acceptor:K", "--from N", "--to N", "--per-decade P",
                      "--temperatures START:END:STEP", "--output FILE", "--csv", statistics},
                     true)},
        {"fit",
         {"--free LIST", "--carrier electron|hole", "--hall-factor R", "--tmin T", "--tmax T",
          statistics, "--json", "--output FILE"}},
        {"resistivity", with({"--species donor:K|acceptor:K", "--resistivity RHO", "--density N",
                              "--temperature T", "--json", "--output FILE", statistics},
                             false)},
    };
    const std::string global = Cli({"--help"}).Out;
    for (const auto &c : cases) {
        for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
                 {c.Command, "--help"}, {c.Command, "-h"}, {c.Command, "in.txt", "--help"}}) {
            const Outcome outcome = Cli(args);
            const std::string shown = testing::PrintToString(args);
            EXPECT_EQ(outcome.Status, 0) << shown;
            EXPECT_EQ(outcome.Err, "") << shown;
            EXPECT_EQ(outcome.Out.rfind(std::string("Usage: veltrane-cli ") + c.Command + " ", 0),
                      0u)
                << shown << "\n"
                << outcome.Out;
            // A command's help is its own, not the global help.
            EXPECT_NE(outcome.Out, global) << shown;
            // The synopsis is everything before the first blank line.
            const std::string usage = outcome.Out.substr(0, outcome.Out.find("\n\n"));
            const std::string options = outcome.Out.substr(outcome.Out.find("\nOptions:\n"));
            for (const std::string &option : c.Options) {
                EXPECT_NE(usage.find(option), std::string::npos) << shown << ": " << option;
                // An entry: the option at the start of a line, its help beside it or below.
                EXPECT_TRUE(options.find("\n  " + option + "  ") != std::string::npos ||
                            options.find("\n  " + option + "\n") != std::string::npos)
                    << shown << ": " << option;
            }
            std::istringstream lines(outcome.Out);
            for (std::string line; std::getline(lines, line);)
                EXPECT_LE(line.size(), 79u) << shown << ": " << line;
        }
    }
    const Outcome missing = Cli({"fit", kDataDir + "/example.txt", "--free", "Nd1"});
    EXPECT_EQ(missing.Status, 2);
    // A usage error in fit gives its message, a blank line, then fit's own usage and a pointer to
    // fit's help.
    EXPECT_EQ(missing.Err.rfind("veltrane-cli: fit needs a MEASURED file\n\n"
                                "Usage: veltrane-cli fit INPUT MEASURED --free LIST ",
                                0),
              0u)
        << missing.Err;
    EXPECT_NE(missing.Err.find("Run 'veltrane-cli fit --help' for more.\n"), std::string::npos);
}

// Inputs a run cannot stand behind: a negative density is refused before anything is written,
// an overflow stops the run with nothing written, and a degenerate Boltzmann run is written
// whole, with the warning on standard error.
TEST_F(CliTest, RefusalsOverflowAndWarnings) {
    const std::string example = ReadBytes(kDataDir + "/example.txt");
    const auto edited = [&](std::vector<std::pair<std::string, std::string>> edits) {
        std::string bytes = example;
        for (const auto &[from, to] : edits)
            bytes.replace(bytes.find(from), from.size(), to);
        const fs::path path = dir_ / "input.txt";
        WriteBytes(path, bytes);
        return path.string();
    };
    const std::string output = (work_ / "out.txt").string();

    Outcome outcome =
        Cli({"run", edited({{"Nd[cm^-3]: 1E16", "Nd[cm^-3]: -1E16"}}), "--output", output});
    EXPECT_EQ(outcome.Status, 1);
    EXPECT_EQ(outcome.Err,
              "veltrane-cli: The density of donor 1 (Sb) is negative: please input 0 or more\n");
    EXPECT_TRUE(WorkEntries().empty());

    outcome = Cli({"run",
                   edited({{"End Temperature[K]: 1000", "End Temperature[K]: 1E200"},
                           {"Step Temperature[K]: 10", "Step Temperature[K]: 1E199"}}),
                   "--output", output});
    EXPECT_EQ(outcome.Status, 1);
    EXPECT_NE(outcome.Err.find("overflows at 1E199 K"), std::string::npos) << outcome.Err;
    EXPECT_TRUE(WorkEntries().empty());

    // With 1E21 donors Boltzmann statistics is not valid: the run still writes all 100 rows and
    // exits 0, with the warning on standard error.
    outcome = Cli({"run", edited({{"Nd[cm^-3]: 1E16", "Nd[cm^-3]: 1E21"}}), "--output", output});
    EXPECT_EQ(outcome.Status, 0);
    EXPECT_EQ(outcome.Err.find("veltrane-cli: warning: Boltzmann statistics is not valid from "),
              0u)
        << outcome.Err;
    EXPECT_NE(outcome.Err.find("the Fermi level reaches the conduction band"), std::string::npos);
    EXPECT_EQ(LinesAfterHeader(ReadBytes(output)), 100u);
}

// The worked example of the README: synthetic data of Nd1 = 3E15 cm^-3, Ed1 = 44 meV,
// Na1 = 5E14 cm^-3 with 3 % noise and sigma, started from 6E15, 35 and 2E14.
const std::string kHallInput = kExamples + "/hall_input.txt";
const std::string kHallMeasured = kExamples + "/hall_measured.txt";

TEST_F(CliTest, FitJsonRecoversTheSyntheticValues) {
    const Outcome outcome =
        Cli({"fit", kHallInput, kHallMeasured, "--free", "Na1,Nd1,Ed1", "--json"});
    ASSERT_EQ(outcome.Status, 0) << outcome.Err;
    EXPECT_EQ(outcome.Err, "");
    const nlohmann::json json = nlohmann::json::parse(outcome.Out);
    EXPECT_EQ(json["converged"], true);
    EXPECT_TRUE(json["message"].is_string());
    EXPECT_GT(json["iterations"].get<int>(), 0);
    EXPECT_EQ(json["points"], 38);
    const double reduced = json["reduced_chi_square"];
    EXPECT_GT(reduced, 0.5);
    EXPECT_LT(reduced, 1.5);
    // 38 points and 3 free parameters leave 35 degrees of freedom, so chi-square is the reduced
    // value times 35, to a relative 1e-9.
    EXPECT_NEAR(json["chi_square"].get<double>(), reduced * 35, 1e-9 * reduced * 35);
    const std::map<std::string, double> truth = {
        {"Nd1", 3e15}, {"Ed1", 44}, {"Na1", 5e14}, {"Ea1", 45}};
    ASSERT_EQ(json["parameters"].size(), 4u);
    // Parameters come donor then acceptor, Nd1, Ed1, Na1, Ea1, whatever the order in --free
    // ("Na1,Nd1,Ed1" here).
    const char *order[] = {"Nd1", "Ed1", "Na1", "Ea1"};
    for (std::size_t k = 0; k < 4; ++k) {
        const nlohmann::json &parameter = json["parameters"][k];
        const std::string name = parameter["name"];
        SCOPED_TRACE(name);
        EXPECT_EQ(name, order[k]);
        const double value = parameter["value"];
        // Ea1 is not in --free: reported at its start value 45 with no standard error.
        if (name == "Ea1") {
            EXPECT_EQ(parameter["free"], false);
            EXPECT_TRUE(parameter["stderr"].is_null());
            EXPECT_EQ(value, 45);
            EXPECT_EQ(parameter["initial"], 45);
            continue;
        }
        EXPECT_EQ(parameter["free"], true);
        const double error = parameter["stderr"];
        EXPECT_GT(error, 0);
        // Each fitted value lies within three standard errors of the value the data were made
        // from.
        EXPECT_LT(std::fabs(value - truth.at(name)), 3 * error) << value << " +- " << error;
    }
    EXPECT_EQ(json["parameters"][0]["initial"], 6e15);
    // All three pairs are strongly correlated here (compensation against ionisation energy).
    ASSERT_EQ(json["correlations"].size(), 3u);
    for (const nlohmann::json &c : json["correlations"]) {
        EXPECT_TRUE(c["a"].is_string());
        EXPECT_TRUE(c["b"].is_string());
        EXPECT_GE(std::fabs(c["value"].get<double>()), 0.1);
        EXPECT_LE(std::fabs(c["value"].get<double>()), 1.0);
    }
    // The text report says the same.
    const Outcome text = Cli({"fit", kHallInput, kHallMeasured, "--free", "Nd1,Ed1,Na1"});
    EXPECT_EQ(text.Status, 0);
    EXPECT_NE(text.Out.find("Fit converged"), std::string::npos) << text.Out;
    EXPECT_NE(text.Out.find("Points: 38 (30 K to 400 K)   free parameters: 3"), std::string::npos);
    EXPECT_NE(text.Out.find("Ea1        45 meV"), std::string::npos) << text.Out;
}

TEST_F(CliTest, FitOutputIsTheRunOfTheFittedValues) {
    const fs::path out = work_ / "fitted.txt";
    const Outcome fitted = Cli({"fit", kHallInput, kHallMeasured, "--free", "Nd1,Ed1,Na1", "--json",
                                "--output", out.string()});
    ASSERT_EQ(fitted.Status, 0) << fitted.Err;
    const nlohmann::json json = nlohmann::json::parse(fitted.Out);
    const std::string bytes = ReadBytes(out);
    // The fitted values stand in the dopant entries as texts that read back to them exactly.
    const auto field = [&](const std::string &label) {
        const std::size_t at = bytes.find(label);
        EXPECT_NE(at, std::string::npos) << label;
        const std::size_t begin = at + label.size();
        return bytes.substr(begin, bytes.find("\r\n", begin) - begin);
    };
    // stod of each written text must give the fitted double exactly, so the file carries texts
    // that read back to it.
    EXPECT_EQ(std::stod(field("Nd[cm^-3]: ")), json["parameters"][0]["value"].get<double>());
    EXPECT_EQ(std::stod(field("dEd[meV]: ")), json["parameters"][1]["value"].get<double>());
    EXPECT_EQ(std::stod(field("Na[cm^-3]: ")), json["parameters"][2]["value"].get<double>());
    // The acceptor energy was not fitted and keeps its input text.
    EXPECT_EQ(field("dEa[meV]: "), "45");
    // ... and the file is what `run` writes for it.
    const Outcome run = Cli({"run", out.string()});
    ASSERT_EQ(run.Status, 0);
    // Running the fitted file reproduces it byte for byte, so its table is that of the fitted
    // values.
    EXPECT_EQ(run.Out, bytes);
}

TEST_F(CliTest, FitExitStatuses) {
    const fs::path measured = dir_ / "measured.txt";
    const fs::path unreachable = dir_ / "unreachable.txt";
    const fs::path bad = dir_ / "bad.txt";
    WriteBytes(measured, ReadBytes(kHallMeasured));
    // Ten times the electrons that 3E15 donors can give, with only the energy free.
    WriteBytes(unreachable, "100 3e16\n150 3e16\n200 3e16\n250 3e16\n");
    WriteBytes(bad, "100 1e15\n150 -1e15\n");
    // The example's points with a letter O for a zero in the first one.
    const fs::path typo = dir_ / "typo.txt";
    std::string points = ReadBytes(kHallMeasured);
    points = points.substr(points.find("\n30, ") + 1);
    points.replace(points.find("e+10"), 4, "e+1O");
    WriteBytes(typo, points);
    // Sigma as 3 %, not in cm^-3.
    const fs::path relative = dir_ / "relative.txt";
    WriteBytes(relative, "100 1e15 0.03\n150 2e15 0.03\n200 3e15 0.03\n");
    // Start values with fewer donors than acceptors for the example's electrons.
    const fs::path pType = dir_ / "ptype.txt";
    std::string start = ReadBytes(kHallInput);
    // 15 is the length of "Nd[cm^-3]: 6E15"; the start's donors drop below its acceptors.
    start.replace(start.find("Nd[cm^-3]: 6E15"), 15, "Nd[cm^-3]: 1E14");
    WriteBytes(pType, start);
    const fs::path out = work_ / "out.txt";
    // Status 1 for inputs refused, 2 for usage errors, 3 for a fit that does not converge; Err and
    // Out are parts to find, and an empty part matches anything.
    const struct {
        std::vector<std::string> Args;
        int Status;
        const char *Err; // part of standard error
        const char *Out; // part of standard output
    } cases[] = {
        {{"fit", kHallInput, measured.string(), "--free", "Nd3"},
         1,
         "No parameter Nd3 to fit: the input has 1 donor and 1 acceptor",
         ""},
        // Blanks around the names are no part of them.
        {{"fit", kHallInput, measured.string(), "--free", "Nd1, Nd3"},
         1,
         "veltrane-cli: No parameter Nd3 to fit: the input has 1 donor and 1 acceptor",
         ""},
        // The measured data first: the message names the likely mix-up.
        {{"fit", measured.string(), kHallInput, "--free", "Nd1"},
         1,
         " is a data file: were INPUT and MEASURED swapped?",
         ""},
        {{"fit", kHallInput, measured.string(), "--free", "Nd1,Ed1,Na1", "--tmax", "50"},
         1,
         "3 points within the temperature range cannot determine 3 free parameters",
         ""},
        {{"fit", kHallInput, bad.string(), "--free", "Nd1"},
         1,
         "bad.txt line 2: the density is not a positive number",
         ""},
        {{"fit", kHallInput, (dir_ / "none.txt").string(), "--free", "Nd1"},
         1,
         "No such file or directory",
         ""},
        {{"fit", kDataDir + "/step_abc.txt", measured.string(), "--free", "Nd1"},
         1,
         "'abc' is not a valid floating point value",
         ""},
        {{"fit", kHallInput, measured.string(), "--free", "Nd1", "--hall-factor", "0"},
         1,
         "The Hall factor must be a positive number",
         ""},
        {{"fit", kHallInput, measured.string()}, 2, "fit needs --free", ""},
        {{"fit", kHallInput, "--free", "Nd1"}, 2, "fit needs a MEASURED file", ""},
        {{"fit", kHallInput, measured.string(), "--free", "Nd1", "--carrier", "both"},
         2,
         "--carrier takes electron or hole",
         ""},
        {{"fit", kHallInput, unreachable.string(), "--free", "Ed1"},
         3,
         "",
         "Fit did not converge: Ed1 ran off to"},
        {{"fit", kHallInput, typo.string(), "--free", "Nd1"},
         1,
         "typo.txt line 1: the density '9.156244e+1O' is not a number",
         ""},
        {{"fit", kHallInput, relative.string(), "--free", "Nd1"},
         1,
         "Every sigma is below 1 cm^-3 while the densities reach 3e+15 cm^-3: \u03c3 is the "
         "absolute uncertainty, in cm^-3",
         ""},
        {{"fit", pType.string(), measured.string(), "--free", "Nd1,Na1", "--carrier", "electron"},
         3,
         "",
         "The start values are p-type (donors 1e+14 cm^-3 below acceptors 2e+14 cm^-3) but the "
         "electron density is compared: start with more donors than acceptors, or compare the "
         "hole density (--carrier hole) if that is what was measured"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = c.Args;
        // --output is added to every case, so each also shows that nothing is written on failure,
        // non-convergence included.
        args.push_back("--output");
        args.push_back(out.string());
        std::string shown;
        for (const std::string &arg : args)
            shown += " " + arg;
        const Outcome outcome = Cli(args);
        EXPECT_EQ(outcome.Status, c.Status) << shown << "\n" << outcome.Err;
        EXPECT_NE(outcome.Err.find(c.Err), std::string::npos) << shown << "\n" << outcome.Err;
        EXPECT_NE(outcome.Out.find(c.Out), std::string::npos) << shown << "\n" << outcome.Out;
        // Only a fit that does not converge prints a report.
        if (c.Status != 3) {
            EXPECT_EQ(outcome.Out, "") << shown;
        }
        EXPECT_TRUE(WorkEntries().empty()) << shown; // nothing written
    }
    // Not converged with --json: the report is still there, converged false.
    const Outcome json = Cli({"fit", kHallInput, unreachable.string(), "--free", "Ed1", "--json"});
    EXPECT_EQ(json.Status, 3);
    const nlohmann::json report = nlohmann::json::parse(json.Out);
    EXPECT_EQ(report["converged"], false);
    // The JSON report of a fit that did not converge names why in its status.
    EXPECT_EQ(report["status"], "unreachable");
    // Without --carrier, the start values' majority is compared, and the report says so on its
    // second line, and in its message once the fit has failed.
    const Outcome text = Cli({"fit", kHallInput, unreachable.string(), "--free", "Ed1"});
    const std::string carrier =
        "the majority carrier of the start values (donors 6e+15 cm^-3 above acceptors 2e+14 "
        "cm^-3)";
    // The text report's second line, which says which carrier was compared and why.
    const std::string second = text.Out.substr(text.Out.find('\n') + 1);
    EXPECT_EQ(second.substr(0, second.find('\n')),
              "Carrier: electron, " + carrier +
                  "; the measured densities do not tell electrons from holes (--carrier chooses)");
    EXPECT_EQ(report["carrier_reason"], carrier);
    EXPECT_NE(report["message"].get<std::string>().find(
                  "The electron density was compared as " + carrier +
                  ": if holes were measured, say so (--carrier hole) and start with more "
                  "acceptors than donors"),
              std::string::npos)
        << report["message"];
}

// Ea1 of the example's acceptor, which is ionised at every measured temperature: held at its
// start, the others fitted as without it; the JSON says how the errors were scaled.
TEST_F(CliTest, FitHoldsAParameterWithoutInfluence) {
    const Outcome three =
        Cli({"fit", kHallInput, kHallMeasured, "--free", "Nd1,Ed1,Na1", "--json"});
    const Outcome four =
        Cli({"fit", kHallInput, kHallMeasured, "--free", "Nd1,Ed1,Na1,Ea1", "--json"});
    ASSERT_EQ(four.Status, 0) << four.Out;
    const nlohmann::json a = nlohmann::json::parse(three.Out);
    const nlohmann::json b = nlohmann::json::parse(four.Out);
    // Ea1 was asked to be free but is held, so three parameters count as free.
    EXPECT_EQ(b["free_parameters"], 3);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_EQ(b["parameters"][k]["value"], a["parameters"][k]["value"]);
    const nlohmann::json &ea1 = b["parameters"][3];
    EXPECT_EQ(ea1["free"], true);
    EXPECT_EQ(ea1["held"], true);
    EXPECT_EQ(ea1["determined"], false);
    EXPECT_EQ(ea1["value"], 45);
    EXPECT_EQ(ea1["reason"], "acceptor 1 is fully ionised at every measured temperature, so its "
                             "energy does not change the electron density");
    // Not scaled: the errors come from the covariance as it is, with sigma as the absolute
    // uncertainty.
    EXPECT_EQ(b["covariance_scaled"], false);
    EXPECT_EQ(b["warnings"], nlohmann::json::array());
    const Outcome text = Cli({"fit", kHallInput, kHallMeasured, "--free", "Nd1,Ed1,Na1,Ea1"});
    EXPECT_NE(text.Out.find("\nEa1 held at its start value, not determined: acceptor 1 is fully "
                            "ionised"),
              std::string::npos)
        << text.Out;
    EXPECT_NE(text.Out.find("\nStandard errors: the covariance as it is, not scaled (sigma taken "
                            "as the absolute uncertainty)\n"),
              std::string::npos)
        << text.Out;
}

// --- state -------------------------------------------------------------------------------

// An independent computation of a silicon sample's state, written from the model's equations
// with the program's constants: bisection of charge neutrality in long double over
// [-X, Eg + X], X = 1 eV + 100 kT, and F1/2 by quadrature for Fermi-Dirac statistics.
namespace model {

using Real = long double;
// Rounded values of the electron mass, Planck's and Boltzmann's constants and the elementary
// charge, in SI units.
constexpr Real kPi = 3.141592653589793L;
constexpr Real kM0 = 9.1095e-31L, kH = 6.62617e-34L, kK = 1.38066e-23L, kQ = 1.60218e-19L;
// Silicon as the example sets it.
constexpr Real kGap0 = 1.17L, kAlpha = 4.73e-4L, kBeta = 636, kValleys = 6, kMe = 0.33L,
               kMh = 0.55L;

// The energy is measured from the band edge: below the conduction band for donors, above the
// valence band for acceptors.
struct Dopant {
    std::string Name;
    Real Energy;  // meV
    Real Density; // cm^-3
};

// Position is measured from the top of the valence band; Fraction is the ionised fraction.
struct Level {
    Real Position; // eV
    Real Fraction;
};

struct State {
    // Gap and Fermi in eV from the top of the valence band; N, P, Nc, Nv and Ni in cm^-3.
    Real Gap, Fermi, N, P, Nc, Nv, Ni;
    std::vector<Level> Donors, Acceptors;
};

double HalfIntegrand(double x, void *eta) {
    // GSL hands eta over through its void pointer.
    return std::sqrt(x) / (1 + std::exp(x - *static_cast<double *>(eta)));
}

// (2/sqrt(pi)) * integral_0^inf sqrt(x) / (1 + e^(x - eta)) dx
Real FermiHalf(Real eta) {
    // Below −50, 1 + e^(x−eta) is e^(x−eta) to double precision, and (2/√π)∫√x e^(−x) dx = 1, so
    // the result is e^eta.
    if (eta < -50)
        return std::exp(eta);
    double e = static_cast<double>(eta);
    gsl_function f{&HalfIntegrand, &e};
    gsl_integration_workspace *w = gsl_integration_workspace_alloc(200);
    double result = 0, error = 0;
    // Absolute error 0, relative error 1e-13, at most 200 subintervals, the workspace's size; the
    // integral is taken in double.
    gsl_integration_qagiu(&f, 0, 0, 1e-13, 200, w, &result, &error);
    gsl_integration_workspace_free(w);
    return 2 / std::sqrt(kPi) * result;
}

State Compute(const std::vector<Dopant> &donors, const std::vector<Dopant> &acceptors, Real t,
              bool fermiDirac) {
    State s{};
    // At 300 K, 1.38066e-23 × 300 / 1.60218e-19 ≈ 0.025852 eV.
    const Real kt = kK * t / kQ; // eV
    // At 300 K, 1.17 − 4.73e-4 × 90000 / 936 ≈ 1.17 − 0.045481 = 1.124519 eV, the gap in kLine300.
    s.Gap = kGap0 - kAlpha * t * t / (t + kBeta);
    // 2π m0 k T / h² is in m^-2; to the power 1.5 it is m^-3, and the factor 1e-6 turns that into
    // cm^-3.
    const Real thermal = 2 * kPi * kM0 * kK * t / (kH * kH);
    s.Nc = 2 * kValleys * std::pow(kMe * thermal, 1.5L) * 1e-6L;
    s.Nv = 2 * std::pow(kMh * thermal, 1.5L) * 1e-6L;
    s.Ni = std::sqrt(s.Nc * s.Nv) * std::exp(-s.Gap / (2 * kt));
    const auto carriers = [&](Real eta, Real dos) {
        return dos * (fermiDirac ? FermiHalf(eta) : std::exp(eta));
    };
    // h / (h + 1) equals 1 / (1 + 2 e^((Ef − Ed)/kT)) with Ed = Gap − energy: a donor degeneracy
    // of 2.
    const auto donorFraction = [&](const Dopant &d, Real ef) {
        const Real h = 0.5L * std::exp((s.Gap - d.Energy / 1000 - ef) / kt);
        return h / (h + 1);
    };
    // The acceptor level lies at its energy above the valence band, with a degeneracy of 4.
    const auto acceptorFraction = [&](const Dopant &a, Real ef) {
        return 1 / (4 * std::exp((a.Energy / 1000 - ef) / kt) + 1);
    };
    // Positive minus negative charge falls as the level rises.
    const auto excess = [&](Real ef) {
        // Holes use eta = −Ef/kT and electrons eta = (Ef − Gap)/kT.
        Real charge = carriers(-ef / kt, s.Nv) - carriers((ef - s.Gap) / kt, s.Nc);
        for (const Dopant &d : donors)
            charge += donorFraction(d, ef) * d.Density;
        for (const Dopant &a : acceptors)
            charge -= acceptorFraction(a, ef) * a.Density;
        return charge;
    };
    // At 300 K, reach is 1 + 2.585 = 3.585 eV and the bracket is [−3.585, 4.710] eV.
    const Real reach = 1 + 100 * kt;
    Real low = -reach, high = s.Gap + reach;
    // 200 halvings take the bracket below long double spacing; the last passes leave it unchanged.
    for (int pass = 0; pass < 200; ++pass) {
        const Real mid = (low + high) / 2;
        (excess(mid) > 0 ? low : high) = mid;
    }
    s.Fermi = (low + high) / 2;
    s.N = carriers((s.Fermi - s.Gap) / kt, s.Nc);
    s.P = carriers(-s.Fermi / kt, s.Nv);
    for (const Dopant &d : donors)
        s.Donors.push_back({s.Gap - d.Energy / 1000, donorFraction(d, s.Fermi)});
    for (const Dopant &a : acceptors)
        s.Acceptors.push_back({a.Energy / 1000, acceptorFraction(a, s.Fermi)});
    return s;
}

} // namespace model

// The example's material with other dopant lists, as a data file.
std::string SiliconFile(const std::vector<model::Dopant> &donors,
                        const std::vector<model::Dopant> &acceptors) {
    const std::string example = ReadBytes(kDataDir + "/example.txt");
    // Keeps the example's text before the donor section, material and temperatures, and writes new
    // dopant sections in the same format.
    std::string file = example.substr(0, example.find("------------Donor------------"));
    const auto number = [](model::Real value) {
        std::ostringstream text;
        // Six significant digits by default: values such as 3e16 and 45 print exactly as "3e+16"
        // and "45", so the program reads the very same doubles.
        text << static_cast<double>(value);
        return text.str();
    };
    file += "------------Donor------------\r\n";
    for (const model::Dopant &d : donors)
        file += "Donor: " + d.Name + "\r\ndEd[meV]: " + number(d.Energy) +
                "\r\nNd[cm^-3]: " + number(d.Density) + "\r\n";
    file += "----------Acceptor----------\r\n";
    for (const model::Dopant &a : acceptors)
        file += "Acceptor: " + a.Name + "\r\ndEa[meV]: " + number(a.Energy) +
                "\r\nNa[cm^-3]: " + number(a.Density) + "\r\n";
    file += "-----------Data end-----------\r\n";
    return file;
}

void ExpectRelative(double actual, model::Real expected, double tolerance, const char *what) {
    const double wanted = static_cast<double>(expected);
    // Relative to the expected magnitude, so densities near 1e16 and near 1 are held to the same
    // relative accuracy.
    EXPECT_NEAR(actual, wanted, tolerance * std::fabs(wanted)) << what;
}

TEST_F(CliTest, StateJsonAgreesWithAnIndependentComputation) {
    struct Sample {
        const char *Name;
        std::vector<model::Dopant> Donors, Acceptors;
    };
    const Sample samples[] = {
        {"example", {{"Sb", 39, 1e16}}, {{"B", 45, 1e10}}},
        {"compensated",
         {{"P", 45, 3e16}, {"As", 54, 2e15}, {"Sb", 39, 7e14}},
         {{"B", 45, 1e16}, {"Ga", 65, 4e15}, {"In", 160, 2e14}}},
        {"p_type", {{"P", 45, 1e14}}, {{"B", 45, 5e15}, {"Al", 57, 1e15}}},
    };
    // 3 samples × 2 statistics × 4 temperatures = 24 runs.
    for (const Sample &sample : samples) {
        WriteBytes(work_ / "sample.txt", SiliconFile(sample.Donors, sample.Acceptors));
        for (const char *statistics : {"boltzmann", "fermi-dirac"}) {
            // to_string writes "40.000000", which must read back as exactly 40.
            for (const double temperature : {40.0, 77.0, 300.0, 550.0}) {
                SCOPED_TRACE(std::string(sample.Name) + " " + statistics + " " +
                             std::to_string(temperature));
                const Outcome outcome =
                    Cli({"state", (work_ / "sample.txt").string(), "--json", "--statistics",
                         statistics, "--temperature", std::to_string(temperature)});
                ASSERT_EQ(outcome.Status, 0) << outcome.Err;
                const nlohmann::json state = nlohmann::json::parse(outcome.Out);
                const model::State expected =
                    model::Compute(sample.Donors, sample.Acceptors, temperature,
                                   std::string(statistics) == "fermi-dirac");
                EXPECT_EQ(state.at("temperature").get<double>(), temperature);
                EXPECT_EQ(state.at("statistics"), statistics);
                ExpectRelative(state.at("band_gap"), expected.Gap, 1e-14, "band_gap");
                // Absolute in eV, since the Fermi level can be near 0.
                EXPECT_NEAR(state.at("fermi_level").get<double>(),
                            static_cast<double>(expected.Fermi), 1e-11);
                ExpectRelative(state.at("n"), expected.N, 1e-8, "n");
                ExpectRelative(state.at("p"), expected.P, 1e-8, "p");
                ExpectRelative(state.at("nc"), expected.Nc, 1e-12, "nc");
                ExpectRelative(state.at("nv"), expected.Nv, 1e-12, "nv");
                ExpectRelative(state.at("intrinsic_density"), expected.Ni, 1e-10, "n_i");
                const auto checkDopants = [&](const char *key,
                                              const std::vector<model::Dopant> &typed,
                                              const std::vector<model::Level> &levels) {
                    const nlohmann::json &list = state.at(key);
                    ASSERT_EQ(list.size(), typed.size()) << key;
                    for (std::size_t i = 0; i < typed.size(); ++i) {
                        const nlohmann::json &d = list[i];
                        EXPECT_EQ(d.at("name"), typed[i].Name);
                        // Energies and densities come back exactly as written to the file.
                        EXPECT_EQ(d.at("energy").get<double>(),
                                  static_cast<double>(typed[i].Energy));
                        EXPECT_EQ(d.at("density").get<double>(),
                                  static_cast<double>(typed[i].Density));
                        EXPECT_NEAR(d.at("level").get<double>(),
                                    static_cast<double>(levels[i].Position), 1e-14);
                        // Absolute where a level is nearly full or nearly empty.
                        EXPECT_NEAR(d.at("ionised_fraction").get<double>(),
                                    static_cast<double>(levels[i].Fraction), 1e-9)
                            << typed[i].Name;
                        ExpectRelative(d.at("ionised_density"),
                                       levels[i].Fraction * typed[i].Density, 1e-8,
                                       "ionised_density");
                    }
                };
                checkDopants("donors", sample.Donors, expected.Donors);
                checkDopants("acceptors", sample.Acceptors, expected.Acceptors);
            }
        }
    }
}

// What JSON carries is the program's own doubles: reading them back gives the very bits of the
// core's state, and the table shows the same numbers as the run's row.
TEST_F(CliTest, StateOutputsCarryTheRunsNumbers) {
    const std::string input = kDataDir + "/example.txt";
    const Outcome json = Cli({"state", input, "--temperature", "300", "--json"});
    ASSERT_EQ(json.Status, 0) << json.Err;
    const nlohmann::json parsed = nlohmann::json::parse(json.Out);
    // The JSON doubles must equal the library's own state bit for bit.
    const veltrane::SampleState state =
        veltrane::StateAt(veltrane::ExampleInputs(), 300, veltrane::CarrierStatistics::Boltzmann);
    EXPECT_EQ(parsed.at("fermi_level").get<double>(), state.FermiLevel);
    EXPECT_EQ(parsed.at("n").get<double>(), state.ElectronDensity);
    EXPECT_EQ(parsed.at("p").get<double>(), state.HoleDensity);
    EXPECT_EQ(parsed.at("intrinsic_density").get<double>(), state.IntrinsicDensity);
    EXPECT_EQ(parsed.at("donors")[0].at("ionised_fraction").get<double>(),
              state.Donors[0].IonisedFraction);
    EXPECT_EQ(parsed.at("statistics"), "boltzmann");
    EXPECT_EQ(parsed.at("treated_as_intrinsic"), false);

    const Outcome table = Cli({"state", input, "--temperature=300"});
    ASSERT_EQ(table.Status, 0) << table.Err;
    // kLine300: n, p, Ef and Eg as the row of the data file shows them.
    for (const char *cell : {"9.968514647E+15", "3.766922657E+3", "0.918743634", "1.124519231"})
        EXPECT_NE(table.Out.find(cell), std::string::npos) << cell << "\n" << table.Out;
    EXPECT_NE(table.Out.find("  Sb "), std::string::npos) << table.Out;
    EXPECT_NE(table.Out.find("  B "), std::string::npos) << table.Out;

    // The data file's statistics line decides without the option; equal totals are intrinsic.
    const Outcome intrinsic =
        Cli({"state", kDataDir + "/intrinsic.txt", "--temperature", "300", "--json"});
    ASSERT_EQ(intrinsic.Status, 0) << intrinsic.Err;
    const nlohmann::json undoped = nlohmann::json::parse(intrinsic.Out);
    EXPECT_EQ(undoped.at("treated_as_intrinsic"), true);
    EXPECT_EQ(undoped.at("donors"), nlohmann::json::array());
    // In the table's format, n is the value of kIntrinsicLine300.
    EXPECT_EQ(veltrane::FormatScientific10(undoped.at("n").get<double>()), "6.127856369E+9");
    const Outcome fermi = Cli({"example", "--statistics", "fermi-dirac"});
    WriteBytes(work_ / "fermi.txt", fermi.Out);
    const Outcome fromFile =
        Cli({"state", (work_ / "fermi.txt").string(), "--temperature", "300", "--json"});
    ASSERT_EQ(fromFile.Status, 0) << fromFile.Err;
    // state reads the statistics line of a Fermi-Dirac output file.
    EXPECT_EQ(nlohmann::json::parse(fromFile.Out).at("statistics"), "fermi-dirac");
}

// A state warns as the run of its temperature does: on standard error, in the JSON's
// "warnings" (always there, empty when nothing is to be said), with exit status 0.
TEST_F(CliTest, StateWarnsAsTheRunOfItsTemperature) {
    std::string bytes = ReadBytes(kDataDir + "/example.txt");
    // Heavy phosphorus doping at the one temperature of 300 K, where Boltzmann statistics is not
    // valid.
    for (const auto &[from, to] : {std::pair<std::string, std::string>{"Donor: Sb", "Donor: P"},
                                   {"dEd[meV]: 39", "dEd[meV]: 45"},
                                   {"Nd[cm^-3]: 1E16", "Nd[cm^-3]: 1E20"},
                                   {"Start Temperature[K]: 10", "Start Temperature[K]: 300"},
                                   {"End Temperature[K]: 1000", "End Temperature[K]: 300"}})
        bytes.replace(bytes.find(from), from.size(), to);
    const std::string input = (dir_ / "sip.txt").string();
    WriteBytes(input, bytes);
    const std::string boltzmann =
        "veltrane-cli: warning: Boltzmann statistics is not valid at 300 K: the Fermi level "
        "reaches the conduction band; use Fermi-Dirac statistics\n";

    const Outcome run = Cli({"run", input});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, boltzmann);
    const Outcome table = Cli({"state", input, "--temperature", "300"});
    EXPECT_EQ(table.Status, 0);
    EXPECT_EQ(table.Err, run.Err);
    const Outcome json = Cli({"state", input, "--temperature", "300", "--json"});
    EXPECT_EQ(json.Status, 0);
    EXPECT_EQ(json.Err, run.Err);
    EXPECT_EQ(nlohmann::json::parse(json.Out).at("warnings"),
              nlohmann::json::array({boltzmann.substr(23, boltzmann.size() - 24)}));
    const Outcome fermi =
        Cli({"state", input, "--temperature", "300", "--json", "--statistics", "fermi-dirac"});
    EXPECT_EQ(fermi.Status, 0);
    EXPECT_EQ(fermi.Err, "");
    EXPECT_EQ(nlohmann::json::parse(fermi.Out).at("warnings"), nlohmann::json::array());

    // Far past the Varshni form's range the gap is hundreds of eV below zero.
    const Outcome hot = Cli({"state", kDataDir + "/example.txt", "--temperature", "1e6", "--json",
                             "--statistics", "fermi-dirac"});
    EXPECT_EQ(hot.Status, 0);
    const std::string negative = "The band gap is negative at 1000000 K: the Varshni form is used "
                                 "far outside its range";
    EXPECT_EQ(hot.Err, "veltrane-cli: warning: " + negative + "\n");
    const nlohmann::json parsed = nlohmann::json::parse(hot.Out);
    // At 1e6 K, 1.17 − 4.73e-4 × 1e12 / 1000636 ≈ 1.17 − 472.70 = −471.53 eV.
    EXPECT_LT(parsed.at("band_gap").get<double>(), -400);
    EXPECT_EQ(parsed.at("warnings"), nlohmann::json::array({negative}));
}

// Values a unit mix-up gives are computed as given, with a warning naming the mix-up on standard
// error before anything else, by every command that computes them, and exit status 0.
TEST_F(CliTest, PlausibilityWarningsNameTheMixUpAndChangeNothingElse) {
    const std::string example = ReadBytes(kDataDir + "/example.txt");
    const std::string hall = ReadBytes(kHallInput);
    const auto edited = [&](std::string bytes, const std::string &from, const std::string &to,
                            const char *name) {
        bytes.replace(bytes.find(from), from.size(), to);
        const std::string path = (dir_ / name).string();
        WriteBytes(path, bytes);
        return path;
    };
    // The gap given in meV, a donor energy in eV, and an acceptor energy in eV in the fit's input.
    const std::string gap = edited(example, "Eg(0)[eV]: 1.17", "Eg(0)[eV]: 1170", "gap.txt");
    const std::string energy = edited(example, "dEd[meV]: 39", "dEd[meV]: 0.039", "energy.txt");
    const std::string acceptor = edited(hall, "dEa[meV]: 45", "dEa[meV]: 0.045", "fit.txt");
    const std::string gapWarning = "veltrane-cli: warning: Eg(0) = 1170 eV is above 10 eV: Eg(0) "
                                   "is in eV (1170 meV would be 1.17 eV)\n";
    const std::string energyWarning =
        "veltrane-cli: warning: The dopant energy of donor 1 (Sb), 0.039 meV, is below 1 meV: "
        "energies are in meV (0.039 eV would be 39 meV)\n";
    const std::string acceptorWarning =
        "veltrane-cli: warning: The dopant energy of acceptor 1 (B), 0.045 meV, is below 1 meV: "
        "energies are in meV (0.045 eV would be 45 meV)\n";
    struct Case {
        std::vector<std::string> Args;
        std::string Warning;
    };
    const std::vector<Case> cases = {
        {{"run", gap}, gapWarning},
        {{"run", energy, "--csv"}, energyWarning},
        {{"state", gap, "--temperature", "300", "--json"}, gapWarning},
        {{"state", energy, "--temperature", "300"}, energyWarning},
        {{"doping", energy, "--species", "acceptor:1", "--from", "1E12", "--to", "1E14",
          "--per-decade", "1", "--temperature", "300"},
         energyWarning},
        {{"map", gap, "--species", "donor:1", "--from", "1E12", "--to", "1E14", "--per-decade", "1",
          "--temperatures", "100:300:100", "--csv"},
         gapWarning},
        {{"fit", acceptor, kHallMeasured, "--free", "Nd1,Ed1"}, acceptorWarning},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Args));
        const Outcome warned = Cli(c.Args);
        EXPECT_EQ(warned.Status, 0) << warned.Err;
        // The warning opens standard error; output is still made, with status 0.
        EXPECT_EQ(warned.Err.substr(0, c.Warning.size()), c.Warning);
        EXPECT_NE(warned.Out, "");
    }
    // The example warns of nothing.
    const Outcome example0 = Cli({"run", kDataDir + "/example.txt"});
    // A plain example gives no warning.
    EXPECT_EQ(example0.Err, "");
}

// A temperature the model overflows at stops a run with status 1; state refuses it alike, with
// the same message, rather than printing numbers that are not finite. So do densities beyond
// what the calculation holds.
TEST_F(CliTest, StateRefusesWhatRunRefuses) {
    const std::string example = ReadBytes(kDataDir + "/example.txt");
    const auto edited = [&](const std::string &from, const std::string &to) {
        std::string bytes = example;
        bytes.replace(bytes.find(from), from.size(), to);
        const fs::path path = dir_ / "input.txt";
        WriteBytes(path, bytes);
        return path.string();
    };
    for (const char *statistics : {"boltzmann", "fermi-dirac"}) {
        // Both a huge and a tiny temperature overflow; equal start and end make a run of that one
        // temperature.
        for (const std::string temperature : {"1E300", "1E-300"}) {
            // start = end: the one temperature, however small the step beside it
            std::string bytes = example;
            for (const auto &[from, to] :
                 {std::pair<std::string, std::string>{"Start Temperature[K]: 10",
                                                      "Start Temperature[K]: " + temperature},
                  {"End Temperature[K]: 1000", "End Temperature[K]: " + temperature}})
                bytes.replace(bytes.find(from), from.size(), to);
            WriteBytes(dir_ / "hot.txt", bytes);
            const Outcome run =
                Cli({"run", (dir_ / "hot.txt").string(), "--statistics", statistics});
            EXPECT_EQ(run.Status, 1) << temperature;
            EXPECT_NE(run.Err.find("The calculation overflows at " + temperature + " K"),
                      std::string::npos)
                << run.Err;
            const Outcome state = Cli({"state", kDataDir + "/example.txt", "--temperature",
                                       temperature, "--statistics", statistics, "--json"});
            EXPECT_EQ(state.Status, 1) << temperature;
            // state gives the very message of run.
            EXPECT_EQ(state.Err, run.Err);
            EXPECT_EQ(state.Out, "");
        }
    }
    // 1E305 is above the limit of 1E300 that the message names.
    const std::string huge = edited("Nd[cm^-3]: 1E16", "Nd[cm^-3]: 1E305");
    const Outcome run = Cli({"run", huge});
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("The density of donor 1 (Sb) is too large for the calculation: please "
                           "input at most 1E300\n"),
              std::string::npos)
        << run.Err;
    const Outcome state = Cli({"state", huge, "--temperature", "300"});
    EXPECT_EQ(state.Status, 1);
    EXPECT_EQ(state.Err, run.Err);
    EXPECT_EQ(state.Out, "");
}

TEST_F(CliTest, StateRefusesATemperatureThatIsNotAPositiveNumber) {
    // Zero, negative, not a number, overflowing to infinity and NaN are each refused with exit 1
    // and the exact message.
    for (const char *temperature : {"0", "-5", "abc", "1e999", "nan"}) {
        const Outcome outcome =
            Cli({"state", kDataDir + "/example.txt", "--temperature", temperature});
        EXPECT_EQ(outcome.Status, 1) << temperature;
        EXPECT_EQ(outcome.Err, std::string("veltrane-cli: --temperature: '") + temperature +
                                   "' is not a positive number of kelvins\n");
        EXPECT_EQ(outcome.Out, "");
    }
    // A missing input, a missing --temperature, or an option state does not take: exit 2.
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"state", kDataDir + "/example.txt"},
                                               {"state", "--temperature", "300"},
                                               {"state", kDataDir + "/example.txt", "--csv"}}) {
        const Outcome outcome = Cli(args);
        EXPECT_EQ(outcome.Status, 2) << testing::PrintToString(args);
        EXPECT_EQ(outcome.Out, "");
    }
}

} // namespace
