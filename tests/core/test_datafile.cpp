#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "io/datafile.h"
#include "io/fileio.h"
#include "physics/calculation.h"
#include "physics/presets.h"

#include "coretest.h"

namespace veltrane {
namespace {

using coretest::Collector;

const std::string kDataDir = VELTRANE_TEST_DATA;
const std::string kFuzzCorpus = VELTRANE_FUZZ_CORPUS;
const std::string kExamples = VELTRANE_EXAMPLES;

// Splits at CR LF; fails the test on a bare LF or CR, or on bytes after the last CR LF.
std::vector<std::string> CrlfLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", pos);
        if (end == std::string_view::npos) {
            ADD_FAILURE() << "bytes after the last CR LF: " << bytes.substr(pos);
            break;
        }
        const std::string_view line = bytes.substr(pos, end - pos);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string_view::npos)
            << "stray CR or LF in " << line;
        lines.emplace_back(line);
        pos = end + 2;
    }
    return lines;
}

std::string JoinCrlf(const std::vector<std::string> &lines) {
    std::string out;
    for (const std::string &line : lines)
        out += line + "\r\n";
    return out;
}

// What the window holds right after running `inputs`.
struct RunOutcome {
    Collector Results;
    DataFileContents Contents;
};

void RunAndCollect(RunOutcome &outcome, std::string material, const RunInputs &inputs) {
    CalculateCarriers(inputs, outcome.Results);
    outcome.Contents.Material = std::move(material);
    outcome.Contents.Inputs = inputs;
    outcome.Contents.Majority = outcome.Results.Texts.Majority;
    outcome.Contents.Minority = outcome.Results.Texts.Minority;
    outcome.Contents.Type = outcome.Results.Texts.Type;
    outcome.Contents.Results = outcome.Results.Records;
}

// Inputs in the shape of the example, without running anything.
DataFileContents Sample() {
    DataFileContents contents;
    contents.Material = "Si";
    contents.Inputs.Parameters = {"10", "1000", "10", "1.17", "4.73", "636", "6", "1.09", "1.15"};
    contents.Inputs.Donors = {{"Sb", "39", "1E16"}};
    contents.Inputs.Acceptors = {{"B", "45", "10000000000"}};
    contents.Majority = "electron";
    contents.Minority = "hole";
    contents.Type = "n-type";
    return contents;
}

ResultRecord Record(double temperature) {
    return {temperature, 1e16, 3766.9226570061, 0.9187436344602, 1.1245192307692};
}

// ---- Composition -------------------------------------------------------------------------

TEST(ComposeDataFile, ExampleRunMatchesGoldenFile) {
    RunOutcome outcome;
    RunAndCollect(outcome, std::string(kExampleMaterial), ExampleInputs());
    EXPECT_EQ(ComposeDataFile(outcome.Contents), ReadWholeFile(kDataDir + "/example.txt"));
}

TEST(ComposeDataFile, ExampleRunLayout) {
    RunOutcome outcome;
    RunAndCollect(outcome, std::string(kExampleMaterial), ExampleInputs());
    const std::string bytes = ComposeDataFile(outcome.Contents);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    const std::vector<std::string> lines = CrlfLines(bytes);
    const std::vector<std::string> head = {
        "-------Calculation Data-------",
        "Material: Si",
        "Start Temperature[K]: 10",
        "End Temperature[K]: 1000",
        "Step Temperature[K]: 10",
        "Eg(0)[eV]: 1.17",
        "\x83\xBF*1e-4: 4.73",
        "\x83\xC0: 636",
        "Mc: 6",
        "Effective mass mde/m0: 0.33",
        "Effective mass mdh/m0: 0.55",
        "------------Donor------------",
        "Donor: Sb",
        "dEd[meV]: 39",
        "Nd[cm^-3]: 1E16",
        "----------Acceptor----------",
        "Acceptor: B",
        "dEa[meV]: 45",
        "Na[cm^-3]: 10000000000",
        "-----------Data end-----------",
        "Majority Carrier: electron",
        "Minority Carrier: hole",
        "Type: n-type",
        "T[K]      n[cm^-3]         p[cm^-3]          Ef[eV]        Eg[eV]",
    };
    ASSERT_EQ(lines.size(), head.size() + 100);
    for (std::size_t i = 0; i < head.size(); ++i)
        EXPECT_EQ(lines[i], head[i]) << "line " << i + 1;
    EXPECT_EQ(lines[head.size() - 1].size(), 65u);
    EXPECT_EQ(lines[head.size()].substr(0, 6), "10    ");
    EXPECT_EQ(lines[head.size() + 29],
              "300    9.968514647E+15   3.766922657E+3   0.918743634   1.124519231");
    EXPECT_EQ(lines.back().substr(0, 8), "1000    ");
}

