// The main window. Its controls come from mainwindow.ui under their control names; every user
// action is one handler method named after its control and event. The implementation is split
// by subsystem into mainwindow_*.cpp beside this header; each group of methods below names its
// file, and DESIGN.md maps them all.
#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QRect>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "charts/chartseries.h"
#include "charts/measuredoverlay.h"
#include "dialogs.h"
#include "fit/fit.h"
#include "io/numtext.h"
#include "physics/calculation.h"
#include "resultstatus.h"
#include "transportchoice.h"
#include "ui_mainwindow.h"

class FitDialog;
class BandEdgeLines;
class EnergyDiagram;
class QTimer;
class RecentFiles;
class AboutBox;
class DopingPage;
class TransportPage;
class TransportDialog;
class MaterialModels;
class MaterialDialog;
namespace veltrane {
struct Material;
}

// The window's controls: the form's under their control names, then those made in code.
struct MainWindowControls : Ui::MainWindow {
    QMenu *RecentFiles1 = nullptr; // File -> "Recent files"
    // The doping dependence page (pages/dopingpage.*, inserted by mainwindow_doping.cpp).
    DopingPage *DopingPage1 = nullptr;
    QAction *OpenMeasuredData1 = nullptr;
    QAction *Fit1 = nullptr;
    // The "Energy diagram" sub-page, its picture command and the Fermi level chart's band
    // edges with their box (mainwindow_energydiagram.cpp).
    EnergyDiagram *EnergyDiagramPage = nullptr;
    BandEdgeLines *BandEdges = nullptr;
    QCheckBox *CheckBox4 = nullptr;
    QAction *EnergyDiagram1 = nullptr;
    // The "Mobility and resistivity" sub-page and Run -> "Transport..."
    // (mainwindow_transport.cpp).
    TransportPage *TransportPage1 = nullptr;
    QAction *Transport1 = nullptr;
    // Run -> "Material..." (mainwindow_materials.cpp); the heavy-doping options beside it are
    // MaterialModels'.
    QAction *Material1 = nullptr;
    // Shown over the right end of the progress bar while a long run is in progress.
    QPushButton *CancelButton = nullptr;
    QAction *CancelAction = nullptr; // Esc, enabled while a long run is in progress
};

// The controls are the window's own: its commands are the way to change what they show, and
// tests read and drive them through Controls().
class MainWindow : public QMainWindow, private MainWindowControls {
    Q_OBJECT
  public:
    // Without `dialogs` the window uses the real message boxes and file dialogs.
    explicit MainWindow(std::unique_ptr<Dialogs> dialogs = nullptr, QWidget *parent = nullptr);
    ~MainWindow() override;

    void SetAboutBox(AboutBox *aboutBox) { aboutBox_ = aboutBox; }
    const MainWindowControls &Controls() const { return *this; }
    Dialogs &UserDialogs() { return *dialogs_; }

    // Runs `action` as a handler is run: an error ends it and is shown, and never travels
    // back into Qt. For work started from outside the window's own signals.
    void Safely(const std::function<void()> &action) noexcept;

    // The status-bar prompt of an input field (also its tooltip); empty for other controls.
    static QString PromptOf(const QWidget *control);

    // Status-bar panels: 0 prompts, 1 run progress.
    void SetStatusPanel(int panel, const QString &text);
    QString StatusPanel(int panel) const;
    // What the result panel says for each page: the temperature run's pages and the doping
    // page; the panel shows the status of the page in view.
    ResultStatus RunStatus() const { return runStatus_; }
    ResultStatus DopingStatus() const { return dopingStatus_; }

    // The chart series by chart and index in that chart's series list, or by name.
    ChartSeries *Series(QCustomPlot *chart, int index) const;
    ChartSeries *Series(SeriesId id) const { return series_[static_cast<std::size_t>(id)]; }

    // Where the Version command puts the About window for a main window with this outer
    // (frame) geometry: a quarter of the width and height in from its top-left corner.
    static QPoint AboutBoxPosition(const QRect &mainFrame);

    // Run (mainwindow_run.cpp)
    void RunR2Click();
    void CheckRunInputs();
    void CalculateCarriers();
    // Esc or the Cancel button: stops a run in progress, keeping what it published so far.
    void CancelRunClick();
    bool RunInProgress() const { return background_ != nullptr; }

    // Chart views (mainwindow_charts.cpp)
    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void RadioButton4Click();
    void CheckBox1Click();
    void CheckBox2Click();
    void PageControl2Change();

