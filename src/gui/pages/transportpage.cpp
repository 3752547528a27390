#include "pages/transportpage.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainterPath>
#include <QShowEvent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "charts/chartinteraction.h"
#include "charts/chartseries.h"
#include "charts/chartstyle.h"
#include "fonts.h"
#include "io/numtext.h"
#include "transport/hall.h"
#include "transport/transporttext.h"

namespace {

namespace vt = veltrane::transport;

QString Text(const std::string &text) {
    return QString::fromStdString(text);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// What a chart cannot draw (no free carriers: rho infinite, the Hall quantities no number)
// is a gap in its line.
double Drawable(double value) {
    return std::isfinite(value) ? value : kNaN;
}

std::string Cell(double value) {
    return vt::TransportCell(value);
}

// The series of -R_H holds |R_H| where R_H is negative: its readout gives R_H again.
std::string NegatedCell(double value) {
    return vt::TransportCell(-value);
}

// Breaks a long message into lines of about `width` characters at blanks, for a text item
// (which does not wrap by itself).
QString Wrapped(const QString &text, int width = 62) {
    QStringList lines;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString &word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
                lines << line;
                line.clear();
            }
            line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

// A short minus sign as a marker, beside QCustomPlot's plus.
QCPScatterStyle MinusMarker(const QColor &colour) {
    QPainterPath minus;
    minus.moveTo(-0.5, 0);
    minus.lineTo(0.5, 0);
    return QCPScatterStyle(minus, QPen(colour, 1.8), Qt::NoBrush, 8);
}

const QColor kSignChange(0, 110, 0);
const QColor kExtrapolated(120, 120, 120, 40);

} // namespace

TransportPage::TransportPage(Hooks hooks, QWidget *parent)
    : QWidget(parent), hooks_(std::move(hooks)) {
    setupUi(this);
    setFont(WindowFont());
    // As the window's notice of a run's warnings: readable on any palette.
    TransportNote->setFont(WindowFont()); // a style sheet takes the theme's font otherwise
    TransportNote->setStyleSheet(
        QStringLiteral("QLabel { color: #7a4a00; background: #fff3cd; border: 1px solid "
                       "#e0b040; padding: 2px; }"));
    TransportNote->hide();
    SetUpCharts();
    for (QRadioButton *radio : {MobilityRadio, ResistivityRadio, HallRadio})
        connect(radio, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                hooks_.Safely([this] { ViewChange(); });
        });
    connect(TransportPictureButton, &QPushButton::clicked, this,
            [this] { hooks_.Safely([this] { PictureButtonClick(); }); });
    connect(TransportCsvButton, &QPushButton::clicked, this,
            [this] { hooks_.Safely([this] { CsvButtonClick(); }); });
    Clear(QString());
}