TEST(ComposeDataFile, EmptyListsPutTheMarkersBackToBack) {
    DataFileContents contents = Sample();
    contents.Inputs.Donors.clear();
    contents.Inputs.Acceptors.clear();
    const std::vector<std::string> lines = CrlfLines(ComposeDataFile(contents));
    ASSERT_GE(lines.size(), 17u);
    EXPECT_EQ(lines[11], "------------Donor------------");
    EXPECT_EQ(lines[12], "----------Acceptor----------");
    EXPECT_EQ(lines[13], "-----------Data end-----------");
    EXPECT_EQ(lines[14], "Majority Carrier: electron");
}

TEST(ComposeDataFile, DopantGroupsInListOrder) {
    DataFileContents contents = Sample();
    contents.Inputs.Donors = {{"Sb", "39", "1E16"}, {"P", "45", "2E15"}};
    contents.Inputs.Acceptors = {{"Al", "57", "3E14"}};
    const std::vector<std::string> lines = CrlfLines(ComposeDataFile(contents));
    const std::vector<std::string> expected = {
        "------------Donor------------",
        "Donor: Sb",
        "dEd[meV]: 39",
        "Nd[cm^-3]: 1E16",
        "Donor: P",
        "dEd[meV]: 45",
        "Nd[cm^-3]: 2E15",
        "----------Acceptor----------",
        "Acceptor: Al",
        "dEa[meV]: 57",
        "Na[cm^-3]: 3E14",
        "-----------Data end-----------",
    };
    ASSERT_GE(lines.size(), 11 + expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[11 + i], expected[i]);
}

TEST(ComposeDataFile, ShortRunPadsTheTableWithBlankLines) {
    DataFileContents contents = Sample();
    std::vector<ResultRecord> records;
    for (int i = 1; i <= 5; ++i)
        records.push_back(Record(100.0 * i));
    contents.Results = records;
    const std::vector<std::string> lines = CrlfLines(ComposeDataFile(contents));
    const std::size_t header = 23;
    ASSERT_EQ(lines.size(), header + 1 + 19);
    EXPECT_EQ(lines[header], "T[K]      n[cm^-3]         p[cm^-3]          Ef[eV]        Eg[eV]");
    EXPECT_EQ(lines[header + 3],
              "300    1.000000000E+16   3.766922657E+3   0.918743634   1.124519231");
    for (std::size_t i = header + 6; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], std::string(13, ' ')) << "line " << i + 1;
}

TEST(ComposeDataFile, TableHasAtLeastTableLinesAndEveryResult) {
    struct Case {
        std::size_t Results, TableLines, Expected;
    };
    for (const Case c : {Case{0, 19, 19}, Case{19, 19, 19}, Case{20, 19, 20}, Case{3, 0, 3}}) {
        DataFileContents contents = Sample();
        std::vector<ResultRecord> records(c.Results, Record(300));
        contents.Results = records;
        contents.TableLines = c.TableLines;
        EXPECT_EQ(CrlfLines(ComposeDataFile(contents)).size(), 24 + c.Expected)
            << c.Results << " results, " << c.TableLines << " table lines";
    }
}

TEST(ComposeDataFile, EmptyFieldGivesItsLabelAlone) {
    DataFileContents contents = Sample();
    contents.Inputs.Parameters.GapAtZero.clear();
    const std::string bytes = ComposeDataFile(contents);
    EXPECT_NE(bytes.find("\r\nEg(0)[eV]: \r\n\x83\xBF*1e-4: 4.73\r\n"), std::string::npos);
}

