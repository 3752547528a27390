// Random run inputs for the comparisons of the fast sweeps with their plain loops: material
// parameters, dopant mixes and temperatures across and beyond physical ranges.
#pragma once

#include <cmath>
#include <random>
#include <string>

#include "io/numtext.h"
#include "physics/calculation.h"

// A number drawn evenly from [low, high).
inline double Uniform(std::mt19937_64 &random, double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
}

// Dopant densities reach 10^maxDensityExponent cm^-3.
inline veltrane::RunInputs RandomRunInputs(std::mt19937_64 &random, double maxDensityExponent) {
    auto uniform = [&](double low, double high) { return Uniform(random, low, high); };
    auto text = [](double value) { return veltrane::FormatGeneral(value); };
    veltrane::RunInputs inputs;
    veltrane::ParameterTexts &p = inputs.Parameters;
    const double start = std::pow(10.0, uniform(-1, 3.3));
    p.Start = text(start);
    p.End = text(start * uniform(1, 3));
    p.Step = text((start * 2) / uniform(3, 25));
    p.GapAtZero = text(uniform(0.05, 3.5));
    p.Alpha = text(std::pow(10.0, uniform(-1, 1.5)));
    p.Beta = text(uniform(50, 1000));
    p.ValleyCount = text(std::floor(uniform(1, 9)));
    p.ElectronMass = text(uniform(0.01, 1.5));
    p.HoleMass = text(uniform(0.01, 1.5));
    const int donors = static_cast<int>(uniform(0, 5));
    const int acceptors = static_cast<int>(uniform(0, 5));
    for (int i = 0; i < donors; ++i)
        inputs.Donors.push_back({"D", text(std::round(uniform(-20, 700))),
                                 text(std::pow(10.0, uniform(6, maxDensityExponent)))});
    for (int j = 0; j < acceptors; ++j)
        inputs.Acceptors.push_back({"A", text(std::round(uniform(-20, 700))),
                                    text(std::pow(10.0, uniform(6, maxDensityExponent)))});
    return inputs;
}
