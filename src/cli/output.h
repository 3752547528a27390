// Where a command's bytes go: a file that replaces FILE as a whole once complete, or standard
// output, which gets everything at the end, so that an interrupted run prints nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fileio.h"

namespace cli {

class Sink {
  public:
    explicit Sink(std::optional<std::string> path) : path_(std::move(path)) {}

    void Write(std::string_view bytes);
    void Finish();

  private:
    std::optional<std::string> path_;
    std::optional<veltrane::AtomicFileWriter> file_;
    std::string held_;
};

// The whole output at once, through a Sink.
void WriteOutput(const std::optional<std::string> &path, std::string_view bytes);

} // namespace cli