TEST(ComposeDataFile, GreekLabelsAndJapaneseValuesInCp932) {
    DataFileContents contents = Sample();
    contents.Inputs.Donors = {{"\u22bf\u30c6\u30b9\u30c8", "39", "1E16"}}; // ⊿テスト
    const std::vector<std::string> lines = CrlfLines(ComposeDataFile(contents));
    ASSERT_GE(lines.size(), 13u);
    EXPECT_EQ(lines[6], "\x83\xBF*1e-4: 4.73");
    EXPECT_EQ(lines[6].size() - std::string("4.73").size(), 9u);
    EXPECT_EQ(lines[7], "\x83\xC0: 636");
    EXPECT_EQ(lines[7].size() - std::string("636").size(), 4u);
    EXPECT_EQ(lines[12], "Donor: \x87\x99\x83\x65\x83\x58\x83\x67");
}

struct UnwritableCase {
    const char *Name;
    void (*Apply)(DataFileContents &, const std::string &);
    const char *Field;
};

class ComposeRefusesTest : public testing::TestWithParam<UnwritableCase> {};

TEST_P(ComposeRefusesTest, NamesTheFieldAndProducesNothing) {
    DataFileContents contents = Sample();
    contents.Inputs.Donors.push_back({"As", "54", "1E15"});
    const std::string field = GetParam().Field;
    // The refusal's message, or "" (and a failure) when the text was written.
    auto refusal = [&](const char *text) {
        DataFileContents bad = contents;
        GetParam().Apply(bad, text);
        std::string out = "untouched";
        std::string message;
        try {
            out = ComposeDataFile(bad);
            ADD_FAILURE() << "no EncodingError for " << field;
        } catch (const EncodingError &error) {
            message = error.what();
        }
        EXPECT_EQ(out, "untouched");
        return message;
    };
    for (const char *text : {"\u20ac", "1E16\u20ac", "\xFF", "abc\xE3\x81"}) {
        const std::string message = refusal(text);
        EXPECT_EQ(message.rfind("Cannot write the " + field + " text in Shift-JIS (CP932): ", 0),
                  0u)
            << message;
        if (std::string_view(text).find("\u20ac") != std::string_view::npos)
            EXPECT_NE(message.find("\"\u20ac\" has no Shift-JIS code"), std::string::npos)
                << message;
        else
            EXPECT_NE(message.find("not valid UTF-8"), std::string::npos) << message;
    }
    // A line break, pasted with a value, would shift every later line of the file.
    for (const char *text : {"1E16\r\n", "a\nb", "\r", "B\r"})
        EXPECT_EQ(refusal(text), "Cannot write the " + field + " text: it holds a line break");
}

void SetMaterial(DataFileContents &c, const std::string &text) {
    c.Material = text;
}
void SetAlpha(DataFileContents &c, const std::string &text) {
    c.Inputs.Parameters.Alpha = text;
}
void SetDonor2Species(DataFileContents &c, const std::string &text) {
    c.Inputs.Donors[1].Species = text;
}
void SetAcceptor1Density(DataFileContents &c, const std::string &text) {
    c.Inputs.Acceptors[0].Density = text;
}
void SetType(DataFileContents &c, const std::string &text) {
    c.Type = text;
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ComposeRefusesTest,
    testing::Values(UnwritableCase{"Material", SetMaterial, "Material"},
                    UnwritableCase{"Alpha", SetAlpha, "\u03b1"},
                    UnwritableCase{"Donor2Species", SetDonor2Species, "Donor 2 species"},
                    UnwritableCase{"Acceptor1Density", SetAcceptor1Density, "Acceptor 1 density"},
                    UnwritableCase{"Type", SetType, "Type"}),
    [](const testing::TestParamInfo<UnwritableCase> &param_info) { return param_info.param.Name; });

// ---- Reading -----------------------------------------------------------------------------

struct RoundTripCase {
    const char *Name;
    DataFileContents (*Make)();
};

class RoundTripTest : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTripTest, ParseGivesBackWhatWasComposed) {
    const DataFileContents contents = GetParam().Make();
    const ParsedDataFile parsed = ParseDataFile(ComposeDataFile(contents));
    EXPECT_EQ(parsed.Material, contents.Material);
    EXPECT_EQ(parsed.Inputs, contents.Inputs);
}

