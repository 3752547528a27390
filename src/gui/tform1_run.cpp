// The Run command: the input check, the reset of the results and the publication of a
// sweep into the table, the charts, the progress bar and the status bar.
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "chartseries.h"
#include "inputcheck.h"
#include "numtext.h"
#include "tform1.h"

namespace {

// Truncation toward zero into the range a progress bar takes.
int TruncToInt(double value) {
    if (!(value == value))
        return 0;
    const double limited =
        std::clamp(std::trunc(value), static_cast<double>(std::numeric_limits<int>::min()),
                   static_cast<double>(std::numeric_limits<int>::max()));
    return static_cast<int>(limited);
}

// The window repaints at most this often during a sweep, and once more at its end; a
// repaint that itself takes long (large charts in view) stretches the interval so that
// drawing never dominates the sweep.
constexpr qint64 RepaintIntervalMs = 30;

// The number of rows the sweep will publish, when the temperature texts tell it.
std::optional<std::size_t> ExpectedRows(const veltrane::ParameterTexts &texts) {
    try {
        return veltrane::CountTemperatures(veltrane::ParseNumber(texts.Start),
                                           veltrane::ParseNumber(texts.End),
                                           veltrane::ParseNumber(texts.Step));
    } catch (const veltrane::ConversionError &) {
        return std::nullopt; // the sweep itself reports the text
    }
}

} // namespace

// The window's side of a sweep: the core calls it in sweep order, and it writes what the
// user sees. Points and rows are buffered and shown at each repaint, so the per-temperature
// cost stays a few stores.
class TForm1::RunPublisher final : public veltrane::SweepPublisher {
  public:
    explicit RunPublisher(TForm1 &form) : form_(form) {
        form_.StringGrid1->Model()->SetDeferred(true);
        clock_.start();
    }
    ~RunPublisher() override {
        // Also on an error: whatever was published becomes visible.
        Show();
        form_.StringGrid1->Model()->SetDeferred(false);
    }

    void Classification(veltrane::SampleType type) override {
        const veltrane::Classification texts = veltrane::ClassificationTexts(type);
        form_.Edit11->setText(QString::fromUtf8(texts.Majority));
        form_.Edit12->setText(QString::fromUtf8(texts.Minority));
        form_.Edit13->setText(QString::fromUtf8(texts.Type));
        clock_.start();
    }

    void Progress(double temperature, double start, double end) override {
        // A range below 1 K truncates to a maximum of 0, which Qt draws as an endless busy
        // animation that outlives the run; a maximum of 1 shows the same empty bar the
        // position of 0 means.
        const int maximum = std::max(1, TruncToInt(end - start));
        if (form_.ProgressBar1->maximum() != maximum)
            form_.ProgressBar1->setRange(0, maximum);
        form_.ProgressBar1->setValue(TruncToInt(temperature - start));
        const int percent = TruncToInt(temperature * 100 / end);
        if (percent != lastPercent_) {
            lastPercent_ = percent;
            form_.SetStatusPanel(1, QString::number(percent) + QLatin1Char('%'));
        }
        if (clock_.elapsed() >= interval_) {
            QElapsedTimer cost;
            cost.start();
            Show();
            form_.repaint();
            interval_ = std::max(RepaintIntervalMs, 3 * cost.elapsed());
            clock_.restart();
        }
    }

    void Row(const veltrane::ResultRecord &record) override {
        TResultGrid *grid = form_.StringGrid1;
        if (form_.ResultRow >= grid->RowCount())
            grid->SetRowCount(grid->RowCount() + 1);
        grid->SetRecord(form_.ResultRow, record);
        const double inverse = 1000 / record.Temperature;
        const auto add = [this](SeriesId id, double x, double y) {
            form_.Series(id)->AddPoint(x, y);
        };
        add(SeriesId::ElectronsInverse, inverse, record.ElectronDensity);
        add(SeriesId::HolesInverse, inverse, record.HoleDensity);
        add(SeriesId::ElectronsKelvin, record.Temperature, record.ElectronDensity);
        add(SeriesId::HolesKelvin, record.Temperature, record.HoleDensity);
        add(SeriesId::FermiKelvin, record.Temperature, record.FermiLevel);
        add(SeriesId::FermiInverse, inverse, record.FermiLevel);
        add(SeriesId::GapKelvin, record.Temperature, record.BandGap);
        add(SeriesId::GapInverse, inverse, record.BandGap);
        ++form_.ResultRow;
    }

