#include "pages/fitdialog.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHeaderView>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <exception>
#include <qcustomplot.h>

#include "charts/chartinteraction.h"
#include "charts/chartseries.h"
#include "charts/chartstyle.h"
#include "charts/measuredoverlay.h"
#include "dialogs.h"
#include "io/fileio.h"
#include "io/numtext.h"
#include "physics/inputcheck.h"

namespace {

enum Column { NameColumn, StartColumn, FreeColumn, FittedColumn, ErrorColumn };

QString Text(const std::string &text) {
    return QString::fromStdString(text);
}

QString Number6(double value) {
    return QString::number(value, 'g', 6);
}

const char *UnitOf(veltrane::FitParameterId id) {
    return id.What == veltrane::FitParameterId::DonorEnergy ||
                   id.What == veltrane::FitParameterId::AcceptorEnergy
               ? "meV"
               : "cm^-3";
}

const std::string &StartText(const veltrane::RunInputs &inputs, veltrane::FitParameterId id) {
    using Id = veltrane::FitParameterId;
    const bool donor = id.What == Id::DonorDensity || id.What == Id::DonorEnergy;
    const veltrane::DopantEntry &entry =
        donor ? inputs.Donors[id.Index] : inputs.Acceptors[id.Index];
    return id.What == Id::DonorDensity || id.What == Id::AcceptorDensity ? entry.Density
                                                                         : entry.Energy;
}

// The automatic view with room around the points, so no marker is cut at an edge.
void ShowAllPoints(QCustomPlot *chart) {
    chart->rescaleAxes();
    ClipLogarithmicAxes(chart);
    chart->xAxis->scaleRange(1.06);
    chart->yAxis->scaleRange(1.12);
}

void SetUpChart(QCustomPlot *chart, const QString &valueLabel) {
    StyleChartPage(chart);
    chart->xAxis->setLabel(TemperatureAxisTitle());
    chart->yAxis->setLabel(valueLabel);
}

// Temperatures spread evenly in 1/T between the lowest and highest measured, where the
// freeze-out bends: the fitted curve is drawn through them.
std::vector<double> CurveTemperatures(const std::vector<veltrane::FitPoint> &points) {
    double low = points.front().Temperature, high = low;
    for (const veltrane::FitPoint &point : points) {
        low = std::min(low, point.Temperature);
        high = std::max(high, point.Temperature);
    }
    constexpr int kSteps = 200;
    std::vector<double> temperatures;
    for (int k = 0; k <= kSteps; ++k) {
        const double inverse = 1 / low + (1 / high - 1 / low) * k / kSteps;
        temperatures.push_back(1 / inverse);
    }
    std::reverse(temperatures.begin(), temperatures.end());
    return temperatures;
}

} // namespace

FitDialog::FitDialog(Dialogs &dialogs, QWidget *parent) : QDialog(parent), dialogs_(dialogs) {
    setupUi(this);
    reportText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    parameterTable->verticalHeader()->setVisible(false);
    parameterTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    SetUpChart(curveChart, QStringLiteral("Concentration[cm^-3]"));
    curveChart->yAxis->setScaleType(QCPAxis::stLogarithmic);
    curveChart->yAxis->setTicker(QSharedPointer<ExponentLogTicker>::create());
    curveChart->legend->setVisible(true);
    curveChart->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignBottom | Qt::AlignRight);
    SetUpChart(residualChart, QStringLiteral("ln(model / measured)"));

    connect(fitButton, &QPushButton::clicked, this, &FitDialog::StartFit);
    connect(cancelButton, &QPushButton::clicked, this, &FitDialog::CancelFit);
    connect(copyButton, &QPushButton::clicked, this, &FitDialog::CopyReport);
    connect(saveButton, &QPushButton::clicked, this, [this] {
        // No exception crosses Qt's frame: a failed save is shown.
        try {
            SaveReport();
        } catch (const std::exception &error) {
            dialogs_.ShowError(QString::fromUtf8(error.what()));
        }
    });
    connect(applyButton, &QPushButton::clicked, this, [this] {
        if (report_ && report_->Converged())
            emit ApplyRequested();
    });
    connect(closeButton, &QPushButton::clicked, this, &FitDialog::reject);
    connect(carrierBox, &QComboBox::currentIndexChanged, this, [this] {
        ShowMeasured();
        emit CarrierChanged(Carrier());
    });
}

