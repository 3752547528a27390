// What the user chose in Run -> "Transport...": the mobility model, which impurities scatter,
// the Hall factors and the Caughey-Thomas numbers of a typed material. Kept as the texts typed
// (as the window keeps every input) and remembered in the settings; turned into the core's
// options for a sample only when transport is computed.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <string_view>

#include "transport/transport.h"

struct TransportChoice {
    // "" for the material's own model (the command line's default), else the core's name of a
    // model ("masetti", "arora", "klaassen", "sotoodeh", "caughey-thomas").
    QString Model;
    QString Scattering = QStringLiteral("ionised"); // or "total"
    QString ElectronHallFactor = QStringLiteral("1");
    QString HoleHallFactor = QStringLiteral("1");
    // Ten texts: MUMAX, MUMIN, NREF, ALPHA, GAMMA of the electrons, then of the holes; all
    // empty when none are given.
    QStringList Parameters = QStringList(10, QString());

    bool operator==(const TransportChoice &) const = default;

    bool HasParameters() const;
    // The core's options for a sample of `material`. The typed Caughey-Thomas numbers go with
    // the caughey-thomas model, and with the material's own model of a typed material (one that
    // is no preset): never to Si, Ge or GaAs unless that model is chosen by name. Numbers that do
    // not read, or that the core refuses whatever the material, throw TransportError with the
    // user's message; whether the options suit the material is TransportSetup's to say.
    veltrane::transport::TransportOptions Options(std::string_view material) const;

    // The choice that gives `options` back (a data file's section of models and options).
    static TransportChoice FromOptions(const veltrane::transport::TransportOptions &options);

    // Under "transport/" in the window's settings; what does not read there is the default.
    static TransportChoice Load(const QSettings &settings);
    void Save(QSettings &settings) const;
};
