#include "transport/transport.h"

#include <algorithm>
#include <cmath>

#include "io/numtext.h"
#include "materials/materiallibrary.h"
#include "physics/bandmodel.h"

namespace veltrane::transport {

namespace {

using C = PhysicalConstants;

// The material each published model was fitted for.
const char *MaterialOf(MobilityModel model) {
    switch (model) {
    case MobilityModel::Masetti:
    case MobilityModel::Arora:
    case MobilityModel::Klaassen:
        return "Si";
    case MobilityModel::Sotoodeh:
        return "GaAs";
    case MobilityModel::CaugheyThomas:
        break;
    }
    return nullptr;
}

std::string MaterialText(std::string_view material) {
    if (material == "Si" || material == "Ge" || material == "GaAs" ||
        Materials().Find(material) != nullptr) {
        return std::string(material);
    }
    return "the typed material '" + std::string(material) + "'";
}

MobilityModel DefaultModel(std::string_view material) {
    if (material == "Si") {
        return MobilityModel::Masetti;
    }
    if (material == "GaAs") {
        return MobilityModel::Sotoodeh;
    }
    return MobilityModel::CaugheyThomas;
}

bool Finite(double value) {
    return std::isfinite(value);
}

void CheckNumbers(const CaugheyThomasParameters &set, const char *carrier) {
    const std::string where = std::string("Mobility parameters of the ") + carrier + ": ";
    if (!Finite(set.MuMax) || !Finite(set.MuMin) || !Finite(set.NRef) || !Finite(set.Alpha) ||
        !Finite(set.Gamma)) {
        throw TransportError(where + "every number must be finite");
    }
    if (!(set.MuMax > 0)) {
        throw TransportError(where + "MUMAX must be positive");
    }
    if (!(set.MuMin >= 0) || set.MuMin > set.MuMax) {
        throw TransportError(where + "MUMIN must lie from 0 to MUMAX");
    }
    if (!(set.NRef > 0)) {
        throw TransportError(where + "NREF must be positive");
    }
    if (!(set.Alpha > 0)) {
        throw TransportError(where + "ALPHA must be positive");
    }
}

CaugheyThomasParameters ParseFive(std::string_view text, std::string_view whole) {
    double values[5] = {};
    std::size_t begin = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        const std::size_t comma = text.find(',', begin);
        const bool last = i == 4;
        if (last != (comma == std::string_view::npos)) {
            throw TransportError("Mobility parameters: '" + std::string(whole) +
                                 "' is not MUMAX,MUMIN,NREF,ALPHA,GAMMA:MUMAX,MUMIN,NREF,ALPHA,"
                                 "GAMMA (electrons:holes)");
        }
        const std::size_t end = last ? text.size() : comma;
        try {
            values[i] = ParseNumber(text.substr(begin, end - begin));
        } catch (const ConversionError &) {
            throw TransportError("Mobility parameters: '" +
                                 std::string(text.substr(begin, end - begin)) +
                                 "' is not a number");
        }
        begin = end + 1;
    }
    return {values[0], values[1], values[2], values[3], values[4]};
}

} // namespace

const char *ScatteringDensityName(ScatteringDensity density) {
    return density == ScatteringDensity::Total ? "total" : "ionised";
}

std::optional<ScatteringDensity> ParseScatteringDensityName(std::string_view name) {
    if (name == "ionised") {
        return ScatteringDensity::Ionised;
    }
    if (name == "total") {
        return ScatteringDensity::Total;
    }
    return std::nullopt;
}

void CheckHallFactors(const HallFactors &factors) {
    if (!(factors.Electron > 0) || !(factors.Hole > 0) || !Finite(factors.Electron) ||
        !Finite(factors.Hole)) {
        throw TransportError("The Hall factors must be positive numbers");
    }
}

void CheckCaugheyThomasPair(const CaugheyThomasPair &pair) {
    CheckNumbers(pair.Electron, "electrons");
    CheckNumbers(pair.Hole, "holes");
}

CaugheyThomasPair ParseCaugheyThomasPair(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos) {
        throw TransportError("Mobility parameters: '" + std::string(text) +
                             "' is not MUMAX,MUMIN,NREF,ALPHA,GAMMA:MUMAX,MUMIN,NREF,ALPHA,GAMMA "
                             "(electrons:holes)");
    }
    return {ParseFive(text.substr(0, colon), text), ParseFive(text.substr(colon + 1), text)};
}