DataFileContents EmptyLists() {
    DataFileContents c = Sample();
    c.Inputs.Donors.clear();
    c.Inputs.Acceptors.clear();
    return c;
}

DataFileContents SixDonorsAndEmptyFields() {
    DataFileContents c = Sample();
    c.Material = "Original";
    c.Inputs.Parameters.Beta.clear();
    c.Inputs.Parameters.HoleMass = "  ";
    for (int i = 0; i < 5; ++i)
        c.Inputs.Donors.push_back({"D" + std::to_string(i), "", "1E" + std::to_string(12 + i)});
    c.Inputs.Acceptors.push_back({"", "", ""});
    return c;
}

DataFileContents JapaneseAndBackslash() {
    DataFileContents c = Sample();
    c.Material = "\u30b7\u30ea\u30b3\u30f3 C:\\data ~";
    c.Inputs.Donors[0].Species = "\u22bf\u30c6\u30b9\u30c8";
    c.Inputs.Acceptors[0].Species = "\uff8e\uff73\uff7f"; // half-width katakana, one byte each
    return c;
}

DataFileContents LongValues() {
    DataFileContents c = Sample();
    c.Material = std::string(200, 'M');
    c.Inputs.Parameters.ElectronMass = "1.0900000000000000000000000001";
    c.Inputs.Donors[0].Density = std::string(60, '9');
    return c;
}

DataFileContents FermiDirac() {
    DataFileContents c = Sample();
    c.Inputs.Statistics = CarrierStatistics::FermiDirac;
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Contents, RoundTripTest,
    testing::Values(RoundTripCase{"Example", Sample}, RoundTripCase{"FermiDirac", FermiDirac},
                    RoundTripCase{"EmptyLists", EmptyLists},
                    RoundTripCase{"SixDonorsAndEmptyFields", SixDonorsAndEmptyFields},
                    RoundTripCase{"JapaneseAndBackslash", JapaneseAndBackslash},
                    RoundTripCase{"LongValues", LongValues}),
    [](const testing::TestParamInfo<RoundTripCase> &param_info) { return param_info.param.Name; });

TEST(ComposeDataFile, FermiDiracRunAddsOneLineAfterTheTable) {
    RunOutcome boltzmann;
    RunAndCollect(boltzmann, "Si", ExampleInputs());
    RunInputs inputs = ExampleInputs();
    inputs.Statistics = CarrierStatistics::FermiDirac;
    RunOutcome fermi;
    RunAndCollect(fermi, "Si", inputs);
    const std::string table = ComposeDataFile(fermi.Contents);
    // The same file as Boltzmann's would be for these records, plus the line.
    fermi.Contents.Inputs.Statistics = CarrierStatistics::Boltzmann;
    EXPECT_EQ(table, ComposeDataFile(fermi.Contents) + "Statistics: Fermi-Dirac\r\n");
    EXPECT_EQ(ComposeDataFile(boltzmann.Contents), ReadWholeFile(kDataDir + "/example.txt"));
}

TEST(ParseDataFile, StatisticsLineCountsOnlyAfterTheTableHeader) {
    const std::string header = "T[K]      n[cm^-3]         p[cm^-3]          Ef[eV]        Eg[eV]";
    const std::string golden = ReadWholeFile(kDataDir + "/example.txt");
    const std::size_t headerAt = golden.find(header);
    ASSERT_NE(headerAt, std::string::npos);
    const std::string beforeHeader = golden.substr(0, headerAt);
    const std::string fromHeader = golden.substr(headerAt);
    const std::size_t firstRowEnd = fromHeader.find("\r\n", header.size() + 2) + 2;
    struct Case {
        const char *Name;
        std::string Bytes;
        CarrierStatistics Expected;
    };
    const Case cases[] = {
        {"no line", golden, CarrierStatistics::Boltzmann},
        {"last line", golden + "Statistics: Fermi-Dirac\r\n", CarrierStatistics::FermiDirac},
        {"last line without line end", golden + "Statistics: Fermi-Dirac",
         CarrierStatistics::FermiDirac},
        {"inside the table",
         beforeHeader + fromHeader.substr(0, firstRowEnd) + "Statistics: Fermi-Dirac\n" +
             fromHeader.substr(firstRowEnd),
         CarrierStatistics::FermiDirac},
        {"before the header", beforeHeader + "Statistics: Fermi-Dirac\r\n" + fromHeader,
         CarrierStatistics::Boltzmann},
        {"other text", golden + "Statistics: Fermi-Dirac!\r\n", CarrierStatistics::Boltzmann},
        {"no table", beforeHeader + "Statistics: Fermi-Dirac\r\n", CarrierStatistics::Boltzmann},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseDataFile(c.Bytes).Inputs.Statistics, c.Expected) << c.Name;
}