FitDialog::~FitDialog() {
    cancel_ = true;
    if (worker_.joinable())
        worker_.join();
}

void FitDialog::Prepare(const veltrane::RunInputs &inputs, const veltrane::MeasuredData &points,
                        const QString &measuredName, veltrane::FitCarrier carrier) {
    inputs_ = inputs;
    data_ = points;
    report_.reset();
    parameters_ = veltrane::FitParametersOf(inputs);
    parameterTable->setRowCount(static_cast<int>(parameters_.size()));
    for (int row = 0; row < parameterTable->rowCount(); ++row) {
        const veltrane::FitParameterId id = parameters_[static_cast<std::size_t>(row)];
        auto *name = new QTableWidgetItem(Text(veltrane::FitParameterName(id)));
        parameterTable->setItem(row, NameColumn, name);
        parameterTable->setItem(row, StartColumn,
                                new QTableWidgetItem(Text(StartText(inputs, id)) +
                                                     QLatin1Char(' ') + QLatin1String(UnitOf(id))));
        auto *free = new QTableWidgetItem;
        free->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        free->setCheckState(Qt::Unchecked);
        parameterTable->setItem(row, FreeColumn, free);
        parameterTable->setItem(row, FittedColumn, new QTableWidgetItem);
        parameterTable->setItem(row, ErrorColumn, new QTableWidgetItem);
    }
    if (parameterTable->rowCount() > 0)
        parameterTable->setCurrentCell(0, FreeColumn);
    parameterTable->setFocus();
    {
        const QSignalBlocker quiet(carrierBox);
        carrierBox->setCurrentIndex(carrier == veltrane::FitCarrier::Electron ? 0 : 1);
    }
    statisticsLabel->setText(inputs.Statistics == veltrane::CarrierStatistics::FermiDirac
                                 ? QStringLiteral("Fermi-Dirac (Run menu)")
                                 : QStringLiteral("Boltzmann (Run menu)"));
    double low = 0, high = 0;
    if (!points.Points.empty()) {
        low = high = points.Points.front().Temperature;
        for (const veltrane::MeasuredPoint &point : points.Points) {
            low = std::min(low, point.Temperature);
            high = std::max(high, point.Temperature);
        }
    }
    measuredLabel->setText(
        QStringLiteral("Measured: %1, %2 points, %3 K to %4 K, %5")
            .arg(measuredName)
            .arg(points.Points.size())
            .arg(Number6(low), Number6(high))
            .arg(points.HasSigma ? QStringLiteral("with sigma") : QStringLiteral("without sigma")));
    reportText->clear();
    warningLabel->clear();
    warningLabel->hide();
    applyButton->setEnabled(false);
    copyButton->setEnabled(false);
    saveButton->setEnabled(false);
    ShowMeasured();
}

QStringList FitDialog::FreeNames() const {
    QStringList names;
    for (int row = 0; row < parameterTable->rowCount(); ++row)
        if (parameterTable->item(row, FreeColumn)->checkState() == Qt::Checked)
            names << parameterTable->item(row, NameColumn)->text();
    return names;
}

void FitDialog::SetFree(const QStringList &names) {
    for (int row = 0; row < parameterTable->rowCount(); ++row)
        parameterTable->item(row, FreeColumn)
            ->setCheckState(names.contains(parameterTable->item(row, NameColumn)->text())
                                ? Qt::Checked
                                : Qt::Unchecked);
}

veltrane::FitCarrier FitDialog::Carrier() const {
    return carrierBox->currentIndex() == 1 ? veltrane::FitCarrier::Hole
                                           : veltrane::FitCarrier::Electron;
}

std::optional<double> FitDialog::OptionalNumber(const QLineEdit *edit, const char *what) const {
    const QString text = edit->text().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    try {
        return veltrane::ParseNumber(text.toStdString());
    } catch (const veltrane::ConversionError &) {
        throw veltrane::FitError(std::string("The ") + what + " '" + text.toStdString() +
                                 "' is not a number");
    }
}