    void Completion() override {
        form_.ProgressBar1->setValue(0);
        form_.SelectPage(form_.PageControl1, form_.TabSheet2);
        form_.SelectPage(form_.PageControl2, form_.TabSheet4);
        form_.SaveS1->menuAction()->setEnabled(true);
        form_.SetStatusPanel(1, QStringLiteral("Complete"));
        for (TChartSeries *series : form_.series_) {
            series->Flush();
            series->Squeeze();
        }
        form_.StringGrid1->Model()->Squeeze();
        Show();
        form_.ReplotAllCharts();
        form_.repaint();
    }

  private:
    // Hands the buffered points and rows to the charts and the table.
    void Show() {
        for (TChartSeries *series : form_.series_)
            series->Flush();
        form_.StringGrid1->Model()->Sync();
        form_.RescaleAllCharts();
        // Hidden charts are drawn when the run completes.
        for (QCustomPlot *chart : {form_.Chart1, form_.Chart2, form_.Chart3})
            if (chart->isVisible())
                chart->replot();
    }

    TForm1 &form_;
    QElapsedTimer clock_;
    qint64 interval_ = RepaintIntervalMs;
    int lastPercent_ = std::numeric_limits<int>::min();
};

void TForm1::RunR2Click() {
    CheckRunInputs();
}

void TForm1::ShowInputError(const QString &message) {
    dialogs_->MessageBox(message, QStringLiteral("Error"), Dialogs::Buttons::Ok);
}

veltrane::RunInputs TForm1::ReadRunInputs() const {
    veltrane::RunInputs inputs;
    inputs.Parameters = ReadParameterTexts();
    const auto readList = [](const TStringGrid *grid, int count) {
        std::vector<veltrane::DopantEntry> entries;
        for (int row = 1; row <= count; ++row)
            entries.push_back({grid->Cell(0, row).toStdString(), grid->Cell(1, row).toStdString(),
                               grid->Cell(2, row).toStdString()});
        return entries;
    };
    inputs.Donors = readList(StringGrid2, DonorCount);
    inputs.Acceptors = readList(StringGrid3, AcceptorCount);
    return inputs;
}

void TForm1::CheckRunInputs() {
    const veltrane::CheckOutcome outcome = veltrane::CheckRunParameters(ReadParameterTexts());
    if (!outcome.Passed) {
        ShowInputError(QString::fromStdString(outcome.Message));
        if (outcome.SwitchesAdvancedMode)
            CheckBox3->setChecked(true);
        return;
    }
    ResetResults();
    CalculateCarriers();
}

void TForm1::BlankUsedResultRows() {
    do {
        StringGrid1->BlankRow(ResultRow);
        --ResultRow;
    } while (ResultRow > 0);
}

void TForm1::ClearAllSeries() {
    for (TChartSeries *series : series_)
        series->Clear();
}

void TForm1::ResetResults() {
    BlankUsedResultRows();
    StringGrid1->SetRowCount(veltrane::InitialResultRows);
    WriteResultHeader();
    ClearAllSeries();
    ShowResultStatistics(std::nullopt);
}

veltrane::CarrierStatistics TForm1::ChosenStatistics() const {
    return FermiDiracstatistics1->isChecked() ? veltrane::CarrierStatistics::FermiDirac
                                              : veltrane::CarrierStatistics::Boltzmann;
}

void TForm1::ShowResultStatistics(std::optional<veltrane::CarrierStatistics> statistics) {
    QString caption;
    if (statistics)
        caption = *statistics == veltrane::CarrierStatistics::FermiDirac
                      ? QStringLiteral("Fermi-Dirac statistics")
                      : QStringLiteral("Boltzmann statistics");
    // The Data page's caption sizes itself like the form's other plain labels; the chart
    // page's is centred in its box under the scroll buttons.
    Label43->setText(caption);
    Label43->adjustSize();
    Label44->setText(caption);
}

void TForm1::CalculateCarriers() {
    veltrane::RunInputs inputs = ReadRunInputs();
    inputs.Statistics = ChosenStatistics();
    // Named from the start: a sweep that stops early leaves its rows on show.
    ResultStatistics = inputs.Statistics;
    ShowResultStatistics(ResultStatistics);
    // Room for every row up front, so a long sweep does not hold twice its table while
    // the storage grows.
    if (const auto steps = ExpectedRows(inputs.Parameters))
        StringGrid1->Model()->Reserve(*steps);
    // The sweep counts rows from 1 as soon as it starts reading, before a dopant cell that
    // is no number can end it.
    ResultRow = 1;
    RunPublisher publisher(*this);
    veltrane::CalculateCarriers(inputs, publisher);
}