void TransportPage::SetUpCharts() {
    struct Look {
        QCustomPlot *Plot;
        QString Foot;
        QString ValueTitle;
    };
    const Look looks[] = {
        {MobilityChart, QStringLiteral("Fig.    Temperature dependence of Mobility"),
         QStringLiteral("Mobility[cm^2/Vs]")},
        {ResistivityChart, QStringLiteral("Fig.    Temperature dependence of Resistivity"),
         QStringLiteral("Resistivity[Ω·cm]")},
        {HallChart, QStringLiteral("Fig.    Temperature dependence of Hall coefficient"),
         QStringLiteral("|R_H|[cm^3/C]")},
    };
    for (const Look &look : looks) {
        QCustomPlot *chart = look.Plot;
        StyleChartPage(chart);
        auto *title = new QCPTextElement(chart, QString(), MinchoFont(11));
        chart->plotLayout()->insertRow(0);
        chart->plotLayout()->addElement(0, 0, title);
        chart->plotLayout()->addElement(2, 0,
                                        new QCPTextElement(chart, look.Foot, CenturyFont(12)));
        for (QCPAxis *axis : {chart->xAxis, chart->yAxis})
            StyleAxis(axis);
        chart->xAxis->setLabel(TemperatureAxisTitle());
        chart->yAxis->setLabel(look.ValueTitle);
        chart->yAxis->setScaleType(QCPAxis::stLogarithmic);
        chart->yAxis->setTicker(QSharedPointer<ExponentLogTicker>::create());
        chart->legend->setVisible(true);
        chart->legend->setFont(MinchoFont(11));
        chart->legend->setRowSpacing(0);
        chart->legend->setBrush(QColor(255, 255, 255, 220));
        auto *hint = new QCPItemText(chart);
        hint->position->setType(QCPItemPosition::ptViewportRatio);
        hint->position->setCoords(0.5, 0.45);
        hint->setFont(WindowFont());
        hint->setColor(Qt::darkGray);
        hint->setClipToAxisRect(false);
        charts_.push_back({chart, hint, title, {}, {}, {}});
        const std::size_t index = charts_.size() - 1;
        connect(chart, &QCustomPlot::beforeReplot, this,
                [this, index] { PlaceLabels(charts_[index]); });
    }
    const auto add = [this](QCustomPlot *chart, const QString &name, const QPen &pen) {
        auto *series = new ChartSeries(chart->xAxis, chart->yAxis);
        series->setPen(pen);
        series->setName(name);
        series_.push_back(series);
        return series;
    };
    add(MobilityChart, QStringLiteral("µn"), QPen(Qt::blue, 1.5));
    add(MobilityChart, QStringLiteral("µp"), QPen(Qt::red, 1.5));
    add(MobilityChart, QStringLiteral("µH"), QPen(Qt::black, 1.5, Qt::DashLine));
    add(ResistivityChart, QStringLiteral("ρ"), QPen(Qt::black, 1.5));
    // The sign of R_H in colour and marker: + where holes dominate the Hall voltage, - where
    // electrons do; its size on the logarithmic axis.
    ChartSeries *positive =
        add(HallChart, QStringLiteral("R_H > 0 (p-like)"), QPen(QColor(200, 0, 0), 1.5));
    positive->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssPlus, QColor(200, 0, 0), 8));
    ChartSeries *negative =
        add(HallChart, QStringLiteral("R_H < 0 (n-like)"), QPen(QColor(0, 0, 210), 1.5));
    negative->setScatterStyle(MinusMarker(QColor(0, 0, 210)));

    // Measured points as the carrier chart draws its own: open circles, no line, in the colour
    // of their curve; off the legend until a file brings some.
    const auto measured = [this](QCustomPlot *chart, const QString &name, const QColor &colour) {
        auto *series = new ChartSeries(chart->xAxis, chart->yAxis);
        series->setName(name);
        series->setLineStyle(QCPGraph::lsNone);
        series->setPen(QPen(colour, 1.5));
        series->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, colour, Qt::white, 7));
        series->removeFromLegend();
        measured_.push_back(series);
        return series;
    };
    measured(MobilityChart, QStringLiteral("measured µH"), Qt::black);
    measured(ResistivityChart, QStringLiteral("measured ρ"), Qt::black);
    measured(HallChart, QStringLiteral("measured R_H > 0"), QColor(200, 0, 0));
    measured(HallChart, QStringLiteral("measured R_H < 0"), QColor(0, 0, 210));

    const QString mobility = QStringLiteral("cm^2/Vs");
    const QString measuredSymbol = QStringLiteral("measured ");
    new ChartInteraction(MobilityChart, hooks_.Readout,
                         {{series_[0], QStringLiteral("µn"), mobility, &Cell},
                          {series_[1], QStringLiteral("µp"), mobility, &Cell},
                          {series_[2], QStringLiteral("µH"), mobility, &Cell},
                          {measured_[0], measuredSymbol + QStringLiteral("µH"), mobility, &Cell}});
    new ChartInteraction(
        ResistivityChart, hooks_.Readout,
        {{series_[3], QStringLiteral("ρ"), QStringLiteral("Ohm cm"), &Cell},
         {measured_[1], measuredSymbol + QStringLiteral("ρ"), QStringLiteral("Ohm cm"), &Cell}});
    new ChartInteraction(
        HallChart, hooks_.Readout,
        {{series_[4], QStringLiteral("R_H"), QStringLiteral("cm^3/C"), &Cell},
         {series_[5], QStringLiteral("R_H"), QStringLiteral("cm^3/C"), &NegatedCell},
         {measured_[2], measuredSymbol + QStringLiteral("R_H"), QStringLiteral("cm^3/C"), &Cell},
         {measured_[3], measuredSymbol + QStringLiteral("R_H"), QStringLiteral("cm^3/C"),
          &NegatedCell}});
}