void FitDialog::StartFit() {
    if (Fitting())
        return;
    veltrane::FitOptions options;
    try {
        for (const QString &name : FreeNames())
            options.Free.push_back(name.toStdString());
        options.Carrier = Carrier();
        options.HallFactor = OptionalNumber(hallFactorEdit, "Hall factor").value_or(1.0);
        options.MinTemperature = OptionalNumber(minTemperatureEdit, "lowest temperature");
        options.MaxTemperature = OptionalNumber(maxTemperatureEdit, "highest temperature");
        // Said in the dialog's own terms, before the fit's: its user ticks boxes and types a
        // range, and a reversed range is no range with no points in it.
        if (options.Free.empty())
            throw veltrane::FitError("No free parameter: tick at least one in the Free column");
        if (options.MinTemperature && options.MaxTemperature &&
            *options.MinTemperature > *options.MaxTemperature)
            throw veltrane::FitError("The lowest temperature, " +
                                     veltrane::FormatGeneral(*options.MinTemperature) +
                                     " K, is above the highest, " +
                                     veltrane::FormatGeneral(*options.MaxTemperature) + " K");
    } catch (const std::exception &error) {
        Outcome outcome;
        outcome.Error = error.what();
        ShowResults(outcome);
        emit FitFinished(); // refused before it started, which ends it as well
        return;
    }
    // Start values a unit mix-up gives are fitted from as they are; the dialog says so.
    QStringList warnings;
    for (const veltrane::Warning &warning : veltrane::PlausibilityWarnings(inputs_))
        warnings << Text(warning.Message);
    warningLabel->setText(warnings.join(QLatin1Char('\n')));
    warningLabel->setVisible(!warnings.isEmpty());
    cancel_ = false;
    options.Cancel = &cancel_;
    SetFitting(true);
    // The thread owns copies of everything it reads; its result comes back as a queued call,
    // which Qt drops if the dialog is gone (the destructor joins the thread first).
    worker_ = std::thread([this, inputs = inputs_, points = data_, options] {
        Outcome outcome;
        try {
            outcome.Report = veltrane::FitMeasuredData(inputs, points, options);
            if (outcome.Report->Converged() && !outcome.Report->Points.empty()) {
                outcome.CurveTemperatures = CurveTemperatures(outcome.Report->Points);
                outcome.FittedCurve = veltrane::FitModelDensities(
                    outcome.Report->Fitted, outcome.Report->Carrier, outcome.Report->HallFactor,
                    outcome.CurveTemperatures);
            }
        } catch (const std::exception &error) {
            outcome.Report.reset();
            outcome.Error = error.what();
        } catch (...) {
            outcome.Report.reset();
            outcome.Error = "Unknown error";
        }
        QMetaObject::invokeMethod(
            this, [this, outcome = std::move(outcome)] { Finish(outcome); }, Qt::QueuedConnection);
    });
}

void FitDialog::CancelFit() {
    cancel_ = true;
}

void FitDialog::reject() {
    CancelFit();
    QDialog::reject();
}

void FitDialog::Finish(const Outcome &outcome) {
    if (worker_.joinable())
        worker_.join();
    SetFitting(false);
    ShowResults(outcome);
    emit FitFinished();
}

void FitDialog::SetFitting(bool fitting) {
    fitButton->setEnabled(!fitting);
    cancelButton->setEnabled(fitting);
    busyBar->setVisible(fitting);
    for (QWidget *input :
         {static_cast<QWidget *>(parameterTable), static_cast<QWidget *>(carrierBox),
          static_cast<QWidget *>(hallFactorEdit), static_cast<QWidget *>(minTemperatureEdit),
          static_cast<QWidget *>(maxTemperatureEdit)})
        input->setEnabled(!fitting);
    if (fitting) {
        applyButton->setEnabled(false);
        reportText->setPlainText(QStringLiteral("Fitting..."));
    }
}

QString FitDialog::ReportText() const {
    return report_ ? Text(veltrane::FormatFitReport(*report_)) : reportText->toPlainText();
}

