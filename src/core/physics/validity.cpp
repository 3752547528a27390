#include "physics/validity.h"

#include <cstddef>

#include "io/numtext.h"

namespace veltrane {

namespace {

// A message names this many ranges at most; a run whose level wanders in and out more often
// than that is told so without the whole list.
constexpr std::size_t kNamedRanges = 4;

} // namespace

bool IsPlausibility(WarningKind kind) {
    switch (kind) {
    case WarningKind::BoltzmannValidity:
    case WarningKind::NegativeBandGap:
    case WarningKind::MobilityExtrapolated:
    case WarningKind::FitChiSquareFarFromOne:
        return false;
    case WarningKind::DopantEnergyTooLow:
    case WarningKind::DopantEnergyAboveGap:
    case WarningKind::GapTooLarge:
    case WarningKind::AlphaTooSmall:
        return true;
    }
    return false;
}

BandEdgeReach FermiLevelReach(const ResultRecord &record) {
    using C = PhysicalConstants;
    const double margin = 3 * C::BoltzmannConstant * record.Temperature / C::ElementaryCharge;
    if (record.FermiLevel > record.BandGap - margin) {
        return BandEdgeReach::Conduction;
    }
    if (record.FermiLevel < margin) {
        return BandEdgeReach::Valence;
    }
    return BandEdgeReach::None;
}

void ValidityWatch::Ranges::Note(bool holds, double temperature) {
    if (holds) {
        if (Open) {
            Spans.back().Last = temperature;
        } else {
            Spans.push_back({temperature, temperature});
        }
    }
    Open = holds;
}

std::string ValidityWatch::Ranges::Describe() const {
    std::string text;
    const std::size_t named = Spans.size() < kNamedRanges ? Spans.size() : kNamedRanges;
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0) {
            text += i + 1 == named && named == Spans.size() ? " and " : ", ";
        }
        const Range &range = Spans[i];
        if (range.First == range.Last) {
            text += "at " + FormatGeneral(range.First) + " K";
        } else {
            text +=
                "from " + FormatGeneral(range.First) + " K to " + FormatGeneral(range.Last) + " K";
        }
    }
    if (named < Spans.size()) {
        text += " and in " + std::to_string(Spans.size() - named) + " more ranges";
    }
    return text;
}

void ValidityWatch::Observe(const ResultRecord &record) {
    NegativeGap.Note(record.BandGap < 0, record.Temperature);
    if (Statistics != CarrierStatistics::Boltzmann) {
        return;
    }
    const BandEdgeReach reach = FermiLevelReach(record);
    Conduction.Note(reach == BandEdgeReach::Conduction, record.Temperature);
    Valence.Note(reach == BandEdgeReach::Valence, record.Temperature);
}

std::vector<Warning> ValidityWatch::Warnings() const {
    std::vector<Warning> warnings;
    const char *advice = "; use Fermi-Dirac statistics";
    if (!Conduction.Spans.empty()) {
        warnings.push_back({WarningKind::BoltzmannValidity,
                            "Boltzmann statistics is not valid " + Conduction.Describe() +
                                ": the Fermi level reaches the conduction band" + advice});
    }
    if (!Valence.Spans.empty()) {
        warnings.push_back({WarningKind::BoltzmannValidity,
                            "Boltzmann statistics is not valid " + Valence.Describe() +
                                ": the Fermi level reaches the valence band" + advice});
    }
    if (!NegativeGap.Spans.empty()) {
        warnings.push_back(
            {WarningKind::NegativeBandGap, "The band gap is negative " + NegativeGap.Describe() +
                                               ": the Varshni form is used far outside its range"});
    }
    return warnings;
}

} // namespace veltrane
