// The "Fig,(Doping dependence)" page: one dopant entry's density swept at one temperature (n, p
// and Ef against N, or the resistivity against N) and over a range of temperatures (a colour
// map over T and N), and the densities of the entry that give a resistivity. The window owns it
// and hands it what it needs from the rest of the window through Hooks.
#pragma once

#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "physics/dopingsweep.h"
#include "resultstatus.h"
#include "transport/resistivity.h"
#include "transportchoice.h"
#include "ui_dopingpage.h"

class QLabel;
class QShortcut;
class QMouseEvent;
class QTimer;
class QCPColorMap;
class QCPColorScale;
class QCPItemStraightLine;
class QCPItemText;
class ChartSeries;

class DopingPage : public QWidget, public Ui::DopingPage {
    Q_OBJECT
  public:
    struct Hooks {
        // The window's current inputs, with the statistics its Run menu chooses, and their
        // material.
        std::function<veltrane::RunInputs()> Inputs;
        std::function<std::string()> Material;
        // The Transport dialog's choice (the resistivity's mobility model and options).
        std::function<TransportChoice()> Transport;
        // Field prompts and readouts: the status bar's first panel.
        std::function<void(const QString &)> Prompt;
        QLabel *Readout = nullptr;
        // The status bar's result panel: what became of the page's last Run.
        std::function<void(ResultStatus)> Status;
        // Runs a handler as the window runs its own: an error is shown, never thrown to Qt.
        std::function<void(const std::function<void()> &)> Safely;
        // Save As -> Picture of a chart as shown, and Save As -> CSV of some text.
        std::function<void(QCustomPlot *)> SavePicture;
        std::function<void(const std::string &)> SaveCsv;
    };

    explicit DopingPage(Hooks hooks, QWidget *parent = nullptr);
    ~DopingPage() override;

    // Offers the window's dopant entries in the species box, keeping the one chosen if it is
    // still there.
    void RefreshSpecies();

    // Handlers
    void RunButtonClick();
    void DopingCancelButtonClick();
    void PictureButtonClick();
    void CsvButtonClick();
    void ViewChange();
    // "ρ against N": the sweep's resistivity instead of n, p and Ef.
    void ResistivityCheckClick();
    // Enter in "ρ [Ω·cm] → N": every density of the swept entry (1E10 to 1E21 cm^-3) that gives
    // the resistivity at the sweep's temperature, the rest of the sample as it is.
    void ResistivityEditEnter();
    // The Transport dialog's choice has changed: the resistivity on show follows it.
    void TransportChanged();
    // The window's inputs may have changed: results of other inputs are greyed "from the
    // previous inputs" until Run computes them again.
    void CompareInputs();
    bool ShowsPreviousInputs() const;

    // A sweep and map of at most this many points together are computed before Run returns;
    // larger ones in the background.
    static constexpr std::size_t SynchronousPoints = 20000;
    bool InProgress() const { return computation_ != nullptr; }

    // What was computed last: the sweep at one temperature and the map.
    const std::vector<veltrane::DopingPoint> &SweepPoints() const { return sweepPoints_; }
    const std::vector<veltrane::DopingPoint> &MapPoints() const { return mapPoints_; }
    // The CSV of the sub-page shown.
    std::string ShownCsv() const;
    // The density the vertical line marks, if shown.
    std::optional<double> TypeChangeLine() const;
    QCPColorMap *Map() const { return colorMap_; }
    ChartSeries *Contour() const { return contour_; }
    // The map's cells where Boltzmann statistics does not hold, each marked with a cross (on a
    // dense map every k-th cell each way).
    ChartSeries *InvalidCells() const { return invalidCells_; }
    ChartSeries *Graph(int index) const; // 0 n, 1 p, 2 Ef
    // The resistivity of each sweep point (against N), when shown; the densities the field's
    // resistivity came to, with their markers on the resistivity chart.
    ChartSeries *ResistivityGraph() const { return rho_; }
    const std::vector<veltrane::transport::TransportQuantities> &SweepTransport() const {
        return sweepTransport_;
    }
    const std::vector<veltrane::transport::ResistivityPoint> &FoundDensities() const {
        return roots_;
    }
    ChartSeries *FoundMarks() const { return rootMarks_; }
    // What the chart says instead of a curve (a refused model), empty when it draws one.
    QString ChartHint() const;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    struct Computation;

    void SetUpCharts();
    void BindInputs();
    void StartComputation(std::unique_ptr<Computation> computation);
    void PollComputation();
    void Finish(bool complete);
    void ShowSweep();
    void ShowMap();
    void ShowMapReadout(QMouseEvent *event);
    void SetRunning(bool running);
    void SetStatus(ResultStatus status);
    // A field's number; a text that is no number is refused naming the field ("From[cm^-3]").
    double FieldNumber(const QLineEdit *edit) const;
    QString FieldName(const QLineEdit *edit) const;
    void ShowResistivity();
    void ShowFoundDensities();

    Hooks hooks_;
    std::unique_ptr<Computation> computation_; // a background computation in progress
    QTimer *pollTimer_ = nullptr;
    QShortcut *escape_ = nullptr; // Esc cancels a map in progress, as it cancels a long run

    // The results on show and the sweeps they came from.
    std::unique_ptr<veltrane::DopingSweep> sweep_;
    std::unique_ptr<veltrane::DopingSweep> map_;
    std::vector<veltrane::DopingPoint> sweepPoints_;
    std::vector<veltrane::DopingPoint> mapPoints_;
    // The sweep's inputs and material as Run read them, and the transport of its points
    // (computed when the resistivity is first shown).
    veltrane::RunInputs sweepInputs_;
    std::string sweepMaterial_;
    std::vector<veltrane::transport::TransportQuantities> sweepTransport_;
    // The field's last answer and what it was asked.
    std::vector<veltrane::transport::ResistivityPoint> roots_;
    std::optional<double> target_;
    veltrane::RunInputs rootInputs_;
    std::string rootMaterial_;
    std::optional<veltrane::DopantSelection> rootSpecies_;

    std::vector<ChartSeries *> graphs_; // n, p, Ef
    QCPItemStraightLine *typeLine_ = nullptr;
    QCPItemText *typeLabel_ = nullptr;
    std::vector<QCPAbstractItem *> invalidBands_;
    QCPColorMap *colorMap_ = nullptr;
    QCPColorScale *colorScale_ = nullptr;
    ChartSeries *contour_ = nullptr;
    ChartSeries *mapFrame_ = nullptr; // the map's extent, for the automatic view
    ChartSeries *invalidCells_ = nullptr;
    QCPItemText *nSide_ = nullptr; // "n-type" and "p-type" on their sides of n = p
    QCPItemText *pSide_ = nullptr;
    ChartSeries *rho_ = nullptr;
    ChartSeries *rootMarks_ = nullptr;
    QCPItemStraightLine *targetLine_ = nullptr;
    QCPItemText *hint_ = nullptr;
    QString mapReadout_;
};