void FitDialog::ShowMeasured() {
    curveChart->clearGraphs();
    residualChart->clearGraphs();
    residualChart->clearItems();
    const QColor colour = MeasuredOverlay::ColourOf(Carrier());
    QCPGraph *measured = curveChart->addGraph();
    measured->setName(QStringLiteral("measured"));
    MarkMeasuredPoints(measured);
    measured->setLineStyle(QCPGraph::lsNone);
    measured->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, colour, Qt::white, 7));
    for (const veltrane::MeasuredPoint &point : data_.Points)
        measured->addData(point.Temperature, point.Density);
    ShowAllPoints(curveChart);
    curveChart->replot();
    residualChart->replot();
}

void FitDialog::ShowResults(const Outcome &outcome) {
    report_ = outcome.Report;
    ShowMeasured();
    for (int row = 0; row < parameterTable->rowCount(); ++row) {
        parameterTable->item(row, FittedColumn)->setText(QString());
        parameterTable->item(row, ErrorColumn)->setText(QString());
    }
    if (!report_) {
        reportText->setPlainText(QStringLiteral("Cannot fit: ") + Text(outcome.Error));
        copyButton->setEnabled(true);
        saveButton->setEnabled(false);
        applyButton->setEnabled(false);
        return;
    }
    const veltrane::FitReport &report = *report_;
    reportText->setPlainText(Text(veltrane::FormatFitReport(report)));
    copyButton->setEnabled(true);
    saveButton->setEnabled(true);
    applyButton->setEnabled(report.Converged());
    for (std::size_t k = 0;
         k < report.Parameters.size() && k < static_cast<std::size_t>(parameterTable->rowCount());
         ++k) {
        const veltrane::FitParameterResult &parameter = report.Parameters[k];
        if (!parameter.Free)
            continue;
        const int row = static_cast<int>(k);
        parameterTable->item(row, FittedColumn)->setText(Number6(parameter.Value));
        parameterTable->item(row, ErrorColumn)
            ->setText(parameter.StdErr
                          ? QStringLiteral("\u00b1 ") + QString::number(*parameter.StdErr, 'g', 3)
                          : QStringLiteral("not determined"));
    }

    const QColor colour = MeasuredOverlay::ColourOf(report.Carrier);
    if (!outcome.FittedCurve.empty()) {
        QCPGraph *curve = curveChart->addGraph();
        curve->setName(QStringLiteral("fit"));
        curve->setPen(QPen(colour, 1.5));
        for (std::size_t i = 0; i < outcome.FittedCurve.size(); ++i)
            curve->addData(outcome.CurveTemperatures[i], outcome.FittedCurve[i]);
        ShowAllPoints(curveChart);
        curveChart->replot();
    }
    QCPGraph *residuals = residualChart->addGraph();
    residuals->setLineStyle(QCPGraph::lsNone);
    residuals->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, colour, Qt::white, 6));
    for (const veltrane::FitPoint &point : report.Points)
        residuals->addData(point.Temperature, point.Residual);
    ShowAllPoints(residualChart);
    // Zero in the middle, so the scatter's sign shows at a glance.
    const QCPRange range = residualChart->yAxis->range();
    const double reach = std::max({std::fabs(range.lower), std::fabs(range.upper), 1e-3}) * 1.1;
    residualChart->yAxis->setRange(-reach, reach);
    auto *zero = new QCPItemStraightLine(residualChart);
    zero->point1->setCoords(0, 0);
    zero->point2->setCoords(1, 0);
    zero->setPen(QPen(Qt::gray, 1, Qt::DashLine));
    residualChart->replot();
}

void FitDialog::CopyReport() {
    QApplication::clipboard()->setText(ReportText());
}

void FitDialog::SaveReport() {
    const std::optional<QString> chosen =
        dialogs_.SaveFileName(QStringLiteral("fit report.txt"), QStringLiteral("*.txt|*.txt"));
    if (!chosen)
        return;
    veltrane::WriteFileAtomically(QFile::encodeName(*chosen).toStdString(),
                                  ReportText().toStdString());
}