    // Advanced mode and prompts (mainwindow_prompts.cpp)
    void CheckBox3Click();
    void ExitX1Click();
    void VersionA1Click();

    // Dopant lists, presets, catalogue (mainwindow_dopants.cpp)
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void ComboBox1Change();
    void ComboBox2Change();
    void ComboBox3Change();

    // All Clear and the example (mainwindow_clear.cpp)
    void AllClear1Click();
    void defult1Click();

    // Files (mainwindow_files.cpp)
    void OpenO1Click();
    void OpenDataFile(const QString &path); // Open after its dialog; also `veltrane FILE`
    void Date1Click();
    void CSV1Click();
    void DensityofFreeCarrier1Click();
    void Fermienergylevel1Click();
    void Energybandgap1Click();
    // The size the window first shows with: the controls have their designed geometry there
    // and grow as the window grows beyond it; the window is never made smaller.
    void SetFirstSize(QSize size);
    QSize FirstSize() const;
    // Remembered state (mainwindow_session.cpp): the view options and statistics, restored before
    // a file given at start-up is opened; the window's placement, once it shows; both saved
    // when the window closes.
    void RestoreOptions();
    void RestorePlacement();
    void SaveSession() const;
    // Whether the inputs differ from the document opened or saved last.
    bool HasUnsavedInputs() const { return document_ && *document_ != CurrentDocument(); }
    RecentFiles *Recent() const { return recent_; }
    // A chart picture's size: the chart's as shown (mainwindow_layout.cpp).
    QSize PictureSize(const QCustomPlot *chart) const;

    // Measured data and the fit (mainwindow_measured.cpp)
    void OpenMeasuredData1Click();
    void OpenMeasuredData(const QString &path);
    void Fit1Click();
    void ApplyFit(); // the fit dialog's Apply
    const MeasuredOverlay &Measured() const { return *measured_; }
    FitDialog *FitWindow() const { return fitDialog_; }
    // The "Energy diagram" sub-page and the Fermi level chart's band edges
    // (mainwindow_energydiagram.cpp): Save As -> Picture -> "Energy diagram", the "Band edges" box.
    void EnergyDiagram1Click();
    void CheckBox4Click();
    // The transport of the results (mainwindow_transport.cpp): Run -> "Transport...", the choice
    // it keeps, and its dialog.
    void Transport1Click();
    const TransportChoice &Transport() const { return transport_; }
    TransportDialog *TransportWindow() const { return transportDialog_; }
    // The material library and the heavy-doping options (mainwindow_materials.cpp): Run ->
    // "Material...", its dialog, and what a run reads beyond the nine fields.
    void Material1Click();
    MaterialModels &Models() const { return *models_; }
    MaterialDialog *MaterialWindow() const { return materialDialog_; }

    // State shared by several commands of the window.
    int DonorCount = 0;
    int AcceptorCount = 0;
    int ResultRow = 0;
    QString LastFileName;
    QString MaterialName;

  protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

  private:
    // The inputs the results on show were computed from (statistics included), as their run
    // started; none before a run and after a reset.
    std::optional<veltrane::RunInputs> ResultInputs;
    // The statistics the results on show were computed with (what Save As -> Data writes).
    veltrane::CarrierStatistics ResultStatistics = veltrane::CarrierStatistics::Boltzmann;
    // The material those inputs were of (the transport's model depends on it).
    std::string ResultMaterial;

    class RunPublisher;
    class BackgroundRun;
    using Handler = void (MainWindow::*)();

    // The nine parameter edits and the texts they hold, in the order of ParameterTexts: three
    // temperatures, then the material's six.
    using ParameterField =
        std::pair<QLineEdit * Ui::MainWindow::*, std::string veltrane::ParameterTexts::*>;
    static const std::array<ParameterField, 9> ParameterFields;
    static std::span<const ParameterField> TemperatureFields() {
        return std::span(ParameterFields).first(3);
    }
    static std::span<const ParameterField> MaterialFields() {
        return std::span(ParameterFields).subspan(3);
    }
    // The texts a fresh window and All Clear show: the temperatures 10 to 1000 K in steps of 10.
    static veltrane::ParameterTexts DefaultParameterTexts();

    // One dopant list's controls, so that donors and acceptors share one set of rules.
    struct DopantList {
        StringGrid *Grid;
        int &Count;
        DropDownComboBox *Species;
        QLineEdit *Energy;
        QLineEdit *Density;
        const char *Placeholder;
        bool Donor; // which side of the material's catalogue the species is looked up in
    };
    DopantList Donors();
    DopantList Acceptors();
    // A message that names its field: "Step [K]: 'abc' is not a valid floating point value"
    // for the window's input that holds a text the conversion refused.
    QString NamedMessage(const veltrane::ConversionError &error) const;
    // An input field's name in messages: its label and unit as the form shows them.
    static QString FieldName(const QWidget *field);