void TransportPage::ShowMeasured(const veltrane::MeasuredData &points) {
    ClearMeasured();
    using Q = veltrane::MeasuredQuantity;
    const auto add = [&](ChartSeries *series, Q quantity, double sign) {
        const veltrane::MeasuredColumn *column = points.Find(quantity);
        if (!column)
            return;
        for (std::size_t i = 0; i < points.Points.size() && i < column->Values.size(); ++i) {
            const double value = sign * column->Values[i];
            // The other sign's points belong to the other series.
            if (value > 0)
                series->AddPoint(points.Points[i].Temperature, value);
        }
        series->Flush();
    };
    add(measured_[0], Q::HallMobility, 1);
    add(measured_[1], Q::Resistivity, 1);
    add(measured_[2], Q::HallCoefficient, 1);
    add(measured_[3], Q::HallCoefficient, -1);
    for (ChartSeries *series : measured_)
        if (series->PointCount() > 0)
            series->addToLegend();
    ShowLegends();
    for (const Chart &chart : charts_) {
        ChartInteraction::Of(chart.Plot)->ShowAutomaticView();
        ChartInteraction::Of(chart.Plot)->Replot();
    }
}

// A legend where it names something: the run's curves (the resistivity's one curve is named by
// its axis), or measured points.
void TransportPage::ShowLegends() {
    for (const Chart &chart : charts_) {
        bool shown = !records_.empty() && chart.Plot != ResistivityChart;
        for (const ChartSeries *series : measured_)
            shown = shown || (series->parentPlot() == chart.Plot && series->PointCount() > 0);
        chart.Plot->legend->setVisible(shown);
    }
}

void TransportPage::ClearMeasured() {
    for (ChartSeries *series : measured_) {
        series->Clear();
        series->removeFromLegend();
    }
    ShowLegends();
    for (const Chart &chart : charts_) {
        ChartInteraction::Of(chart.Plot)->ShowAutomaticView();
        ChartInteraction::Of(chart.Plot)->Replot();
    }
}

QCustomPlot *TransportPage::ShownChart() const {
    if (ResistivityRadio->isChecked())
        return ResistivityChart;
    if (HallRadio->isChecked())
        return HallChart;
    return MobilityChart;
}

QCPItemText *TransportPage::Hint(QCustomPlot *chart) const {
    for (const Chart &c : charts_)
        if (c.Plot == chart)
            return c.Hint;
    return nullptr;
}

void TransportPage::ViewChange() {
    TransportCharts->setCurrentWidget(ShownChart()->parentWidget());
}

void TransportPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (stale_)
        hooks_.Safely([this] { Update(); });
}

void TransportPage::ResultsChanged() {
    stale_ = true;
    if (isVisible()) {
        Update();
        return;
    }
    // Drawn anew when next in view: the run may have been replaced meanwhile by one of the same
    // inputs.
    run_.reset();
}

void TransportPage::ChoiceChanged() {
    run_.reset();
    ResultsChanged();
}

void TransportPage::Update() {
    stale_ = false;
    std::optional<Run> run = hooks_.Results();
    const TransportChoice choice = hooks_.Choice();
    if (!run) {
        run_.reset();
        Clear(QStringLiteral("No results yet.\nRun a calculation (F5) to see the mobility,\n"
                             "resistivity and Hall coefficient against T."));
        return;
    }
    const bool same =
        run_ && run_->Inputs == run->Inputs && run_->Material == run->Material && choice_ == choice;
    if (!same) {
        run_ = std::move(run);
        choice_ = choice;
        Recompute();
        return;
    }
    if (setup_)
        AddRows(hooks_.Records(records_.size()));
}

void TransportPage::Clear(const QString &hint) {
    setup_.reset();
    carrierRun_.reset();
    records_.clear();
    rows_.clear();
    hallCoefficients_.clear();
    signChanges_.clear();
    refusal_.clear();
    description_.clear();
    for (ChartSeries *series : series_)
        series->Clear();
    for (Chart &chart : charts_) {
        for (QCPAbstractItem *item : chart.Marks)
            chart.Plot->removeItem(item);
        chart.Marks.clear();
        chart.Shades.clear();
        chart.SignLabels.clear();
        chart.Hint->setText(hint);
        chart.Hint->setVisible(!hint.isEmpty());
        chart.Title->setText(QString());
        ChartInteraction::Of(chart.Plot)->ShowAutomaticView();
        ChartInteraction::Of(chart.Plot)->Replot();
    }
    ShowLegends();
    TransportNote->hide();
    TransportNote->clear();
    TransportPictureButton->setEnabled(false);
    TransportCsvButton->setEnabled(false);
}

