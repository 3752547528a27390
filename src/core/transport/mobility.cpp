#include "transport/mobility.h"

namespace veltrane::transport {

namespace {

struct ModelNames {
    MobilityModel Model;
    const char *Name;
    const char *Title;
};

constexpr ModelNames kNames[] = {
    {MobilityModel::Masetti, "masetti", "Masetti 1983"},
    {MobilityModel::Arora, "arora", "Arora 1982"},
    {MobilityModel::Klaassen, "klaassen", "Klaassen 1992"},
    {MobilityModel::Sotoodeh, "sotoodeh", "Sotoodeh 2000"},
    {MobilityModel::CaugheyThomas, "caughey-thomas", "Caughey-Thomas"},
};

const ModelNames &Find(MobilityModel model) {
    for (const ModelNames &names : kNames) {
        if (names.Model == model) {
            return names;
        }
    }
    return kNames[0];
}

} // namespace

const char *MobilityModelName(MobilityModel model) {
    return Find(model).Name;
}

const char *MobilityModelTitle(MobilityModel model) {
    return Find(model).Title;
}

std::optional<MobilityModel> ParseMobilityModelName(std::string_view name) {
    for (const ModelNames &names : kNames) {
        if (name == names.Name) {
            return names.Model;
        }
    }
    return std::nullopt;
}

} // namespace veltrane::transport