TEST(ParseDataFile, ReadsValuesBehindTheirLabels) {
    // The title and the donor header are not compared; every label is, by its CP932 bytes.
    const std::string bytes = JoinCrlf({
        "anything at all",
        "Material: Original",
        "Start Temperature[K]: 50",
        "End Temperature[K]:",   // the label without its trailing blank: empty
        "Step Temperature[K]: ", // label alone
        "Eg(0)[eV]: 1.42",
        "\x83\xBF*1e-4: 4.73", // 9 bytes, not 8 characters
        "\x83\xC0: 636",       // 4 bytes
        "Mc: 1",
        "Effective mass mde/m0: 0.067",
        "Effective mass mdh/m0: 0.48",
        "not the donor header",
        "Donor: \x87\x99\x83\x65\x83\x58\x83\x67",
        "dEd[meV]: 5.8",
        "Nd[cm^-3]: 1E17",
        "Donor:",
        "dEd[meV]:  6 ", // the value as it stands, blanks included
        "Nd[cm^-3]: 7",
        "----------Acceptor----------",
        "-----------Data end-----------",
        "rest is not read \xFF\xFF",
    });
    const ParsedDataFile parsed = ParseDataFile(bytes);
    EXPECT_EQ(parsed.Material, "Original");
    const ParameterTexts expected{"50", "", "", "1.42", "4.73", "636", "1", "0.067", "0.48"};
    EXPECT_EQ(parsed.Inputs.Parameters, expected);
    const std::vector<DopantEntry> donors = {{"\u22bf\u30c6\u30b9\u30c8", "5.8", "1E17"},
                                             {"", " 6 ", "7"}};
    EXPECT_EQ(parsed.Inputs.Donors, donors);
    EXPECT_TRUE(parsed.Inputs.Acceptors.empty());
}

// Every data file stored with the tests and the fuzz corpus, and the worked example, reads
// back to the very lines it holds: composing what was read gives its bytes up to the end
// marker. Only the files that are malformed on purpose are refused.
TEST(ParseDataFile, EveryStoredFileReadsBackToItsOwnLines) {
    const std::set<std::string> refused = {"no_acceptor_marker.txt", "truncated.txt",
                                           "edited_label.txt"};
    std::size_t read = 0;
    for (const std::string &folder : {kDataDir, kFuzzCorpus, kExamples}) {
        for (const auto &file : std::filesystem::directory_iterator(folder)) {
            const std::string name = file.path().filename().string();
            if (file.path().extension() != ".txt" || name.starts_with("hall_measured"))
                continue;
            SCOPED_TRACE(file.path().string());
            std::string bytes = ReadWholeFile(file.path().string());
            if (refused.contains(name)) {
                EXPECT_THROW(ParseDataFile(bytes), ParseError);
                continue;
            }
            const ParsedDataFile parsed = ParseDataFile(bytes);
            ++read;
            DataFileContents contents;
            contents.Material = parsed.Material;
            contents.Inputs = parsed.Inputs;
            const std::string head = ComposeDataFileHead(contents);
            const std::string end = "-----------Data end-----------\r\n";
            if (bytes.find('\r') == std::string::npos) {
                std::string crlf;
                for (const char c : bytes)
                    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
                bytes = crlf;
            }
            EXPECT_EQ(bytes.substr(0, bytes.find(end) + end.size()),
                      head.substr(0, head.find(end) + end.size()));
        }
    }
    EXPECT_GE(read, 15u);
}

