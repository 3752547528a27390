// Construction of the main window: the form description, the handler bindings and the
// start-up steps, in that order.
#include "tform1.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <tuple>

#include "chartseries.h"
#include "fonts.h"
#include "qtdialogs.h"
#include "resultgrid.h"

namespace {

// The results table's rows: the points of the series against T, which a run fills in its order
// (rising temperatures) with every published value.
class SeriesResults final : public ResultSource {
  public:
    explicit SeriesResults(const TForm1 &form) : form_(form) {}
    veltrane::ResultRecord At(std::size_t index) const override {
        const int point = static_cast<int>(index);
        const auto value = [&](SeriesId id) { return form_.Series(id)->PointAt(point).value; };
        const QCPGraphData electrons = form_.Series(SeriesId::ElectronsKelvin)->PointAt(point);
        return {electrons.key, electrons.value, value(SeriesId::HolesKelvin),
                value(SeriesId::FermiKelvin), value(SeriesId::GapKelvin)};
    }

  private:
    const TForm1 &form_;
};

} // namespace

TForm1::TForm1(std::unique_ptr<Dialogs> dialogs, QWidget *parent)
    : QMainWindow(parent), dialogs_(std::move(dialogs)) {
    if (!dialogs_)
        dialogs_ = std::make_unique<QtDialogs>(this);
    SetUpForm();
    BindMenus();
    BindInputs();
    BindViews();
    SetUpEnergyDiagram();

    // The state a fresh window shows. Some steps run handlers through the signals bound
    // above, as a user's change would: the default temperatures show their prompts, and the
    // carrier boxes and the axis options set the chart views.
    // Menus, mode and pages: nothing to save before a run, the simple mode, the input page.
    DisableSaveAs();
    UncheckAdvancedMode();
    HideMaterialPanel();
    SelectStartPages();
    // Tables and inputs.
    WriteResultHeader();
    WriteListHeaders();
    SetDefaultParameters();
    MakeClassificationReadOnly();
    // Chart views: both carriers, semilog, against 1000/T.
    ActivateConcentrationSeries();
    CheckBothCarriers();
    ChooseSemilogScale();
    ChooseInverseTemperature();
    HidePointerGroup();
    // Progress, status and help.
    SetUpProgressBar();
    DisableStatusBar();
    HideHelpItem();
    RepaintChart1();
    SetUpCancel();
    SetUpDopingPage();
    SetUpMeasuredData();
    ShowRunWarnings({}); // the validity notice exists, hidden, before the layout takes it in
    SetUpLayout();
    SetUpSession();
    SetUpToolTips();
}

// ---------------------------------------------------------------------------------------
// The form description

void TForm1::SetUpForm() {
    setupUi(this);
    SetUpFonts();
    SetUpCombos();
    SetUpGrids();
    SetUpStatusBar();
    SetUpCharts();
}

void TForm1::SetUpFonts() {
    setFont(WindowFont());
    // Group boxes in the classic way: the caption sits on the frame line, so the controls
    // placed close under it stay clear of it.
    setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 6px; top: -1px; padding: 0px 2px; }"
        "QHeaderView::section { padding: 0px 0px 0px 1px; border: 0px;"
        " border-right: 1px solid palette(mid); border-bottom: 1px solid palette(mid);"
        " background: palette(button); }"));
    // Plain labels size themselves to their text, as the form's auto-sized labels do;
    // centred and rich-text labels keep the box the form gives them.
    for (QLabel *label : centralWidget()->findChildren<QLabel *>()) {
        if (label->parentWidget() == StatusBar1 || label->textFormat() == Qt::RichText ||
            (label->alignment() & Qt::AlignHCenter))
            continue;
        label->adjustSize();
    }
}

void TForm1::SetUpCombos() {
    for (TComboBox *box : {ComboBox1, ComboBox2, ComboBox3})
        box->Configure();
    // The donor list ends in a single blank, an item a .ui file cannot hold.
    ComboBox1->AddItem(QStringLiteral(" "));
    ComboBox3->SetText(QStringLiteral("Materials"));
    ComboBox1->SetText(QStringLiteral("Donor"));
    ComboBox2->SetText(QStringLiteral("Acceptor"));
}

void TForm1::SetUpGrids() {
    StringGrid1->SetColWidths({81, 165, 149, 119, 105});
    StringGrid2->SetColWidths({53, 68, 112});
    StringGrid3->SetColWidths({53, 68, 117});
}

void TForm1::SetUpStatusBar() {
    // A disabled status bar still reads normally; only input is refused.
    for (QLabel *panel : {StatusPanel0, StatusPanel1}) {
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Disabled, QPalette::WindowText,
                         palette.color(QPalette::Active, QPalette::WindowText));
        panel->setPalette(palette);
    }
}

