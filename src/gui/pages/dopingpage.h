// The "Fig,(Doping dependence)" page: one dopant entry's density swept at one temperature (n, p
// and Ef against N) and over a range of temperatures (a colour map over T and N). The window
// owns it and hands it what it needs from the rest of the window through Hooks.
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
        // The window's current inputs, with the statistics its Run menu chooses.
        std::function<veltrane::RunInputs()> Inputs;
        // Field prompts and readouts: the status bar's first panel.
        std::function<void(const QString &)> Prompt;
        QLabel *Readout = nullptr;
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
    ChartSeries *Graph(int index) const; // 0 n, 1 p, 2 Ef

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

    Hooks hooks_;
    std::unique_ptr<Computation> computation_; // a background computation in progress
    QTimer *pollTimer_ = nullptr;
    QShortcut *escape_ = nullptr; // Esc cancels a map in progress, as it cancels a long run

    // The results on show and the sweeps they came from.
    std::unique_ptr<veltrane::DopingSweep> sweep_;
    std::unique_ptr<veltrane::DopingSweep> map_;
    std::vector<veltrane::DopingPoint> sweepPoints_;
    std::vector<veltrane::DopingPoint> mapPoints_;

    std::vector<ChartSeries *> graphs_; // n, p, Ef
    QCPItemStraightLine *typeLine_ = nullptr;
    QCPItemText *typeLabel_ = nullptr;
    std::vector<QCPAbstractItem *> invalidBands_;
    QCPColorMap *colorMap_ = nullptr;
    QCPColorScale *colorScale_ = nullptr;
    ChartSeries *contour_ = nullptr;
    ChartSeries *mapFrame_ = nullptr; // the map's extent, for the automatic view
    QString mapReadout_;
};
