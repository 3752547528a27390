// Where a run's results leave the ground its model stands on: Boltzmann statistics with the
// Fermi level within 3 kT of a band edge or past it, and a band gap that the Varshni form has
// driven below zero. The rows stay as computed; the run says where they are not to be trusted.
#pragma once

#include <string>
#include <vector>

#include "physics/calculation.h"

namespace veltrane {

// Which band edge the Fermi level of a record comes within 3 kT of (or passes), if any.
enum class BandEdgeReach { None, Conduction, Valence };
BandEdgeReach FermiLevelReach(const ResultRecord &record);

// Watches the rows of a run in sweep order and names the temperature ranges where they are
// not valid: a BoltzmannValidity warning per band edge reached, a NegativeBandGap warning, in
// messages a user reads as they stand. A state at one temperature is a run of one row.
class ValidityWatch {
  public:
    explicit ValidityWatch(CarrierStatistics statistics) : Statistics(statistics) {}

    void Observe(const ResultRecord &record);
    std::vector<Warning> Warnings() const;

  private:
    struct Range {
        double First;
        double Last;
    };
    struct Ranges {
        std::vector<Range> Spans;
        bool Open = false; // the last row observed belongs to the last span
        void Note(bool holds, double temperature);
        std::string Describe() const;
    };

    CarrierStatistics Statistics;
    Ranges Conduction;
    Ranges Valence;
    Ranges NegativeGap;
};

} // namespace veltrane
