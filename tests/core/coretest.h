// Small fixtures several core test files share: a temporary folder removed with its contents,
// and a publisher that keeps what a run publishes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "physics/calculation.h"

namespace veltrane::coretest {

// A fresh folder under the system's temporary one, named from `prefix`; gone with its contents
// when the object goes.
class TempFolder {
  public:
    explicit TempFolder(const std::string &prefix = "veltrane-test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) != nullptr) {
            Path = pattern;
        }
    }
    ~TempFolder() {
        std::error_code error;
        std::filesystem::remove_all(Path, error);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;
    void Write(const std::string &name, const std::string &text) const {
        std::ofstream(Path / name) << text;
    }
    std::filesystem::path Path;
};

// The classification texts and every row a run publishes.
class Collector : public SweepPublisher {
  public:
    void Classification(SampleType type) override { Texts = ClassificationTexts(type); }
    void Progress(double, double, double) override {}
    void Row(const ResultRecord &record) override { Records.push_back(record); }
    void Completion() override {}

    veltrane::Classification Texts{"", "", ""};
    std::vector<ResultRecord> Records;
};

} // namespace veltrane::coretest