    // Construction steps (mainwindow.cpp)
    void SetUpForm();
    void SetUpAccessKeys();
    void SetUpFonts();
    void SetUpCombos();
    void SetUpGrids();
    void SetUpStatusBar();
    void SetUpCharts();
    void SetUpChart(QCustomPlot *chart, const QString &foot, const QString &leftTitle);
    void SetUpChartReading(); // mainwindow_reading.cpp
    void BindMenus();
    void BindInputs();
    void BindViews();
    void DisableSaveAs();
    void UncheckAdvancedMode();
    void HideMaterialPanel();
    void SelectStartPages();
    void WriteResultHeader();
    void WriteListHeaders();
    void SetDefaultParameters();
    void MakeClassificationReadOnly();
    void ActivateConcentrationSeries();
    void CheckBothCarriers();
    void ChooseSemilogScale();
    void ChooseInverseTemperature();
    void HidePointerGroup();
    void SetUpProgressBar();
    void DisableStatusBar();
    void HideHelpItem();
    void RepaintChart1();
    void SetUpCancel();
    void SetUpDopingPage(); // mainwindow_doping.cpp
    void SetUpTransport();  // mainwindow_transport.cpp
    void SetUpMaterials();  // mainwindow_materials.cpp
    void FillMaterialBox(); // mainwindow_materials.cpp: the library's items, the text kept
    // The sample is of a library material (its models; nullptr: a typed one), its fields greyed
    // when they cannot hold those models.
    void ShowMaterialModels(const veltrane::Material *material);
    // The fields greyed, or not, for the models the sample reads now.
    void MarkMaterialFields();
    // An edit of a greyed field turns the sample into Original with the texts on show.
    void MaterialFieldEdited();
    void ApplyTransportChoice();
    // The choice the pages compute with (a data file's, or the Transport dialog's).
    void UseTransportChoice(const TransportChoice &choice);
    // The material of the inputs on show, as the transport names it; empty while none is chosen.
    std::string CurrentMaterial() const;
    // Save As -> Picture of a chart at its size on screen.
    void SaveChartPictureAs(QCustomPlot *chart);
    void SetUpMeasuredData(); // mainwindow_measured.cpp
    veltrane::FitCarrier MajorityCarrier() const;
    void SetUpToolTips();
    // An input field's text change (a combo box's list opening) shows its prompt.
    void BindPrompts();
    void ShowPrompt(const QWidget *control);
    // How the window grows (mainwindow_layout.cpp)
    class WindowLayout;
    struct WindowLayoutDeleter {
        void operator()(WindowLayout *layout) const;
    };
    void SetUpLayout();
    // Remembered state, recent files, title (mainwindow_session.cpp)
    void SetUpSession();
    void NoteDataFile(const QString &path); // opened or saved: the title and recent files
    void ForgetDataFile();
    void OpenRecentFile(const QString &path);
    // The inputs as a document: what Open read or Save As -> Data wrote, against what the
    // window holds now (the title's [*], the question before Exit and Open). Without a
    // document (at start, after All Clear or the example) nothing is ever unsaved.
    struct Document {
        std::string Material;
        veltrane::RunInputs Inputs; // the statistics left out: the menu's choice is no input
        bool operator==(const Document &) const = default;
    };
    Document CurrentDocument() const;
    void NoteDocument(); // the window's inputs are now the document's
    // After an edit of any input, once the edit is complete (the lists' counts change after
    // their cells): the [*] mark and the results that no longer match the inputs.
    void WatchInputs();
    void InputsMayHaveChanged();
    // Asks whether to save unsaved inputs first; false when the user cancels.
    bool MayLeaveDocument();
    std::optional<Document> document_;
    QTimer *inputsChanged_ = nullptr;
    RecentFiles *recent_ = nullptr;
    QString caption_;
    // The result panel (mainwindow_prompts.cpp).
    void SetRunStatus(ResultStatus status);
    void SetDopingStatus(ResultStatus status);
    void ShowResultStatus();
    ResultStatus runStatus_ = ResultStatus::None;
    ResultStatus dopingStatus_ = ResultStatus::None;
    void ApplyLayout();
    void FitResultColumns();
    void FitPalette();
    std::unique_ptr<WindowLayout, WindowLayoutDeleter> layout_;