void TForm1::SetUpChart(QCustomPlot *chart, const QString &foot, const QString &leftTitle) {
    chart->setBackground(Qt::white);
    chart->legend->setVisible(false);
    chart->plotLayout()->insertRow(0);
    chart->plotLayout()->addElement(0, 0, new QCPTextElement(chart, QString(), CenturyFont(12)));
    chart->plotLayout()->addElement(2, 0, new QCPTextElement(chart, foot, CenturyFont(12)));
    for (QCPAxis *axis : {chart->xAxis, chart->yAxis}) {
        axis->setTickLabelFont(MinchoFont(12));
        axis->setLabelFont(MinchoFont(12));
        axis->setTickLabelColor(Qt::black);
        axis->setLabelColor(Qt::black);
    }
    chart->xAxis->setLabel(QStringLiteral("Temperature[K]"));
    chart->yAxis->setLabel(leftTitle);
    chart->axisRect()->setMargins(QMargins(0, 0, 0, 0));
}

void TForm1::SetUpCharts() {
    // "Temparature" is this caption's established wording; keep it.
    SetUpChart(Chart1, QStringLiteral("Fig.    Temparature dependence of Carrier Concentration"),
               QStringLiteral("Concentration[cm^-3]"));
    SetUpChart(Chart2, QStringLiteral("Fig.    Temperature dependence of Fermi level"),
               QStringLiteral("Fermi Level[eV]"));
    SetUpChart(Chart3, QStringLiteral("Fig.    Temperature dependence of Energy bandgap"),
               QStringLiteral("Energy bandgap[eV]"));
    Chart1->yAxis->setScaleType(QCPAxis::stLogarithmic);
    Chart1->yAxis->setTicker(QSharedPointer<ExponentLogTicker>::create());

    // The series, in each chart's list order; the chart owns them.
    const std::tuple<SeriesId, QCustomPlot *, QColor> series[] = {
        {SeriesId::ElectronsInverse, Chart1, Qt::blue}, {SeriesId::HolesInverse, Chart1, Qt::red},
        {SeriesId::ElectronsKelvin, Chart1, Qt::blue},  {SeriesId::HolesKelvin, Chart1, Qt::red},
        {SeriesId::FermiKelvin, Chart2, Qt::black},     {SeriesId::FermiInverse, Chart2, Qt::black},
        {SeriesId::GapKelvin, Chart3, Qt::black},       {SeriesId::GapInverse, Chart3, Qt::black},
    };
    for (const auto &[id, chart, colour] : series) {
        auto *added = new TChartSeries(chart->xAxis, chart->yAxis);
        added->setPen(QPen(colour, 1.5));
        added->setLineStyle(QCPGraph::lsLine);
        series_[static_cast<std::size_t>(id)] = added;
    }
    StringGrid1->Model()->SetSource(std::make_unique<SeriesResults>(*this));
    SetUpChartReading();
}

// ---------------------------------------------------------------------------------------
// Handler bindings

void TForm1::Safely(Handler handler) noexcept {
    Safely([this, handler] { (this->*handler)(); });
}

void TForm1::Safely(const std::function<void()> &action) noexcept {
    try {
        action();
    } catch (const std::exception &error) {
        try {
            dialogs_->ShowError(QString::fromUtf8(error.what()));
        } catch (...) {
        }
    } catch (...) {
        try {
            dialogs_->ShowError(QStringLiteral("Unknown error"));
        } catch (...) {
        }
    }
}

void TForm1::BindMenus() {
    Bind(OpenO1, &QAction::triggered, &TForm1::OpenO1Click);
    Bind(Date1, &QAction::triggered, &TForm1::Date1Click);
    Bind(CSV1, &QAction::triggered, &TForm1::CSV1Click);
    Bind(DensityofFreeCarrier1, &QAction::triggered, &TForm1::DensityofFreeCarrier1Click);
    Bind(Fermienergylevel1, &QAction::triggered, &TForm1::Fermienergylevel1Click);
    Bind(Energybandgap1, &QAction::triggered, &TForm1::Energybandgap1Click);
    Bind(AllClear1, &QAction::triggered, &TForm1::AllClear1Click);
    Bind(ExitX1, &QAction::triggered, &TForm1::ExitX1Click);
    Bind(RunR2, &QAction::triggered, &TForm1::RunR2Click);
    Bind(defult1, &QAction::triggered, &TForm1::defult1Click);
    Bind(VersionA1, &QAction::triggered, &TForm1::VersionA1Click);
    // F5 reaches Run wherever the focus is in the window; Ctrl+O opens, Ctrl+S is Save As ->
    // Data (there is no plain Save), both as the menus do.
    addAction(RunR2);
    OpenO1->setShortcut(QKeySequence::Open);
    Date1->setShortcut(QKeySequence::Save);
}

