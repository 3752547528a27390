#include "physics/samplestate.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "io/numtext.h"
#include "physics/bandmodel.h"
#include "physics/validity.h"

namespace veltrane {

namespace {

using C = PhysicalConstants;

constexpr double kTwoOverRootPi = 1.1283791670955126; // 2 / sqrt(pi)

// The typed numbers of the entries, read once for any number of states.
struct TypedNumbers {
    std::vector<double> DonorEnergy, DonorDensity, AcceptorEnergy, AcceptorDensity;
};

TypedNumbers ReadTypedNumbers(const CalculationState &run, const RunInputs &inputs) {
    TypedNumbers numbers;
    const std::size_t donors = std::min(inputs.Donors.size(), run.DonorEntryCount());
    for (std::size_t i = 0; i < donors; ++i) {
        numbers.DonorEnergy.push_back(ParseNumber(inputs.Donors[i].Energy));
        numbers.DonorDensity.push_back(ParseNumber(inputs.Donors[i].Density));
    }
    const std::size_t acceptors = std::min(inputs.Acceptors.size(), run.AcceptorEntryCount());
    for (std::size_t j = 0; j < acceptors; ++j) {
        numbers.AcceptorEnergy.push_back(ParseNumber(inputs.Acceptors[j].Energy));
        numbers.AcceptorDensity.push_back(ParseNumber(inputs.Acceptors[j].Density));
    }
    return numbers;
}

// Overwrites every field of `dopant`, whose name keeps its room from an earlier state.
void SetDopant(DopantState &dopant, const DopantEntry &entry, double energy, double typedDensity,
               double level, long double fraction, double density) {
    dopant.Name = entry.Species;
    dopant.Energy = energy;
    dopant.Density = typedDensity;
    dopant.Level = level / C::ElementaryCharge;
    dopant.IonisedFraction = static_cast<double>(fraction);
    // From the density the run sums (m^-3), so that the entries add up as the charges do.
    dopant.IonisedDensity = static_cast<double>(fraction * density) * 0.000001;
}

// The Fermi-Dirac occupancy 1 / (1 + e^x), without overflow for large x.
double FermiFunction(double x) {
    if (x > 0) {
        const double e = std::exp(-x);
        return e / (1 + e);
    }
    return 1 / (1 + std::exp(x));
}

// One band's free carriers per eV at e = |E - edge| / kT (e >= 0): the published density
// spread over the Boltzmann shape, or the band's Nc (Nv) over the Fermi-Dirac occupancy with
// eta the reduced distance of Ef into the band.
double BandDistribution(const SampleState &state, double e, double density, double dos,
                        double eta) {
    if (!(e > 0)) {
        return 0;
    }
    const double shape = kTwoOverRootPi * std::sqrt(e) / state.ThermalEnergy;
    if (state.Statistics == CarrierStatistics::Boltzmann) {
        return density * shape * std::exp(-e);
    }
    return dos * shape * FermiFunction(e - eta);
}

} // namespace

SampleState StateAt(const RunInputs &inputs, double temperature, CarrierStatistics statistics) {
    CalculationState run;
    ReadRunInputs(run, inputs);
    return StateAt(run, DecideType(run), inputs, temperature, statistics);
}

SampleState StateAt(const CalculationState &run, SampleType type, const RunInputs &inputs,
                    double temperature, CarrierStatistics statistics) {
    if (!(temperature > 0) || !std::isfinite(temperature)) {
        throw std::invalid_argument("The temperature must be a positive number of kelvins");
    }
    // A temperature the model overflows at is refused as a run refuses it.
    return StateFromRecord(run, type, inputs,
                           detail::Published(ComputeRecord(run, type, statistics, temperature)),
                           statistics);
}

namespace {

// Overwrites every field of `state`: one state a thread fills again and again keeps the room of
// its lists instead of allocating them for every temperature.
void FillState(SampleState &state, const CalculationState &run, SampleType type,
               const RunInputs &inputs, const TypedNumbers &numbers, const ResultRecord &record,
               CarrierStatistics statistics) {
    const double temperature = record.Temperature;
    const auto [bands, intrinsic] = detail::BandsAndIntrinsicAt(run, temperature);

    state.Temperature = temperature;
    state.Statistics = statistics;
    state.BandGap = record.BandGap;
    state.ConductionEdge = record.BandGap;
    state.ValenceEdge = 0;
    state.FermiLevel = record.FermiLevel;
    state.IntrinsicLevel = intrinsic.Level / C::ElementaryCharge;
    state.ThermalEnergy = C::BoltzmannConstant * temperature / C::ElementaryCharge;
    state.ElectronDensity = record.ElectronDensity;
    state.HoleDensity = record.HoleDensity;
    state.ConductionDos = bands.ConductionDos * 0.000001;
    state.ValenceDos = bands.ValenceDos * 0.000001;
    state.IntrinsicDensity = intrinsic.Density;
    state.GapNarrowing = run.GapNarrowing / C::ElementaryCharge;
    state.TreatedAsIntrinsic =
        type == SampleType::Intrinsic && statistics == CarrierStatistics::Boltzmann;
    for (const double value : {state.IntrinsicLevel, state.ThermalEnergy, state.ConductionDos,
                               state.ValenceDos, state.IntrinsicDensity}) {
        if (!std::isfinite(value)) {
            throw OverflowError(temperature);
        }
    }
    ValidityWatch watch(statistics);
    watch.Observe(record);
    state.Warnings = watch.Warnings();

    // The record carries Ef in eV; back in joules it is the searched level to within an ulp,
    // far below anything an occupancy can show.
    const double fermiLevel = record.FermiLevel * C::ElementaryCharge;
    const std::size_t donors = std::min(inputs.Donors.size(), run.DonorEntryCount());
    state.Donors.resize(donors);
    for (std::size_t i = 0; i < donors; ++i) {
        SetDopant(state.Donors[i], inputs.Donors[i], numbers.DonorEnergy[i],
                  numbers.DonorDensity[i], bands.BandGap - run.DonorEnergy[i],
                  detail::IonisedDonorEntryFraction(run, i, temperature, bands.BandGap, fermiLevel),
                  detail::DonorEntryDensity(run, i));
    }
    const std::size_t acceptors = std::min(inputs.Acceptors.size(), run.AcceptorEntryCount());
    state.Acceptors.resize(acceptors);
    for (std::size_t j = 0; j < acceptors; ++j) {
        SetDopant(state.Acceptors[j], inputs.Acceptors[j], numbers.AcceptorEnergy[j],
                  numbers.AcceptorDensity[j], run.AcceptorEnergy[j],
                  detail::IonisedAcceptorEntryFraction(run, j, temperature, fermiLevel),
                  detail::AcceptorEntryDensity(run, j));
    }
}

SampleState StateWith(const CalculationState &run, SampleType type, const RunInputs &inputs,
                      const TypedNumbers &numbers, const ResultRecord &record,
                      CarrierStatistics statistics) {
    SampleState state;
    FillState(state, run, type, inputs, numbers, record, statistics);
    return state;
}

// Below a few thousand states a thread costs more than it saves (a state is a few us).
constexpr std::size_t kPerThread = 2048;

// work() on as many threads as pay for `count` items, one of them this one; each takes items
// until none is left, so any number of them covers all. An error escaping work() is thrown
// once all have ended.
template <class Work> void OnThreads(std::size_t count, const Work &work) {
    const std::size_t threads = std::min<std::size_t>(
        std::max(1u, std::thread::hardware_concurrency()), count / kPerThread + 1);
    std::vector<std::thread> workers;
    std::vector<std::exception_ptr> errors(threads);
    const auto guarded = [&](std::size_t t) {
        try {
            work();
        } catch (...) {
            errors[t] = std::current_exception();
        }
    };
    try {
        for (std::size_t t = 1; t < threads; ++t) {
            workers.emplace_back(guarded, t);
        }
    } catch (const std::system_error &) {
        // no further thread to be had: those started and this one share the items
    }
    guarded(0);
    for (std::thread &worker : workers) {
        worker.join();
    }
    for (const std::exception_ptr &error : errors) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
}

bool Cancelled(const std::atomic<bool> *cancel) {
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

// The first index at which something threw, and what, from several threads.
class FirstError {
  public:
    void Note(std::size_t index, std::exception_ptr error) {
        const std::lock_guard lock(Mutex);
        if (index < At.load(std::memory_order_relaxed)) {
            At.store(index, std::memory_order_relaxed);
            Error = std::move(error);
        }
    }
    // Whether something threw at an index below `index` already.
    bool Before(std::size_t index) const { return At.load(std::memory_order_relaxed) < index; }
    void Rethrow() const {
        if (Error) {
            std::rethrow_exception(Error);
        }
    }

  private:
    std::mutex Mutex;
    std::atomic<std::size_t> At{std::numeric_limits<std::size_t>::max()};
    std::exception_ptr Error;
};

// The states of `count` records, recordAt(i) each, filled and handed to visit(i, state) on
// several threads. The temperatures are not equally costly (a search is longer in some ranges),
// so blocks of them go to whichever thread is free, as in the sweep. A record's error wins over
// any state's, as a sweep throws it before a state is looked at: after a state throws, the
// records beyond it are still computed, not their states. Returns false once `cancel` reads
// true, some indices unvisited.
template <class RecordAt>
bool VisitInBlocks(const CalculationState &run, SampleType type, const RunInputs &inputs,
                   CarrierStatistics statistics, std::size_t count, const RecordAt &recordAt,
                   const std::function<void(std::size_t, const SampleState &)> &visit,
                   const std::atomic<bool> *cancel) {
    const TypedNumbers numbers = ReadTypedNumbers(run, inputs);
    constexpr std::size_t kBlock = 256;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    FirstError recordError;
    FirstError stateError;
    OnThreads(count, [&] {
        SampleState state; // its lists' room kept from one temperature to the next
        for (;;) {
            const std::size_t begin = next.fetch_add(kBlock, std::memory_order_relaxed);
            if (begin >= count || recordError.Before(begin)) {
                return;
            }
            const std::size_t end = std::min(count, begin + kBlock);
            for (std::size_t i = begin; i < end; ++i) {
                if (Cancelled(cancel)) {
                    stopped.store(true, std::memory_order_relaxed);
                    return;
                }
                ResultRecord record;
                try {
                    record = recordAt(i);
                } catch (...) {
                    recordError.Note(i, std::current_exception());
                    break;
                }
                if (stateError.Before(i)) {
                    continue;
                }
                try {
                    FillState(state, run, type, inputs, numbers, record, statistics);
                    visit(i, state);
                } catch (...) {
                    stateError.Note(i, std::current_exception());
                }
            }
        }
    });
    if (stopped.load()) {
        return false;
    }
    recordError.Rethrow();
    stateError.Rethrow();
    return true;
}

} // namespace

SampleState StateFromRecord(const CalculationState &run, SampleType type, const RunInputs &inputs,
                            const ResultRecord &record, CarrierStatistics statistics) {
    return StateWith(run, type, inputs, ReadTypedNumbers(run, inputs), record, statistics);
}

bool VisitRunStates(const CarrierRun &run, const RunInputs &inputs,
                    const std::function<void(std::size_t, const SampleState &)> &visit,
                    const std::atomic<bool> *cancel) {
    const std::function<ResultRecord(double)> kernel = run.Kernel();
    const std::vector<double> &temperatures = run.TemperatureList();
    return VisitInBlocks(
        run.Inputs(), run.Kind(), inputs, run.Model(), temperatures.size(),
        [&](std::size_t i) { return detail::Published(kernel(temperatures[i])); }, visit, cancel);
}

double IntrinsicLevel(const CalculationState &run, double temperature) {
    return detail::IntrinsicAt(run, temperature).Level / C::ElementaryCharge;
}

double ElectronDistribution(const SampleState &state, double energy) {
    const double kt = state.ThermalEnergy;
    return BandDistribution(state, (energy - state.ConductionEdge) / kt, state.ElectronDensity,
                            state.ConductionDos, (state.FermiLevel - state.ConductionEdge) / kt);
}

double HoleDistribution(const SampleState &state, double energy) {
    const double kt = state.ThermalEnergy;
    return BandDistribution(state, (state.ValenceEdge - energy) / kt, state.HoleDensity,
                            state.ValenceDos, (state.ValenceEdge - state.FermiLevel) / kt);
}

} // namespace veltrane