void TransportPage::Recompute() {
    Clear(QString());
    try {
        const vt::TransportOptions options = choice_.Options(run_->Material);
        setup_.emplace(run_->Material, run_->Inputs, options);
    } catch (const vt::TransportError &error) {
        // Never numbers of another model or material: what is wrong, and where to change it.
        Clear(Wrapped(Text(error.what())) +
              QStringLiteral("\n\nRun -> Transport... chooses the model\n"
                             "and takes the numbers of a typed material."));
        refusal_ = Text(error.what());
        hooks_.Prompt(QStringLiteral("No transport: ") + refusal_);
        return;
    }
    carrierRun_.emplace(run_->Inputs);
    description_ = Text(setup_->Description(carrierRun_->Inputs()));
    const QString title = description_ + QStringLiteral(", ") +
                          QString::fromLatin1(vt::ScatteringDensityName(setup_->Scattering())) +
                          QStringLiteral(" scattering density, ") +
                          StatisticsCaption(run_->Inputs.Statistics);
    for (Chart &chart : charts_)
        chart.Title->setText(title);
    // The model in use, named where the window says what it does.
    hooks_.Prompt(QStringLiteral("Mobility model: ") + description_);
    AddRows(hooks_.Records(0));
}

void TransportPage::AddRows(std::vector<veltrane::ResultRecord> records) {
    if (records.empty() || !setup_)
        return;
    const bool first = records_.empty();
    const std::vector<vt::TransportQuantities> rows =
        vt::TransportRows(*setup_, carrierRun_->Inputs(), records);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const double t = records[i].Temperature;
        const vt::TransportQuantities &q = rows[i];
        const double hall = q.Conduction.HallCoefficient;
        series_[0]->AddPoint(t, Drawable(q.ElectronMobility));
        series_[1]->AddPoint(t, Drawable(q.HoleMobility));
        series_[2]->AddPoint(t, Drawable(q.Conduction.HallMobility));
        series_[3]->AddPoint(t, Drawable(q.Conduction.Resistivity));
        // Each keeps its own sign: the other's points are gaps on the logarithmic axis.
        series_[4]->AddPoint(t, Drawable(hall));
        series_[5]->AddPoint(t, Drawable(-hall));
        hallCoefficients_.push_back(hall);
    }
    for (ChartSeries *series : series_)
        series->Flush();
    records_.insert(records_.end(), records.begin(), records.end());
    rows_.insert(rows_.end(), rows.begin(), rows.end());
    std::vector<double> temperatures(records_.size());
    for (std::size_t i = 0; i < records_.size(); ++i)
        temperatures[i] = records_[i].Temperature;
    signChanges_ = vt::HallSignChanges(temperatures, hallCoefficients_);
    // About thirty sign markers along the curve, however many rows.
    const int skip = std::max(0, static_cast<int>(records_.size() / 30) - 1);
    for (ChartSeries *series : {series_[4], series_[5]})
        series->setScatterSkip(skip);
    DrawMarks();
    TransportPictureButton->setEnabled(true);
    TransportCsvButton->setEnabled(true);
    ShowAll(!first);
}