void TForm1::BindInputs() {
    const std::pair<QLineEdit *, Handler> edits[] = {
        {Edit1, &TForm1::Edit1Change},   {Edit2, &TForm1::Edit2Change},
        {Edit3, &TForm1::Edit3Change},   {Edit4, &TForm1::Edit4Change},
        {Edit5, &TForm1::Edit5Change},   {Edit6, &TForm1::Edit6Change},
        {Edit7, &TForm1::Edit7Change},   {Edit8, &TForm1::Edit8Change},
        {Edit9, &TForm1::Edit9Change},   {Edit10, &TForm1::Edit10Change},
        {Edit14, &TForm1::Edit14Change}, {Edit15, &TForm1::Edit15Change},
        {Edit16, &TForm1::Edit16Change},
    };
    for (const auto &[edit, handler] : edits)
        Bind(edit, &QLineEdit::textChanged, handler);

    // A combo box's change runs on a pick from the list and on every edit typed; its text
    // set from code runs nothing.
    const std::tuple<TComboBox *, Handler, Handler> combos[] = {
        {ComboBox1, &TForm1::ComboBox1Change, &TForm1::ComboBox1DropDown},
        {ComboBox2, &TForm1::ComboBox2Change, &TForm1::ComboBox2DropDown},
        {ComboBox3, &TForm1::ComboBox3Change, &TForm1::ComboBox3DropDown},
    };
    for (const auto &[box, change, dropDown] : combos) {
        Bind(box, &QComboBox::textActivated, change);
        Bind(box->lineEdit(), &QLineEdit::textEdited, change);
        Bind(box, &TComboBox::DropDown, dropDown);
    }

    // Enter in a dopant's energy or density field adds the entry, as its Add button does.
    for (QLineEdit *edit : {Edit1, Edit2})
        Bind(edit, &QLineEdit::returnPressed, &TForm1::Button1Click);
    for (QLineEdit *edit : {Edit3, Edit4})
        Bind(edit, &QLineEdit::returnPressed, &TForm1::Button2Click);
    Bind(Button1, &QPushButton::clicked, &TForm1::Button1Click);
    Bind(Button2, &QPushButton::clicked, &TForm1::Button2Click);
    Bind(Button3, &QPushButton::clicked, &TForm1::Button3Click);
    Bind(Button4, &QPushButton::clicked, &TForm1::Button4Click);
    Bind(CheckBox3, &QCheckBox::toggled, &TForm1::CheckBox3Click);
}

void TForm1::BindViews() {
    Bind(CheckBox1, &QCheckBox::toggled, &TForm1::CheckBox1Click);
    Bind(CheckBox2, &QCheckBox::toggled, &TForm1::CheckBox2Click);
    // A radio button's click runs only when it becomes the chosen one.
    const std::pair<QRadioButton *, Handler> radios[] = {
        {RadioButton1, &TForm1::RadioButton1Click},
        {RadioButton2, &TForm1::RadioButton2Click},
        {RadioButton3, &TForm1::RadioButton3Click},
        {RadioButton4, &TForm1::RadioButton4Click},
    };
    for (const auto &[radio, handler] : radios)
        connect(radio, &QRadioButton::toggled, this, [this, handler = handler](bool checked) {
            if (checked)
                Safely(handler);
        });
    // Pages selected from code go through SelectPage, which keeps this quiet.
    Bind(PageControl2, &QTabWidget::currentChanged, &TForm1::PageControl2Change);
}

// ---------------------------------------------------------------------------------------
// Start-up steps

void TForm1::DisableSaveAs() {
    SaveS1->menuAction()->setEnabled(false);
}

void TForm1::UncheckAdvancedMode() {
    CheckBox3->setChecked(false);
}

void TForm1::HideMaterialPanel() {
    Panel2->setVisible(false);
}

void TForm1::SelectStartPages() {
    SelectPage(PageControl1, TabSheet1);
    SelectPage(PageControl2, TabSheet4);
}

void TForm1::WriteResultHeader() {
    StringGrid1->SetHeader(0, QStringLiteral("Temperature[K]"));
    StringGrid1->SetHeader(1, QStringLiteral("Density of free electrons[cm^-3]"));
    StringGrid1->SetHeader(2, QStringLiteral("Density of free holes[cm^-3]"));
    StringGrid1->SetHeader(3, QStringLiteral("Fermi energy level[eV]"));
    StringGrid1->SetHeader(4, QStringLiteral("Energy bandgap[eV]"));
}

void TForm1::WriteListHeaders() {
    StringGrid2->SetCell(0, 0, QStringLiteral("Donor"));
    StringGrid2->SetCell(1, 0, QStringLiteral("⊿Ed[meV]"));
    StringGrid2->SetCell(2, 0, QStringLiteral("Nd[cm^-3]"));
    StringGrid3->SetCell(0, 0, QStringLiteral("Acceptor"));
    StringGrid3->SetCell(1, 0, QStringLiteral("⊿Ea[meV]"));
    StringGrid3->SetCell(2, 0, QStringLiteral("Na[cm^-3]"));
}

