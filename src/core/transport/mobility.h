// Low-field mobility models of electrons and holes against temperature and the density of the
// impurities that scatter them. Mobilities in cm^2/(V s), temperatures in K, densities in
// cm^-3. Each family lives in a file of its own (masetti.cpp, arora.cpp, klaassen.cpp,
// sotoodeh.cpp, caugheythomas.cpp) with the paper it comes from.
#pragma once

#include <optional>
#include <string_view>

namespace veltrane::transport {

enum class MobilityModel { Masetti, Arora, Klaassen, Sotoodeh, CaugheyThomas };

// "masetti", "arora", "klaassen", "sotoodeh", "caughey-thomas": the command line's and the
// Python module's names, and the JSON's.
const char *MobilityModelName(MobilityModel model);
std::optional<MobilityModel> ParseMobilityModelName(std::string_view name);
// The model with its source, for people: "Masetti 1983".
const char *MobilityModelTitle(MobilityModel model);

struct MobilityPair {
    double Electron = 0;
    double Hole = 0;
};

// --- Masetti, Severi and Solmi, IEEE Trans. Electron Devices 30, 764 (1983), silicon ---
// mu = MuMin1 exp(-Pc / N) + (MuMax (T/300)^Gamma - MuMin2) / (1 + (N / Cr)^Alpha)
//      - Mu1 / (1 + (Cs / N)^Beta)
// Fitted at 300 K to 1e13..1e21 cm^-3; the factor (T/300)^Gamma on the lattice term (as device
// simulators carry it) extends it in temperature, best between about 250 K and 500 K.
struct MasettiParameters {
    double MuMax, MuMin1, MuMin2, Mu1, Pc, Cr, Cs, Alpha, Beta, Gamma;
};
// The paper's Table: electrons in phosphorus- and arsenic-doped, holes in boron-doped silicon.
inline constexpr MasettiParameters kMasettiPhosphorus{1414,    68.5,    68.5,  56.1, 0,
                                                      9.20e16, 3.41e20, 0.711, 1.98, -2.5};
inline constexpr MasettiParameters kMasettiArsenic{1417,    52.2,    52.2,  43.4, 0,
                                                   9.68e16, 3.43e20, 0.680, 2.0,  -2.5};
inline constexpr MasettiParameters kMasettiBoron{470.5,   44.9,    0,     29.0, 9.23e16,
                                                 2.23e17, 6.10e20, 0.719, 2.0,  -2.2};
double MasettiMobility(const MasettiParameters &set, double temperature, double density);
// Both carriers in silicon at once, as MasettiMobility gives them: electrons with the arsenic or
// the phosphorus set, holes with the boron set.
MobilityPair MasettiSilicon(bool arsenic, double temperature, double density);

// --- Arora, Hauser and Roulston, IEEE Trans. Electron Devices 29, 292 (1982), silicon ---
// mu = MuMin Tn^-0.57 + Mu0 Tn^Exponent / (1 + (N / (NRef Tn^2.4))^(0.88 Tn^-0.146)),
// Tn = T/300; fitted from 250 K to 500 K, up to about 1e20 cm^-3.
struct AroraParameters {
    double MuMin, Mu0, NRef, Exponent;
};
inline constexpr AroraParameters kAroraElectrons{88, 1252, 1.26e17, -2.33};
inline constexpr AroraParameters kAroraHoles{54.3, 407, 2.35e17, -2.23};
double AroraMobility(const AroraParameters &set, double temperature, double density);

// --- Sotoodeh, Khalid and Rezazadeh, J. Appl. Phys. 87, 2890 (2000), III-V compounds ---
// mu = MuMin + (MuMax (300/T)^Theta1 - MuMin) / (1 + (N / (NRef (T/300)^Theta2))^Lambda);
// the paper's GaAs parameters, fitted over about 100 K to 500 K and up to 1e20 cm^-3.
struct SotoodehParameters {
    double MuMax, MuMin, NRef, Lambda, Theta1, Theta2;
};
inline constexpr SotoodehParameters kSotoodehGaAsElectrons{9400, 500, 6e16, 0.394, 2.1, 3.0};
inline constexpr SotoodehParameters kSotoodehGaAsHoles{491.5, 20, 1.48e17, 0.38, 2.2, 3.0};
double SotoodehMobility(const SotoodehParameters &set, double temperature, double density);

// --- Caughey and Thomas, Proc. IEEE 55, 2192 (1967): the form any material can be given ---
// mu = MuMin + (MuMax (T/300)^Gamma - MuMin) / (1 + (N / NRef)^Alpha)
struct CaugheyThomasParameters {
    double MuMax, MuMin, NRef, Alpha, Gamma;
    bool operator==(const CaugheyThomasParameters &) const = default;
};
double CaugheyThomasMobility(const CaugheyThomasParameters &set, double temperature,
                             double density);
// Germanium in this form: the doping dependence at 300 K of Hilsum, Electron. Lett. 10, 259
// (1974), mu = mu_L / (1 + sqrt(N / 1e17)), with the lattice mobilities of pure Ge, 3900 and
// 1900 cm^2/(V s) (Prince, Phys. Rev. 92, 681 (1953)), and their temperature exponents in
// weakly doped Ge, mu_n ~ T^-1.66 (77-300 K) and mu_p ~ T^-2.33 (100-300 K), as compiled in
// Levinshtein, Rumyantsev and Shur (eds.), Handbook Series on Semiconductor Parameters,
// vol. 1 (World Scientific, 1996).
inline constexpr CaugheyThomasParameters kGermaniumElectrons{3900, 0, 1e17, 0.5, -1.66};
inline constexpr CaugheyThomasParameters kGermaniumHoles{1900, 0, 1e17, 0.5, -2.33};

// --- Klaassen, Solid-State Electron. 35, 953 and 961 (1992), silicon ---
// The unified (Philips) model: lattice scattering, donors and acceptors each with clustering at
// high density and scattering majority and minority carriers differently, screening, and
// scattering by the other carriers. The electrons and holes of the state enter its carrier terms.
struct KlaassenInputs {
    double Temperature = 300; // K
    double Donors = 0;        // cm^-3, the scattering donors
    double Acceptors = 0;     // cm^-3, the scattering acceptors
    double Electrons = 0;     // n, cm^-3
    double Holes = 0;         // p, cm^-3
};
// r5 of F(P): the paper's Table 2 prints -0.01552; calculators that reproduce its Figs. 6 and 7
// (PV Lighthouse's, Sentaurus) use -0.8552, and so does Veltrane.
inline constexpr double kKlaassenR5 = -0.8552;
inline constexpr double kKlaassenR5AsPrinted = -0.01552;
MobilityPair KlaassenMobility(const KlaassenInputs &inputs, double r5 = kKlaassenR5);

} // namespace veltrane::transport