TransportSetup::TransportSetup(std::string_view name, const RunInputs &inputs,
                               const TransportOptions &options, const Material *definition)
    : Density(options.Scattering), Hall(options.Factors) {
    CheckHallFactors(Hall);
    ArsenicDonor.reserve(inputs.Donors.size());
    for (const DopantEntry &donor : inputs.Donors) {
        ArsenicDonor.push_back(donor.Species == "As");
    }
    // A material of the library stands for the semiconductor its file names, with the mobility
    // model and numbers the file gives; the seed presets and a typed material are what they are.
    std::string_view material = name;
    std::optional<MobilityModel> ownModel;
    std::optional<CaugheyThomasPair> ownNumbers;
    std::optional<std::pair<SotoodehParameters, SotoodehParameters>> ownSotoodeh;
    if (name != "Si" && name != "Ge" && name != "GaAs") {
        if (const Material *library = definition != nullptr ? definition : Materials().Find(name)) {
            if (!library->Semiconductor.empty()) {
                material = library->Semiconductor;
            }
            ownModel = ParseMobilityModelName(library->Mobility);
            const std::vector<double> &e = library->ElectronMobility;
            const std::vector<double> &h = library->HoleMobility;
            if (ownModel == MobilityModel::Sotoodeh && e.size() == 6 && h.size() == 6) {
                ownSotoodeh = {SotoodehParameters{e[0], e[1], e[2], e[3], e[4], e[5]},
                               SotoodehParameters{h[0], h[1], h[2], h[3], h[4], h[5]}};
            } else if (e.size() == 5 && h.size() == 5) {
                ownNumbers = CaugheyThomasPair{{e[0], e[1], e[2], e[3], e[4]},
                                               {h[0], h[1], h[2], h[3], h[4]}};
            }
        }
    }
    Chosen = options.Model.value_or(options.Parameters ? MobilityModel::CaugheyThomas
                                                       : ownModel.value_or(DefaultModel(material)));
    if (!options.Parameters && ownNumbers && Chosen == MobilityModel::CaugheyThomas &&
        material != "Ge") {
        Numbers = *ownNumbers;
        OwnNumbersOf = name;
        return;
    }
    // Sotoodeh's form with the compound's own row of the paper's table.
    if (ownSotoodeh && Chosen == MobilityModel::Sotoodeh) {
        SotoodehElectrons = ownSotoodeh->first;
        SotoodehHoles = ownSotoodeh->second;
        OwnNumbersOf = name;
        return;
    }
    if (const char *home = MaterialOf(Chosen); home != nullptr && material != home) {
        throw TransportError(std::string("The ") + MobilityModelTitle(Chosen) +
                             " mobility model is made for " + home + ", not for " +
                             MaterialText(material));
    }
    if (options.Parameters) {
        if (Chosen != MobilityModel::CaugheyThomas) {
            throw TransportError(std::string("Mobility parameters go with the caughey-thomas "
                                             "model, not with ") +
                                 MobilityModelName(Chosen));
        }
        CheckCaugheyThomasPair(*options.Parameters);
        Numbers = *options.Parameters;
        TypedNumbers = true;
    } else if (Chosen == MobilityModel::CaugheyThomas) {
        if (material != "Ge") {
            throw TransportError(
                "No mobility for " + MaterialText(material) +
                " without its Caughey-Thomas parameters: give the mobility parameters "
                "MUMAX,MUMIN,NREF,ALPHA,GAMMA:MUMAX,MUMIN,NREF,ALPHA,GAMMA (electrons:holes; "
                "cm^2/Vs, cm^2/Vs, cm^-3, and two exponents)");
        }
        Numbers = {kGermaniumElectrons, kGermaniumHoles};
    }
}

bool TransportSetup::ArsenicAt(const CalculationState &run) const {
    bool arsenic = false;
    double largest = -1;
    for (std::size_t i = 0; i < run.DonorDensity.size() && i < ArsenicDonor.size(); ++i) {
        if (run.DonorDensity[i] > largest) {
            largest = run.DonorDensity[i];
            arsenic = ArsenicDonor[i];
        }
    }
    return arsenic;
}

