// The "Mobility and resistivity" sub-page: the transport of the run on show against T, from the
// core's transport functions for the run's published rows. The electron, hole and Hall
// mobilities, the resistivity and the Hall coefficient, one chart each, with the temperatures
// where R_H changes sign marked. The window owns the page and hands it what it needs through
// Hooks.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "io/measured.h"
#include "physics/calculation.h"
#include "transport/transport.h"
#include "transportchoice.h"
#include "ui_transportpage.h"

class QLabel;
class QCPItemText;
class QCPAbstractItem;
class ChartSeries;

class TransportPage final : public QWidget, public Ui::TransportPage {
    Q_OBJECT
  public:
    // The run on show: the inputs it started with (statistics included) and its material.
    struct Run {
        veltrane::RunInputs Inputs;
        std::string Material;
    };
    struct Hooks {
        // The run whose results are on show, if any.
        std::function<std::optional<Run>()> Results;
        // Its published rows from the `first`-th on, in sweep order.
        std::function<std::vector<veltrane::ResultRecord>(std::size_t first)> Records;
        // The Transport dialog's choice.
        std::function<TransportChoice()> Choice;
        // Prompts and readouts: the status bar's first panel.
        std::function<void(const QString &)> Prompt;
        QLabel *Readout = nullptr;
        // Runs a handler as the window runs its own: an error is shown, never thrown to Qt.
        std::function<void(const std::function<void()> &)> Safely;
        // Save As -> Picture of a chart as shown, and Save As -> CSV of some text.
        std::function<void(QCustomPlot *)> SavePicture;
        std::function<void(const std::string &)> SaveCsv;
    };

    explicit TransportPage(Hooks hooks, QWidget *parent = nullptr);

    // The results on show have changed (a run's reset, rows published, its end): drawn now
    // when the page is in view, else when it comes into view. Rows added to the same run are
    // added to what is drawn.
    void ResultsChanged();
    // The Transport dialog's choice has changed: everything is computed anew.
    void ChoiceChanged();
    // Brings what is drawn up to date with the results, if it is not.
    void Update();
    bool Stale() const { return stale_; }

    // What is drawn: the rows' temperatures and transport, the temperatures where R_H changes
    // sign, what the page says instead of curves (empty when it draws them) and the model's
    // description.
    const std::vector<veltrane::ResultRecord> &Records() const { return records_; }
    const std::vector<veltrane::transport::TransportQuantities> &Rows() const { return rows_; }
    const std::vector<double> &SignChanges() const { return signChanges_; }
    QString Refusal() const { return refusal_; }
    QString ModelDescription() const { return description_; }
    // The chart in view, and its CSV: the bytes of `veltrane-cli run --csv --transport`.
    QCustomPlot *ShownChart() const;
    std::string Csv() const;

    // The charts' series: 0 mu_n, 1 mu_p, 2 mu_H (mobility chart), 3 rho, 4 R_H where positive,
    // 5 -R_H where negative (|R_H| on the Hall chart's logarithmic axis).
    ChartSeries *Series(int index) const { return series_.at(static_cast<std::size_t>(index)); }
    // Measured points (File -> "Open measured data..."): the file's mu_H, rho and R_H as markers
    // on their charts, under the legend entry "measured"; they stay through runs and choices
    // until replaced or cleared. A file without them clears what was shown.
    void ShowMeasured(const veltrane::MeasuredData &points);
    void ClearMeasured();
    // 0 mu_H (mobility chart), 1 rho, 2 R_H where positive, 3 -R_H where negative.
    ChartSeries *MeasuredSeries(int index) const {
        return measured_.at(static_cast<std::size_t>(index));
    }

    // The labels of the sign changes on the Hall chart.
    QStringList SignChangeLabels() const;
    QCPItemText *Hint(QCustomPlot *chart) const;

    // Handlers
    void ViewChange();
    void PictureButtonClick();
    void CsvButtonClick();

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    struct Chart {
        QCustomPlot *Plot;
        QCPItemText *Hint;
        QCPTextElement *Title;
        std::vector<QCPAbstractItem *> Marks; // range shades, sign-change lines and labels
        std::vector<std::pair<QCPItemRect *, QCPItemText *>> Shades; // with their labels
        std::vector<QCPItemText *> SignLabels;
    };

    void SetUpCharts();
    void Clear(const QString &hint);
    void Recompute();
    void AddRows(std::vector<veltrane::ResultRecord> records);
    void DrawMarks();
    void ShowAll(bool follow);
    void ShowLegends();
    static void PlaceLabels(const Chart &chart);
    std::vector<Chart> &Charts() { return charts_; }

    Hooks hooks_;
    bool stale_ = true;

    // What the drawing was computed from, and its setup.
    std::optional<Run> run_;
    TransportChoice choice_;
    std::optional<veltrane::CarrierRun> carrierRun_;
    std::optional<veltrane::transport::TransportSetup> setup_;

    std::vector<veltrane::ResultRecord> records_;
    std::vector<veltrane::transport::TransportQuantities> rows_;
    std::vector<double> hallCoefficients_;
    std::vector<double> signChanges_;
    QString refusal_;
    QString description_;

    std::vector<Chart> charts_; // mobility, resistivity, Hall coefficient
    std::vector<ChartSeries *> series_;
    std::vector<ChartSeries *> measured_;
};
