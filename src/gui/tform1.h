// The main window. Its controls come from tform1.ui under their control names; every user
// action is one handler method named after its control and event. The implementation is
// split by subsystem:
//   tform1.cpp          construction (form set-up, handler bindings, start-up steps)
//   tform1_run.cpp      Run, the input check, publication of a sweep
//   tform1_charts.cpp   chart views (scale, temperature axis, carriers, sub-pages)
//   tform1_prompts.cpp  Advanced mode, field prompts, status bar, Exit, Version
//   tform1_dopants.cpp  dopant lists, material presets, species catalogue
//   tform1_clear.cpp    All Clear and the "defult" example
//   tform1_files.cpp    Open, Save As -> Data, CSV, chart pictures
//   tform1_reading.cpp  zoom and readout of the charts
#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QRect>
#include <memory>
#include <string>
#include <string_view>

#include "calculation.h"
#include "dialogs.h"
#include "ui_tform1.h"

class TAboutBox;
class TChartSeries;

// The buffer in which the data file's text is assembled before it is written. It is never
// shown, so it is a plain text rather than a hidden widget.
class TMemoBuffer {
  public:
    void Clear() { text_.clear(); }
    void AddLine(std::string_view line) {
        text_ += line;
        text_ += "\r\n";
    }
    void SetText(std::string text) { text_ = std::move(text); }
    const std::string &Text() const { return text_; }
    bool IsEmpty() const { return text_.empty(); }

  private:
    std::string text_;
};

class TForm1 : public QMainWindow, public Ui::TForm1 {
    Q_OBJECT
  public:
    // Without `dialogs` the window uses the real message boxes and file dialogs.
    explicit TForm1(std::unique_ptr<Dialogs> dialogs = nullptr, QWidget *parent = nullptr);
    ~TForm1() override;

    void SetAboutBox(TAboutBox *aboutBox) { AboutBox = aboutBox; }
    Dialogs &UserDialogs() { return *dialogs_; }

    // Status-bar panels: 0 prompts, 1 run progress.
    void SetStatusPanel(int panel, const QString &text);
    QString StatusPanel(int panel) const;

    // The chart series by chart and index in that chart's series list.
    TChartSeries *Series(QCustomPlot *chart, int index) const;

    // Where the Version command puts the About window for a main window with this outer
    // (frame) geometry: a quarter of the width and height in from its top-left corner.
    static QPoint AboutBoxPosition(const QRect &mainFrame);

    // Run (tform1_run.cpp)
    void RunR2Click();
    void CheckRunInputs();
    void CalculateCarriers();

    // Chart views (tform1_charts.cpp)
    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void RadioButton4Click();
    void CheckBox1Click();
    void CheckBox2Click();
    void PageControl2Change();

    // Advanced mode and prompts (tform1_prompts.cpp)
    void CheckBox3Click();
    void Edit1Change();
    void Edit2Change();
    void Edit3Change();
    void Edit4Change();
    void Edit5Change();
    void Edit6Change();
    void Edit7Change();
    void Edit8Change();
    void Edit9Change();
    void Edit10Change();
    void Edit14Change();
    void Edit15Change();
    void Edit16Change();
    void ComboBox1DropDown();
    void ComboBox2DropDown();
    void ComboBox3DropDown();
    void ExitX1Click();
    void VersionA1Click();

    // Dopant lists, presets, catalogue (tform1_dopants.cpp)
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void ComboBox1Change();
    void ComboBox2Change();
    void ComboBox3Change();

    // All Clear and the example (tform1_clear.cpp)
    void AllClear1Click();
    void defult1Click();

    // Files (tform1_files.cpp)
    void OpenO1Click();
    void Date1Click();
    void CSV1Click();
    void DensityofFreeCarrier1Click();
    void Fermienergylevel1Click();
    void Energybandgap1Click();

    // Calculation state. The SI-unit fields live in the core's record; the counts, cursors
    // and the result row are shared by several commands of the window.
    veltrane::CalculationState Calculation;
    int DonorCount = 0;
    int AcceptorCount = 0;
    int DonorCursor = 0;
    int AcceptorCursor = 0;
    int TableCursor = 0;
    int ResultRow = 0;
    QString LastFileName;
    QString MaterialName;
    TMemoBuffer Memo1;
    TAboutBox *AboutBox = nullptr;

    static constexpr int SpeciesCapacity = 50;

  private:
    class RunPublisher;
    using Handler = void (TForm1::*)();

    // Construction steps (tform1.cpp)
    void SetUpForm();
    void SetUpFonts();
    void SetUpCombos();
    void SetUpGrids();
    void SetUpStatusBar();
    void SetUpCharts();
    void SetUpChart(QCustomPlot *chart, const QString &foot, const QString &leftTitle);
    void SetUpChartReading(); // tform1_reading.cpp
    void BindMenus();
    void BindInputs();
    void BindViews();
    void InitCalculationState();
    void DisableSaveAs();
    void UncheckAdvancedMode();
    void HideMaterialPanel();
    void SelectStartPages();
    void WriteResultHeader();
    void WriteListHeaders();
    void SetDefaultTemperatures();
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

    // Runs a handler for a Qt signal: an error ends the command and is shown, and never
    // travels back into Qt.
    void Safely(Handler handler) noexcept;
    template <class Sender, class Signal> void Bind(Sender *sender, Signal signal, Handler handler);

    // Shared steps
    void ShowInputError(const QString &message);
    void ResetResults(); // blank used rows, 20 rows, header, empty series
    void BlankUsedResultRows();
    void ClearAllSeries();
    void SelectPage(QTabWidget *pages, QWidget *page); // runs no page-change handler
    void RescaleChart(QCustomPlot *chart);
    void RescaleAllCharts();
    void ReplotAllCharts();
    veltrane::RunInputs ReadRunInputs() const;
    veltrane::ParameterTexts ReadParameterTexts() const;
    void EmptyDopantLists();

    std::unique_ptr<Dialogs> dialogs_;
};
