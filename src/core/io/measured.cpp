#include "io/measured.h"

#include <cmath>
#include <optional>

#include "io/fileio.h"
#include "io/numtext.h"

namespace veltrane {

namespace {

constexpr const char *kColumnNames[] = {"temperature", "density", "uncertainty"};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool HoldsLetters(std::string_view text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes of multi-byte UTF-8 characters count too: "\u03c3 [cm^-3]" is a header.
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 0x80) {
            return true;
        }
    }
    return false;
}

// A header: words between the separators, none of which reads as a number, and one at least
// holding letters. A line of numbers with one typo ("30, 9.156244e+1O") is a point that does
// not read, never a header.
bool IsHeader(std::string_view line) {
    bool letters = false;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (IsBlank(line[i]) || line[i] == ',')) {
            ++i;
        }
        const std::size_t begin = i;
        while (i < line.size() && !IsBlank(line[i]) && line[i] != ',') {
            ++i;
        }
        const std::string_view word = line.substr(begin, i - begin);
        if (word.empty()) {
            continue;
        }
        try {
            ParseNumber(word);
            return false;
        } catch (const ConversionError &) {
            letters = letters || HoldsLetters(word);
        }
    }
    return letters;
}

// Splits a line into fields. A separator is a run of blanks holding at most one comma, so
// "40, 5e11" and "40,5e11" and "40\t5e11" read alike, while "40,,5e11" has an empty field.
// nullopt when a field is empty.
std::optional<std::vector<std::string_view>> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) {
        ++i;
    }
    while (i < line.size()) {
        const std::size_t begin = i;
        while (i < line.size() && !IsBlank(line[i]) && line[i] != ',') {
            ++i;
        }
        if (i == begin) {
            return std::nullopt; // a comma where a field should start
        }
        fields.push_back(line.substr(begin, i - begin));
        int commas = 0;
        while (i < line.size() && (IsBlank(line[i]) || line[i] == ',')) {
            commas += line[i] == ',';
            ++i;
        }
        if (commas > 1 || (commas == 1 && i == line.size())) {
            return std::nullopt;
        }
    }
    return fields;
}

struct LineReading {
    std::optional<MeasuredPoint> Point;
    std::string Problem; // when there is no point
    std::size_t Fields = 0;
};

LineReading ReadLine(std::string_view line) {
    LineReading reading;
    const auto fields = SplitFields(line);
    if (!fields) {
        reading.Problem = "a field is empty (two separators in a row)";
        return reading;
    }
    reading.Fields = fields->size();
    if (fields->size() < 2 || fields->size() > 3) {
        reading.Problem = "expected 2 or 3 fields (T, density and optionally sigma), found " +
                          std::to_string(fields->size());
        return reading;
    }
    double values[3] = {0, 0, 0};
    for (std::size_t k = 0; k < fields->size(); ++k) {
        try {
            values[k] = ParseNumber((*fields)[k]);
        } catch (const ConversionError &) {
            reading.Problem = std::string("the ") + kColumnNames[k] + " '" +
                              std::string((*fields)[k]) + "' is not a number";
            return reading;
        }
        if (!(values[k] > 0) || !std::isfinite(values[k])) {
            reading.Problem = std::string("the ") + kColumnNames[k] + " is not a positive number";
            return reading;
        }
    }
    reading.Point = MeasuredPoint{values[0], values[1], values[2]};
    return reading;
}

} // namespace

MeasuredData ParseMeasuredData(std::string_view text, std::string_view name) {
    const std::string prefix(name);
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3); // a byte-order mark some editors write
    }
    MeasuredData data;
    bool firstContent = true;
    std::size_t fieldsSeen = 0;
    std::size_t fieldsLine = 0;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        std::size_t start = 0;
        while (start < line.size() && IsBlank(line[start])) {
            ++start;
        }
        line.remove_prefix(start);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const LineReading reading = ReadLine(line);
        const bool first = firstContent;
        firstContent = false;
        if (!reading.Point) {
            if (first && IsHeader(line)) {
                continue; // the header
            }
            throw MeasuredDataError(prefix + " line " + std::to_string(lineNumber) + ": " +
                                    reading.Problem);
        }
        if (fieldsSeen == 0) {
            fieldsSeen = reading.Fields;
            fieldsLine = lineNumber;
            data.HasSigma = fieldsSeen == 3;
        } else if (reading.Fields != fieldsSeen) {
            throw MeasuredDataError(
                prefix + " line " + std::to_string(lineNumber) + ": " +
                (data.HasSigma ? "no uncertainty, but line " + std::to_string(fieldsLine) +
                                     " has one (give it on every line or on none)"
                               : "an uncertainty, but line " + std::to_string(fieldsLine) +
                                     " has none (give it on every line or on none)"));
        }
        data.Points.push_back(*reading.Point);
    }
    if (data.Points.empty()) {
        throw MeasuredDataError(prefix + ": no measured points");
    }
    return data;
}

MeasuredData ReadMeasuredData(const std::string &path) {
    std::string bytes;
    try {
        bytes = ReadWholeFile(path);
    } catch (const std::runtime_error &error) {
        throw MeasuredDataError(error.what());
    }
    return ParseMeasuredData(bytes, path);
}

} // namespace veltrane