// Where the run leaves the model's fitted range, shaded and said under the charts; where R_H
// changes sign, a line with its temperature on the Hall chart.
void TransportPage::DrawMarks() {
    for (Chart &chart : charts_) {
        for (QCPAbstractItem *item : chart.Marks)
            chart.Plot->removeItem(item);
        chart.Marks.clear();
        chart.Shades.clear();
        chart.SignLabels.clear();
        chart.Hint->setVisible(false);
    }
    ShowLegends();
    const double lowest = records_.front().Temperature;
    const double highest = records_.back().Temperature;
    const std::optional<veltrane::Warning> note = setup_->RangeNote(lowest, highest);
    TransportNote->setText(note ? Text(note->Message) : QString());
    TransportNote->setVisible(note.has_value());
    if (const auto fitted = setup_->FittedTemperatures(); fitted && note) {
        for (Chart &chart : charts_) {
            const auto shade = [&](double from, double to) {
                if (!(from < to))
                    return;
                auto *rect = new QCPItemRect(chart.Plot);
                rect->setLayer(QStringLiteral("grid"));
                rect->setPen(Qt::NoPen);
                rect->setBrush(kExtrapolated);
                rect->topLeft->setTypeY(QCPItemPosition::ptAxisRectRatio);
                rect->bottomRight->setTypeY(QCPItemPosition::ptAxisRectRatio);
                rect->topLeft->setCoords(from, 0);
                rect->bottomRight->setCoords(to, 1);
                chart.Marks.push_back(rect);
                auto *label = new QCPItemText(chart.Plot);
                label->setFont(MinchoFont(10));
                label->setColor(QColor(90, 90, 90));
                label->setText(QStringLiteral("extrapolated"));
                label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
                label->position->setCoords((from + to) / 2, 0.02);
                label->setPositionAlignment(Qt::AlignHCenter | Qt::AlignTop);
                label->setClipToAxisRect(true);
                chart.Marks.push_back(label);
                chart.Shades.emplace_back(rect, label);
            };
            shade(lowest, std::min(fitted->first, highest));
            shade(std::max(fitted->second, lowest), highest);
        }
    }
    Chart &hall = charts_[2];
    for (const double t : signChanges_) {
        auto *line = new QCPItemStraightLine(hall.Plot);
        line->setPen(QPen(kSignChange, 1.5, Qt::DotLine));
        line->point1->setCoords(t, 1);
        line->point2->setCoords(t, 10);
        hall.Marks.push_back(line);
        auto *label = new QCPItemText(hall.Plot);
        label->setFont(MinchoFont(11));
        label->setColor(kSignChange);
        label->setBrush(QColor(255, 255, 255, 220));
        label->setText(QStringLiteral("R_H = 0 at %1 K").arg(QString::number(t, 'g', 4)));
        label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        label->position->setCoords(t, 0);
        label->setPositionAlignment(Qt::AlignHCenter | Qt::AlignTop);
        hall.Marks.push_back(label);
        hall.SignLabels.push_back(label);
    }
}

void TransportPage::ShowAll(bool follow) {
    for (const Chart &chart : charts_) {
        ChartInteraction *interaction = ChartInteraction::Of(chart.Plot);
        if (follow)
            interaction->FollowNewPoints();
        else
            interaction->ShowAutomaticView();
        interaction->Replot();
    }
}

// The labels along the top of the plot, clear of the legend in its top right corner: a shade's
// label in the middle of the shade's part in view, where that part is wide enough for it; a
// sign change's label under the shades' row at its line (where |R_H| dips to nothing on the
// logarithmic axis, so no curve passes there), or under the legend where that is in the way.
void TransportPage::PlaceLabels(const Chart &chart) {
    const QCPAxis *x = chart.Plot->xAxis;
    const QRect area = chart.Plot->axisRect()->rect();
    const QRect legend = chart.Plot->legend->visible() ? chart.Plot->legend->outerRect() : QRect();
    const auto ratio = [&](double pixel) {
        return area.height() > 0 ? (pixel - area.top()) / area.height() : 0.0;
    };
    for (const auto &[rect, label] : chart.Shades) {
        const double a = x->coordToPixel(rect->topLeft->coords().x());
        const double b = x->coordToPixel(rect->bottomRight->coords().x());
        const double left = std::max<double>(std::min(a, b), area.left());
        double right = std::min<double>(std::max(a, b), area.right());
        if (!legend.isNull() && right > legend.left())
            right = std::max(left, legend.left() - 4.0);
        const int needed = QFontMetrics(label->font()).horizontalAdvance(label->text()) + 6;
        label->setVisible(right - left >= needed);
        label->position->setCoords(x->pixelToCoord((left + right) / 2), ratio(area.top() + 3));
    }
    for (QCPItemText *label : chart.SignLabels) {
        const QFontMetrics metrics(label->font());
        const double middle = x->coordToPixel(label->position->coords().x());
        const double half = metrics.horizontalAdvance(label->text()) / 2.0 + 3;
        double top = area.top() + metrics.height() + 6;
        if (!legend.isNull() && middle + half > legend.left() && middle - half < legend.right())
            top = std::max(top, legend.bottom() + 4.0);
        label->position->setCoords(label->position->coords().x(), ratio(top));
    }
}

QStringList TransportPage::SignChangeLabels() const {
    QStringList labels;
    for (QCPAbstractItem *item : charts_[2].Marks)
        if (auto *text = qobject_cast<QCPItemText *>(item);
            text && text->text().startsWith(QStringLiteral("R_H")))
            labels << text->text();
    return labels;
}

std::string TransportPage::Csv() const {
    return vt::ComposeTransportCsv(records_, rows_);
}

void TransportPage::PictureButtonClick() {
    hooks_.SavePicture(ShownChart());
}

void TransportPage::CsvButtonClick() {
    if (stale_)
        Update();
    hooks_.SaveCsv(Csv());
}
