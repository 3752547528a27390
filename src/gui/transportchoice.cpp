#include "transportchoice.h"

#include <string>

#include "io/numtext.h"
#include "physics/presets.h"

namespace {

namespace vt = veltrane::transport;

const QString kModel = QStringLiteral("transport/model");
const QString kScattering = QStringLiteral("transport/scattering");
const QString kElectronHall = QStringLiteral("transport/hall-electron");
const QString kHoleHall = QStringLiteral("transport/hall-hole");
const QString kParameters = QStringLiteral("transport/parameters");

double HallFactor(const QString &text) {
    try {
        return veltrane::ParseNumber(text.toStdString());
    } catch (const veltrane::ConversionError &) {
        throw vt::TransportError("The Hall factors must be positive numbers");
    }
}

} // namespace

bool TransportChoice::HasParameters() const {
    for (const QString &text : Parameters)
        if (!text.trimmed().isEmpty())
            return true;
    return false;
}

vt::TransportOptions TransportChoice::Options(std::string_view material) const {
    vt::TransportOptions options;
    if (!Model.isEmpty()) {
        options.Model = vt::ParseMobilityModelName(Model.toStdString());
        if (!options.Model)
            throw vt::TransportError("Unknown mobility model '" + Model.toStdString() + "'");
    }
    options.Scattering = vt::ParseScatteringDensityName(Scattering.toStdString())
                             .value_or(vt::ScatteringDensity::Ionised);
    options.Factors = {HallFactor(ElectronHallFactor), HallFactor(HoleHallFactor)};
    vt::CheckHallFactors(options.Factors);
    if (HasParameters()) {
        if (Parameters.size() != 10)
            throw vt::TransportError("The Caughey-Thomas parameters take five numbers for each "
                                     "carrier");
        for (const QString &text : Parameters)
            if (text.trimmed().isEmpty())
                throw vt::TransportError("The Caughey-Thomas parameters take all five numbers of "
                                         "both carriers, or none");
        // The command line's text, read by the core as --mobility-parameters is.
        const QString text = QStringList(Parameters.mid(0, 5)).join(QLatin1Char(',')) +
                             QLatin1Char(':') +
                             QStringList(Parameters.mid(5, 5)).join(QLatin1Char(','));
        const vt::CaugheyThomasPair pair = vt::ParseCaugheyThomasPair(text.toStdString());
        vt::CheckCaugheyThomasPair(pair);
        const bool typedMaterial = veltrane::FindMaterial(material) == nullptr;
        if (options.Model == vt::MobilityModel::CaugheyThomas || (!options.Model && typedMaterial))
            options.Parameters = pair;
    }
    return options;
}

TransportChoice TransportChoice::FromOptions(const vt::TransportOptions &options) {
    const auto text = [](double value) {
        return QString::fromStdString(veltrane::FormatShortest(value));
    };
    TransportChoice choice;
    if (options.Model)
        choice.Model = QString::fromLatin1(vt::MobilityModelName(*options.Model));
    choice.Scattering = QString::fromLatin1(vt::ScatteringDensityName(options.Scattering));
    choice.ElectronHallFactor = text(options.Factors.Electron);
    choice.HoleHallFactor = text(options.Factors.Hole);
    if (options.Parameters) {
        choice.Parameters.clear();
        for (const vt::CaugheyThomasParameters &p :
             {options.Parameters->Electron, options.Parameters->Hole})
            for (const double value : {p.MuMax, p.MuMin, p.NRef, p.Alpha, p.Gamma})
                choice.Parameters << text(value);
    }
    return choice;
}

TransportChoice TransportChoice::Load(const QSettings &settings) {
    TransportChoice choice;
    const QString model = settings.value(kModel).toString();
    if (model.isEmpty() || vt::ParseMobilityModelName(model.toStdString()))
        choice.Model = model;
    if (settings.value(kScattering).toString() == QLatin1String("total"))
        choice.Scattering = QStringLiteral("total");
    if (settings.contains(kElectronHall))
        choice.ElectronHallFactor = settings.value(kElectronHall).toString();
    if (settings.contains(kHoleHall))
        choice.HoleHallFactor = settings.value(kHoleHall).toString();
    const QStringList parameters = settings.value(kParameters).toStringList();
    if (parameters.size() == 10)
        choice.Parameters = parameters;
    return choice;
}

void TransportChoice::Save(QSettings &settings) const {
    settings.setValue(kModel, Model);
    settings.setValue(kScattering, Scattering);
    settings.setValue(kElectronHall, ElectronHallFactor);
    settings.setValue(kHoleHall, HoleHallFactor);
    settings.setValue(kParameters, Parameters);
}
