// Whole files in and out, so that a failed save never leaves a truncated file.
#pragma once

#include <string>
#include <string_view>

namespace veltrane {

// Writes bytes to path atomically (temporary file in the same folder, then rename). A symbolic
// link is followed: the file it points to is replaced, and the link stays.
// Throws std::runtime_error naming the path and the system's reason.
void WriteFileAtomically(const std::string &path, std::string_view bytes);

// The same guarantees for a file written piece by piece: the bytes go to a temporary file in
// the target's folder, and only Commit puts it in place. A writer destroyed before Commit (or
// after a failure) removes its temporary file, so the target is never touched. Errors throw
// std::runtime_error as WriteFileAtomically's do.
class AtomicFileWriter {
  public:
    explicit AtomicFileWriter(const std::string &path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    void Write(std::string_view bytes);
    void Commit();

  private:
    void Discard();
    [[noreturn]] void Fail(int error);

    std::string path_;
    std::string target_;
    std::string folder_;
    std::string temp_;
    int fd_ = -1;
};

// Reads a whole file; throws std::runtime_error naming the path and the reason.
std::string ReadWholeFile(const std::string &path);

} // namespace veltrane