TEST(ParseDataFile, LfOnlyFileReadsLikeCrlf) {
    const ParsedDataFile crlf = ParseDataFile(ReadWholeFile(kDataDir + "/example.txt"));
    const std::string lfBytes = ReadWholeFile(kDataDir + "/example_lf.txt");
    ASSERT_EQ(lfBytes.find('\r'), std::string::npos);
    const ParsedDataFile lf = ParseDataFile(lfBytes);
    EXPECT_EQ(lf.Material, crlf.Material);
    EXPECT_EQ(lf.Inputs, crlf.Inputs);
    EXPECT_EQ(crlf.Material, "Si");
    EXPECT_EQ(crlf.Inputs, ExampleInputs());
}

TEST(ParseDataFile, LinesOf39BytesAndLongerAreReadWhole) {
    DataFileContents contents = Sample();
    // "Nd[cm^-3]: " + 28 bytes is a 39-byte line; the old 40-byte line buffer lost the
    // longer ones, although the writer produced them.
    contents.Inputs.Donors = {{"Sb", "39", "1.00000000000000000000000000"},
                              {"P", "45", "1.000000000000000000000000000000000000000000001E16"},
                              {std::string(100, 'x'), "45", "2E16"}};
    const std::string bytes = ComposeDataFile(contents);
    ASSERT_NE(bytes.find("\r\nNd[cm^-3]: 1.00000000000000000000000000\r\n"), std::string::npos);
    ASSERT_EQ(std::string("Nd[cm^-3]: 1.00000000000000000000000000").size(), 39u);
    const ParsedDataFile parsed = ParseDataFile(bytes);
    EXPECT_EQ(parsed.Inputs.Donors, contents.Inputs.Donors);
    EXPECT_EQ(parsed.Inputs.Acceptors, contents.Inputs.Acceptors);
}

TEST(ParseDataFile, LastLineWithoutLineEndCounts) {
    std::string bytes = ComposeDataFile(Sample());
    bytes.resize(bytes.find("-----------Data end-----------") + 30);
    EXPECT_EQ(ParseDataFile(bytes).Inputs, Sample().Inputs);
}

struct MalformedCase {
    const char *Name;
    std::string Bytes;
    std::size_t Line;
    const char *Message;
};

void PrintTo(const MalformedCase &c, std::ostream *os) {
    *os << c.Name;
}

// The lines of the sample file without a results table: 24 lines, the end marker is line 20.
std::vector<std::string> SampleLines() {
    DataFileContents contents = Sample();
    contents.TableLines = 0;
    return CrlfLines(ComposeDataFile(contents));
}

// The sample file cut after its first `count` lines.
std::string FirstLines(std::size_t count) {
    const std::vector<std::string> lines = SampleLines();
    return JoinCrlf({lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(count)});
}

// The sample file with line `number` (1-based) replaced.
std::string WithLine(std::size_t number, const std::string &text) {
    std::vector<std::string> lines = SampleLines();
    lines[number - 1] = text;
    return JoinCrlf(lines);
}

class MalformedTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedTest, ReportsTheLineAndWhatWasExpected) {
    const MalformedCase &c = GetParam();
    try {
        ParseDataFile(c.Bytes);
        ADD_FAILURE() << "no ParseError";
    } catch (const ParseError &error) {
        EXPECT_EQ(error.Line(), c.Line);
        EXPECT_EQ(std::string(error.what()),
                  "line " + std::to_string(c.Line) + ": " + std::string(c.Message));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, MalformedTest,
    testing::Values(
        MalformedCase{
            "Empty", "", 1,
            "expected the first line \"-------Calculation Data-------\", found end of file"},
        MalformedCase{"EndsInParameters", FirstLines(5), 6,
                      "expected \"Eg(0)[eV]: \" line, found end of file"},
        MalformedCase{"NoDonorHeader", FirstLines(11), 12,
                      "expected the line \"------------Donor------------\", found end of file"},
        MalformedCase{"NoAcceptorMarker", FirstLines(15), 16,
                      "expected the \"Donor: \" line of the next donor entry or the marker "
                      "\"----------Acceptor----------\", found end of file"},
        MalformedCase{"EndsAfterDonorName", FirstLines(13), 14,
                      "expected \"dEd[meV]: \" line of a donor entry, found end of file"},
        MalformedCase{"EndsAfterDonorEnergy", FirstLines(14), 15,
                      "expected \"Nd[cm^-3]: \" line of a donor entry, found end of file"},
        MalformedCase{"NoEndMarker", FirstLines(19), 20,
                      "expected the \"Acceptor: \" line of the next acceptor entry or the marker "
                      "\"-----------Data end-----------\", found end of file"},
        MalformedCase{"EndsInsideAcceptor", FirstLines(17), 18,
                      "expected \"dEa[meV]: \" line of an acceptor entry, found end of file"},
        MalformedCase{"MarkerDiffersInCase", WithLine(16, "----------acceptor----------"), 16,
                      "expected the \"Donor: \" line of the next donor entry or the marker "
                      "\"----------Acceptor----------\", found \"----------acceptor----------\""},
        MalformedCase{"MarkerWithTrailingBlank", WithLine(20, "-----------Data end----------- "),
                      20,
                      "expected the \"Acceptor: \" line of the next acceptor entry or the marker "
                      "\"-----------Data end-----------\", found "
                      "\"-----------Data end----------- \""},
        // A hand-edited label: its value must not be read by the label's length.
        MalformedCase{"EditedLabel", WithLine(6, "Eg0 [eV]: 1.17"), 6,
                      "expected \"Eg(0)[eV]: \", found \"Eg0 [eV]: 1.17\""},
        MalformedCase{"EmptyLineForALabel", WithLine(3, ""), 3,
                      "expected \"Start Temperature[K]: \", found \"\""},
        MalformedCase{"ShorterThanItsLabel", WithLine(4, "End"), 4,
                      "expected \"End Temperature[K]: \", found \"End\""},
        MalformedCase{"LabelInAnotherCase", WithLine(9, "mc: 6"), 9,
                      "expected \"Mc: \", found \"mc: 6\""},
        MalformedCase{"GreekLabelInUtf8", WithLine(7, "\xCE\xB1*1e-4: 4.73"), 7,
                      "expected \"\u03b1*1e-4: \", found \"\uff8e\uff71*1e-4: 4.73\""},
        MalformedCase{"UndecodableLine", WithLine(8, "\x83: 636"), 8,
                      "expected \"\u03b2: \", found \"\\x83: 636\""},
        MalformedCase{"AcceptorWhereTheMarkerStands", WithLine(16, "Acceptor: B"), 16,
                      "expected the \"Donor: \" line of the next donor entry or the marker "
                      "\"----------Acceptor----------\", found \"Acceptor: B\""},
        MalformedCase{"DonorEnergyLabel", WithLine(14, "dEa[meV]: 39"), 14,
                      "expected \"dEd[meV]: \", found \"dEa[meV]: 39\""},
        MalformedCase{"AcceptorDensityLabel", WithLine(19, "Na[cm-3]: 1E10"), 19,
                      "expected \"Na[cm^-3]: \", found \"Na[cm-3]: 1E10\""},
        // A value that does not decode names its field.
        MalformedCase{"InvalidMaterialBytes", WithLine(2, "Material: Si\x80"), 2,
                      "the Material value is not valid Shift-JIS (CP932) text"},
        MalformedCase{"InvalidParameterBytes", WithLine(10, "Effective mass mde/m0: 1\x80"), 10,
                      "the mde/m0 value is not valid Shift-JIS (CP932) text"},
        MalformedCase{"TruncatedDoubleByte", WithLine(13, "Donor: Sb\x83"), 13,
                      "the donor 1 species value is not valid Shift-JIS (CP932) text"},
        MalformedCase{"InvalidAcceptorDensity", WithLine(19, "Na[cm^-3]: 1E10\xFD"), 19,
                      "the acceptor 1 density value is not valid Shift-JIS (CP932) text"}),
    [](const testing::TestParamInfo<MalformedCase> &param_info) { return param_info.param.Name; });

} // namespace
} // namespace veltrane