    // Runs a handler for a Qt signal: an error ends the command and is shown, and never
    // travels back into Qt.
    void Safely(Handler handler) noexcept;
    // Defined here, not in one of the window's source files: every file that binds a signal
    // needs the definition, as an optimised build inlines away the instantiations of others.
    template <class Sender, class Signal>
    void Bind(Sender *sender, Signal signal, Handler handler) {
        connect(sender, signal, this, [this, handler] { Safely(handler); });
    }

    // Shared steps
    void ShowInputError(const QString &message);
    void ResetResults(); // blank used rows, the initial rows, header, empty series
    // Asks for a name (the same-name question included) and writes `text` there atomically.
    // The extension of the filter's only pattern is added to a name typed without one. True
    // when the file was written.
    bool SaveTextAs(const QString &namePattern, const QString &filter, const std::string &text);
    // The statistics the Run menu's item chooses for the next run.
    veltrane::CarrierStatistics ChosenStatistics() const;
    // Captions on the Data and chart pages naming the results' statistics; none when empty.
    void ShowResultStatistics(std::optional<veltrane::CarrierStatistics> statistics);
    // What the run on show warns of: its inputs' plausibility as it starts, then where its rows
    // are not to be trusted. The notice is chosen by the first warning's kind, the status bar
    // says that warning in full; an empty list takes the notice away.
    void ShowRunWarnings(const std::vector<veltrane::Warning> &warnings);
    void BlankUsedResultRows();
    void ClearAllSeries();
    // Runs no page-change handler; the view options still follow the sub-page shown.
    void SelectPage(QTabWidget *pages, QWidget *page);
    void RescaleChart(QCustomPlot *chart);
    void RescaleAllCharts();
    void ReplotAllCharts();
    void ShowTemperatureAxis(TemperatureAxis axis);
    void ShowCarrier(Quantity carrier, QCheckBox *box, QCheckBox *otherBox);
    veltrane::RunInputs ReadRunInputs() const;
    veltrane::ParameterTexts ReadParameterTexts() const;
    // Sets the edits' texts in table order; an edit whose text changes shows its prompt.
    void WriteParameterTexts(const veltrane::ParameterTexts &texts,
                             std::span<const ParameterField> fields = ParameterFields);
    // Puts an entry into the list's next row, growing the grid past its four entry rows.
    static void AppendEntry(const DopantList &list, const QString &species, const QString &energy,
                            const QString &density);
    void AddEntry(const DopantList &list);
    static void DeleteLastEntry(const DopantList &list);
    void LookUpSpecies(const DopantList &list);
    void EmptyDopantLists();
    void OfferCatalogue(); // the species boxes' items: the material box's catalogue

    // Energy diagram and band edges (mainwindow_energydiagram.cpp)
    void SetUpEnergyDiagram();
    void ShowViewOptionsOfPage();
    void SetCarrierOptionsEnabled(bool enabled);
    void ShowResultsInDiagram();
    void ResultsShown(); // the results on show have changed

    // Long runs (mainwindow_run.cpp)
    void PublishQueuedResults();
    void EndBackgroundRun(bool cancelled);
    void SetRunControlsEnabled(bool enabled);

    std::unique_ptr<Dialogs> dialogs_;
    std::array<ChartSeries *, kSeriesCount> series_{}; // owned by their charts
    // Deletes in mainwindow_run.cpp, where a BackgroundRun is complete.
    struct BackgroundRunDeleter {
        void operator()(BackgroundRun *run) const;
    };
    using BackgroundRunPtr = std::unique_ptr<BackgroundRun, BackgroundRunDeleter>;
    BackgroundRunPtr background_;      // the long run in progress, if any
    QTimer *publishTimer_ = nullptr;   // publishes a long run's queue at the repaint interval
    QLabel *validityNotice_ = nullptr; // under the statistics caption of the chart page
    std::vector<veltrane::Warning> runWarnings_; // what the notice shows
    std::unique_ptr<MeasuredOverlay> measured_;  // its series are Chart1's
    FitDialog *fitDialog_ = nullptr;             // owned by the window once opened
    TransportChoice transport_;                  // Run -> "Transport...", remembered
    TransportDialog *transportDialog_ = nullptr; // owned by the window once opened
    MaterialModels *models_ = nullptr;           // a child of the window
    MaterialDialog *materialDialog_ = nullptr;   // owned by the window once opened
    AboutBox *aboutBox_ = nullptr;               // the Version command's window, if any
};