std::string TransportSetup::Description(const CalculationState &run) const {
    std::string text = MobilityModelTitle(Chosen);
    switch (Chosen) {
    case MobilityModel::Masetti:
        return text + (ArsenicAt(run) ? " (electrons: As set" : " (electrons: P set") +
               ", holes: B set)";
    case MobilityModel::Klaassen:
        return text + " (r5 = -0.8552)";
    case MobilityModel::Sotoodeh:
        return text + " (" + (OwnNumbersOf.empty() ? std::string("GaAs") : OwnNumbersOf) + ")";
    case MobilityModel::CaugheyThomas:
        if (!OwnNumbersOf.empty()) {
            return text + " (" + OwnNumbersOf + ": the material file's numbers)";
        }
        return text + (TypedNumbers ? " (typed parameters)" : " (Ge: Hilsum 1974)");
    case MobilityModel::Arora:
        break;
    }
    return text;
}

std::optional<std::pair<double, double>> TransportSetup::FittedTemperatures() const {
    switch (Chosen) {
    case MobilityModel::Masetti: // fitted at 300 K; the lattice factor as device simulators use it
    case MobilityModel::Arora:   // the paper's 250-500 K
        return std::pair{250.0, 500.0};
    case MobilityModel::Klaassen: // Part II's comparisons with measurements
        return std::pair{100.0, 450.0};
    case MobilityModel::Sotoodeh:
        return std::pair{100.0, 500.0};
    case MobilityModel::CaugheyThomas:
        break;
    }
    if (TypedNumbers || !OwnNumbersOf.empty()) {
        return std::nullopt; // a file's own numbers come with no range the program knows
    }
    return std::pair{100.0, 300.0}; // Ge's exponents from 77-300 K and 100-300 K, Hilsum at 300 K
}

std::optional<Warning> TransportSetup::RangeNote(double lowest, double highest) const {
    const auto range = FittedTemperatures();
    if (!range || (lowest >= range->first && highest <= range->second)) {
        return std::nullopt;
    }
    std::string where;
    if (lowest < range->first) {
        where = "below " + FormatGeneral(range->first) + " K";
    }
    if (highest > range->second) {
        where += (where.empty() ? "above " : " and above ") + FormatGeneral(range->second) + " K";
    }
    return Warning{WarningKind::MobilityExtrapolated,
                   std::string("The ") + MobilityModelTitle(Chosen) +
                       " mobility model is fitted from " + FormatGeneral(range->first) + " K to " +
                       FormatGeneral(range->second) + " K: the transport " + where +
                       " extrapolates it"};
}

ScatteringDensities TransportSetup::ScatteringAt(const CalculationState &run,
                                                 const ResultRecord &record) const {
    if (Density == ScatteringDensity::Total) {
        return {run.DonorTotal * 0.000001, run.AcceptorTotal * 0.000001};
    }
    const double t = record.Temperature;
    const double fermiLevel = record.FermiLevel * C::ElementaryCharge;
    const double bandGap = record.BandGap * C::ElementaryCharge;
    if (DecideType(run) == SampleType::Intrinsic) {
        // Equal totals: under Boltzmann statistics the run takes the closed form, whose level
        // need not balance the dopants, so both sides are summed.
        long double donors = 0;
        long double acceptors = 0;
        for (std::size_t i = 0; i < run.DonorDensity.size(); ++i) {
            donors +=
                detail::IonisedDonorFraction(run, i, t, bandGap, fermiLevel) * run.DonorDensity[i];
        }
        for (std::size_t j = 0; j < run.AcceptorDensity.size(); ++j) {
            acceptors +=
                detail::IonisedAcceptorFraction(run, j, t, fermiLevel) * run.AcceptorDensity[j];
        }
        return {static_cast<double>(donors) * 0.000001, static_cast<double>(acceptors) * 0.000001};
    }
    // At a searched level the charges balance, n + N_A- = p + N_D+: the side of the fewer
    // ionised impurities is summed from the occupancies the balance itself summed, the other
    // follows by adding the free carriers' difference, with no cancellation and half the
    // extended-precision exponentials.
    const double excess = record.ElectronDensity - record.HoleDensity; // n - p, cm^-3
    double summed = 0;                                                 // m^-3
    if (excess >= 0) {
        for (std::size_t j = 0; j < run.AcceptorDensity.size(); ++j) {
            summed = static_cast<double>(summed +
                                         detail::IonisedAcceptorFraction(run, j, t, fermiLevel) *
                                             run.AcceptorDensity[j]);
        }
        const double acceptors = summed * 0.000001;
        return {acceptors + excess, acceptors};
    }
    for (std::size_t i = 0; i < run.DonorDensity.size(); ++i) {
        summed = static_cast<double>(summed +
                                     detail::IonisedDonorFraction(run, i, t, bandGap, fermiLevel) *
                                         run.DonorDensity[i]);
    }
    const double donors = summed * 0.000001;
    return {donors, donors - excess};
}

