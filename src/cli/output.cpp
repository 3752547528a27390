#include "output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace cli {

namespace {

std::runtime_error StdoutError() {
    return std::runtime_error(std::string("Cannot write to standard output: ") +
                              std::strerror(errno));
}

} // namespace

void Sink::Write(std::string_view bytes) {
    if (!path_) {
        held_.append(bytes);
        return;
    }
    if (!file_)
        file_.emplace(*path_); // created with the first bytes, once the head is composed
    file_->Write(bytes);
}

void Sink::Finish() {
    if (!path_) {
        if (std::fwrite(held_.data(), 1, held_.size(), stdout) != held_.size() ||
            std::fflush(stdout) != 0)
            throw StdoutError();
        return;
    }
    if (!file_)
        file_.emplace(*path_);
    file_->Commit();
}

void WriteOutput(const std::optional<std::string> &path, std::string_view bytes) {
    Sink sink(path);
    sink.Write(bytes);
    sink.Finish();
}

} // namespace cli
