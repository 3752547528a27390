// The calculation data file: composing and parsing its bytes (CP932, CR LF).
#pragma once

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "inputerror.h"
#include "io/datasection.h"
#include "physics/calculation.h"

namespace veltrane {

struct MaterialLibrary;

// A text cannot be written: CP932 has no code for it, or it holds a line break. Nothing is
// written; the message names the field.
class EncodingError : public InputError {
  public:
    using InputError::InputError;
};

// The file is malformed; message names the line number and what was expected.
class ParseError : public InputError {
  public:
    ParseError(std::size_t line, std::string_view expected);
    std::size_t Line() const { return line_; }

  private:
    std::size_t line_;
};

// What the writer takes: the texts as the window holds them (UTF-8). Inputs.Statistics is the
// statistics the results were computed with: Fermi-Dirac adds a line after the table. Where the
// sample reads more than the nine parameters say (SectionFor: a library material's definition,
// heavy-doping options in Inputs.Model, transport choices other than the defaults), the section
// of models and options follows, so that the file stands alone.
struct DataFileContents {
    std::string Material;
    RunInputs Inputs;
    std::string Majority, Minority, Type;
    // Result rows of the last run; the table has max(TableLines, Results.size()) lines, rows
    // past the results written as 13 blanks.
    std::span<const ResultRecord> Results;
    std::size_t TableLines = kInitialResultRows - 1;
    // The sample's material definition (the library's or an opened file's; nullptr for a typed
    // material) and the transport choices.
    const veltrane::Material *Definition = nullptr;
    transport::TransportOptions Transport;
};

// Exact bytes of the file. Throws EncodingError when a text cannot be held by CP932 or holds
// a line break (CR or LF).
std::string ComposeDataFile(const DataFileContents &contents);

// The same bytes in pieces, for a writer that streams a long table as it is computed:
// the head (every line up to the table header; Results is not read; throws as above), each
// result row, then the blank rows that fill a table of `rows` results up to `tableLines`.
std::string ComposeDataFileHead(const DataFileContents &contents);
void AppendDataFileRow(std::string &out, const ResultRecord &record);
void AppendDataFileBlankRows(std::string &out, std::size_t rows, std::size_t tableLines);
// What follows the table: the line that names Fermi-Dirac statistics (nothing for Boltzmann),
// then the section of models and options where the sample needs one (throws as above).
void AppendDataFileEnd(std::string &out, const DataFileContents &contents);

// What the reader yields (UTF-8 texts). Inputs.Statistics is Fermi-Dirac when the statistics
// line follows the table header, Boltzmann otherwise; the section's heavy-doping options are in
// Inputs.Model (whose band models are left to SampleMaterial and SampleModel).
struct ParsedDataFile {
    std::string Material;
    RunInputs Inputs;
    // Whether the file has a section of models and options, and what it holds (the defaults
    // without one).
    bool HasSection = false;
    std::optional<veltrane::Material> Definition;
    transport::TransportOptions Transport;
};

// Reads the input sections (LF or CR LF). Each value's line must start with the label the
// writer writes (or be that label without its trailing blank: an empty value). Throws
// ParseError, naming the line, on a label that differs (`expected "Eg(0)[eV]: ", found
// "Eg0 [eV]: 1.17"`), a missing marker, a file that ends inside an entry, or a value that is
// not CP932 (naming its field).
// After the table, a section of models and options between its marker lines is read as
// ParseDataSection reads it: a broken one is refused with its line, and so is a file that ends
// inside it.
ParsedDataFile ParseDataFile(std::string_view bytes);

// The material a sample of `file` reads: the definition its section holds when that names the
// file's material, else the library's material of that name; nullptr for a typed material.
const veltrane::Material *SampleMaterial(const ParsedDataFile &file,
                                         const MaterialLibrary &library);

} // namespace veltrane