void TForm1::SetDefaultParameters() {
    WriteParameterTexts(DefaultParameterTexts());
}

void TForm1::MakeClassificationReadOnly() {
    for (QLineEdit *edit : {Edit11, Edit12, Edit13})
        edit->setReadOnly(true);
}

void TForm1::ActivateConcentrationSeries() {
    for (int index = 0; index < 4; ++index)
        Series(Chart1, index)->SetActive(true);
}

void TForm1::CheckBothCarriers() {
    CheckBox1->setChecked(true);
    CheckBox2->setChecked(true);
}

void TForm1::ChooseSemilogScale() {
    RadioButton2->setChecked(true);
}

void TForm1::ChooseInverseTemperature() {
    RadioButton4->setChecked(true);
}

void TForm1::HidePointerGroup() {
    GroupBox7->setVisible(false);
}

void TForm1::SetUpProgressBar() {
    // Qt's bar is continuous already; the percentage has its own status panel.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
}

void TForm1::DisableStatusBar() {
    StatusBar1->setEnabled(false);
}

void TForm1::HideHelpItem() {
    Help1->setVisible(false);
}

void TForm1::RepaintChart1() {
    Chart1->replot();
}

void TForm1::SetUpCancel() {
    // Over the right end of the progress bar, so that no other control moves.
    CancelButton = new QPushButton(QStringLiteral("Cancel"), ProgressBar1->parentWidget());
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    const QRect bar = ProgressBar1->geometry();
    const int width = 50;
    CancelButton->setGeometry(bar.right() + 1 - width, bar.top(), width, bar.height());
    CancelButton->setFocusPolicy(Qt::NoFocus);
    CancelButton->hide();
    Bind(CancelButton, &QPushButton::clicked, &TForm1::CancelRunClick);
    // Esc wherever the focus is in the window; while no run is in progress it is disabled and
    // the key goes where it would go anyway.
    CancelAction = new QAction(this);
    CancelAction->setObjectName(QStringLiteral("CancelAction"));
    CancelAction->setShortcut(QKeySequence(Qt::Key_Escape));
    CancelAction->setEnabled(false);
    addAction(CancelAction);
    Bind(CancelAction, &QAction::triggered, &TForm1::CancelRunClick);
    publishTimer_ = new QTimer(this);
    publishTimer_->setSingleShot(true);
    Bind(publishTimer_, &QTimer::timeout, &TForm1::PublishQueuedResults);
}

// ---------------------------------------------------------------------------------------
// Small shared pieces

const std::array<TForm1::ParameterField, 9> TForm1::ParameterFields = {{
    {&TForm1::Edit5, &veltrane::ParameterTexts::Start},
    {&TForm1::Edit6, &veltrane::ParameterTexts::End},
    {&TForm1::Edit7, &veltrane::ParameterTexts::Step},
    {&TForm1::Edit8, &veltrane::ParameterTexts::GapAtZero},
    {&TForm1::Edit9, &veltrane::ParameterTexts::Alpha},
    {&TForm1::Edit10, &veltrane::ParameterTexts::Beta},
    {&TForm1::Edit14, &veltrane::ParameterTexts::ValleyCount},
    {&TForm1::Edit15, &veltrane::ParameterTexts::ElectronMass},
    {&TForm1::Edit16, &veltrane::ParameterTexts::HoleMass},
}};

veltrane::ParameterTexts TForm1::DefaultParameterTexts() {
    veltrane::ParameterTexts texts;
    texts.Start = "10";
    texts.End = "1000";
    texts.Step = "10";
    return texts;
}

veltrane::ParameterTexts TForm1::ReadParameterTexts() const {
    veltrane::ParameterTexts texts;
    for (const auto &[edit, text] : ParameterFields)
        texts.*text = (this->*edit)->text().toStdString();
    return texts;
}

void TForm1::WriteParameterTexts(const veltrane::ParameterTexts &texts,
                                 std::span<const ParameterField> fields) {
    for (const auto &[edit, text] : fields)
        (this->*edit)->setText(QString::fromStdString(texts.*text));
}

TChartSeries *TForm1::Series(QCustomPlot *chart, int index) const {
    return static_cast<TChartSeries *>(chart->graph(index));
}

void TForm1::SelectPage(QTabWidget *pages, QWidget *page) {
    {
        const QSignalBlocker quiet(pages);
        pages->setCurrentWidget(page);
    }
    // A sub-page turned to from code (after a run, for one) must not keep the view options of
    // the one it replaced, disabled with their legend hidden.
    if (pages == PageControl2)
        PageControl2Change();
}
