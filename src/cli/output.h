// Where a command's bytes go: a file that replaces FILE as a whole once complete, an existing
// FIFO, device or socket written in place as the bytes come, or standard output, which gets
// everything at the end, so that an interrupted run prints nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "io/fileio.h"
#include "physics/calculation.h"
#include <vector>

namespace cli {

class Sink {
  public:
    explicit Sink(std::optional<std::string> path) : path_(std::move(path)) {}
    ~Sink();
    Sink(const Sink &) = delete;
    Sink &operator=(const Sink &) = delete;

    void Write(std::string_view bytes);
    void Finish();

  private:
    void Open();

    std::optional<std::string> path_;
    bool opened_ = false;
    std::optional<veltrane::AtomicFileWriter> file_; // a regular file (or a new one)
    int stream_ = -1; // a target that is no regular file: what was written stays written
    std::string held_;
};

// The whole output at once, through a Sink.
void WriteOutput(const std::optional<std::string> &path, std::string_view bytes);

// Warnings on standard error, a line each ("veltrane-cli: warning: MESSAGE"); they never change
// the exit status.
void PrintWarnings(const std::vector<veltrane::Warning> &warnings);

} // namespace cli