MobilityPair TransportSetup::MobilitiesAt(const CalculationState &run,
                                          const ScatteringDensities &scattering,
                                          const ResultRecord &record,
                                          const MobilityAdjustment &adjustment) const {
    const double t = record.Temperature;
    const double total = scattering.Donors + scattering.Acceptors;
    const double gn = adjustment.ElectronLatticeGamma;
    const double gp = adjustment.HoleLatticeGamma;
    MobilityPair mobility;
    switch (Chosen) {
    case MobilityModel::Masetti:
        // Electrons in arsenic-doped silicon where the donor entry of largest density is As.
        mobility = MasettiSilicon(ArsenicAt(run), t, total, gn, gp);
        break;
    case MobilityModel::Arora:
        mobility = {AroraMobility(kAroraElectrons, t, total, gn),
                    AroraMobility(kAroraHoles, t, total, gp)};
        break;
    case MobilityModel::Klaassen:
        mobility = KlaassenMobility({t, scattering.Donors, scattering.Acceptors,
                                     record.ElectronDensity, record.HoleDensity, gn, gp});
        break;
    case MobilityModel::Sotoodeh:
        mobility = {SotoodehMobility(SotoodehElectrons, t, total, gn),
                    SotoodehMobility(SotoodehHoles, t, total, gp)};
        break;
    case MobilityModel::CaugheyThomas:
        mobility = {CaugheyThomasMobility(Numbers.Electron, t, total, gn),
                    CaugheyThomasMobility(Numbers.Hole, t, total, gp)};
        break;
    }
    // (A factor of 1 changes no bit.)
    return {mobility.Electron * adjustment.ElectronFactor, mobility.Hole * adjustment.HoleFactor};
}

TransportQuantities TransportAt(const TransportSetup &setup, const CalculationState &run,
                                const ResultRecord &record) {
    return TransportAt(setup, run, record, {}, setup.Factors());
}

TransportQuantities TransportAt(const TransportSetup &setup, const CalculationState &run,
                                const ResultRecord &record, const MobilityAdjustment &adjustment,
                                HallFactors factors) {
    TransportQuantities q;
    q.Scattering = setup.ScatteringAt(run, record);
    const MobilityPair mobility = setup.MobilitiesAt(run, q.Scattering, record, adjustment);
    q.ElectronMobility = mobility.Electron;
    q.HoleMobility = mobility.Hole;
    q.Conduction = Conduction(record.ElectronDensity, record.HoleDensity, mobility.Electron,
                              mobility.Hole, factors);
    return q;
}

TransportQuantities TransportAt(const TransportSetup &setup, const CalculationState &run,
                                const SampleState &state) {
    // The state carries its record's numbers as they were published.
    const ResultRecord record{state.Temperature, state.ElectronDensity, state.HoleDensity,
                              state.FermiLevel, state.BandGap};
    return TransportAt(setup, run, record);
}

std::vector<TransportQuantities> TransportRows(const TransportSetup &setup,
                                               const CalculationState &run,
                                               std::span<const ResultRecord> records) {
    std::vector<TransportQuantities> rows;
    rows.reserve(records.size());
    for (const ResultRecord &record : records) {
        rows.push_back(TransportAt(setup, run, record));
    }
    return rows;
}

std::vector<double> HallSignChanges(std::span<const ResultRecord> records,
                                    std::span<const TransportQuantities> rows) {
    const std::size_t count = std::min(records.size(), rows.size());
    std::vector<double> temperatures(count);
    std::vector<double> coefficients(count);
    for (std::size_t i = 0; i < count; ++i) {
        temperatures[i] = records[i].Temperature;
        coefficients[i] = rows[i].Conduction.HallCoefficient;
    }
    return HallSignChanges(std::span<const double>(temperatures),
                           std::span<const double>(coefficients));
}

} // namespace veltrane::transport
