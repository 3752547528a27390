#include "chartinteraction.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QShortcut>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

#include "chartseries.h"
#include "numtext.h"

namespace {

QString Text(const std::string &text) {
    return QString::fromStdString(text);
}

} // namespace

ChartInteraction::ChartInteraction(QCustomPlot *chart, QLabel *statusPanel,
                                   std::vector<ReadoutSeries> series)
    : QObject(chart), chart_(chart), statusPanel_(statusPanel), series_(std::move(series)),
      mark_(new QCPItemTracer(chart)) {
    chart->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    chart->setSelectionRectMode(QCP::srmNone);
    chart->setMouseTracking(true);

    // The overlay layer has a buffer of its own: moving the mark repaints only the mark, not a
    // million points.
    mark_->setLayer(QStringLiteral("overlay"));
    mark_->setStyle(QCPItemTracer::tsCircle);
    mark_->setSize(9);
    mark_->setPen(QPen(Qt::black, 1.5));
    mark_->setBrush(Qt::NoBrush);
    mark_->setVisible(false);

    connect(chart, &QCustomPlot::mouseWheel, this, &ChartInteraction::BeforeWheel);
    connect(chart, &QCustomPlot::mousePress, this, &ChartInteraction::BeforePress);
    connect(chart, &QCustomPlot::mouseDoubleClick, this, [this](QMouseEvent *event) {
        if (event->button() == Qt::LeftButton)
            RestoreView();
    });
    connect(chart->selectionRect(), &QCPSelectionRect::accepted, this,
            [this] { departed_ = true; });
    // Only the chart on the page in view is visible, and a shortcut of a hidden widget never
    // fires: Home restores the chart the user is looking at.
    auto *home = new QShortcut(QKeySequence(Qt::Key_Home), chart);
    home->setContext(Qt::WindowShortcut);
    connect(home, &QShortcut::activated, this, &ChartInteraction::RestoreView);
    chart->installEventFilter(this);
}

ChartInteraction *ChartInteraction::Of(const QCustomPlot *chart) {
    return chart->findChild<ChartInteraction *>(QString(), Qt::FindDirectChildrenOnly);
}

void ChartInteraction::ShowAutomaticView() {
    bool any = false;
    for (int index = 0; index < chart_->graphCount(); ++index)
        any = any || (chart_->graph(index)->visible() && chart_->graph(index)->dataCount() > 0);
    if (any) {
        chart_->rescaleAxes(true);
        automatic_ = std::pair(chart_->xAxis->range(), chart_->yAxis->range());
    } else if (departed_ && automatic_) {
        chart_->xAxis->setRange(automatic_->first);
        chart_->yAxis->setRange(automatic_->second);
    }
    departed_ = false;
    // The points may have changed under a pointer that has not moved.
    if (pointer_)
        ShowReadout(*pointer_);
}

void ChartInteraction::RestoreView() {
    ShowAutomaticView();
    chart_->replot();
}

void ChartInteraction::BeforeWheel(QWheelEvent *event) {
    // Ctrl keeps the temperature range, Shift the value range.
    Qt::Orientations zoom = Qt::Horizontal | Qt::Vertical;
    if (event->modifiers() & Qt::ControlModifier)
        zoom = Qt::Vertical;
    else if (event->modifiers() & Qt::ShiftModifier)
        zoom = Qt::Horizontal;
    chart_->axisRect()->setRangeZoom(zoom);
    departed_ = true;
}

void ChartInteraction::BeforePress(QMouseEvent *event) {
    // The chart's own rectangle zoom starts on any button; only the right one draws it here,
    // and the left one pans.
    chart_->setSelectionRectMode(event->button() == Qt::RightButton ? QCP::srmZoom : QCP::srmNone);
    if (event->button() == Qt::LeftButton)
        departed_ = true;
}

bool ChartInteraction::eventFilter(QObject *watched, QEvent *event) {
    if (watched != chart_)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto *move = static_cast<QMouseEvent *>(event);
        if (move->buttons() == Qt::NoButton)
            ShowReadout(move->position());
        break;
    }
    case QEvent::Leave:
    case QEvent::Hide:
        HideReadout();
        break;
    default:
        break;
    }
    return false;
}

std::optional<ReadoutPoint> ChartInteraction::NearestPoint(const QPointF &pixel) const {
    std::optional<ReadoutPoint> nearest;
    double best = std::numeric_limits<double>::infinity(); // squared pixels
    for (const ReadoutSeries &entry : series_) {
        const TChartSeries *series = entry.Series;
        if (!series->visible() || series->data()->isEmpty())
            continue;
        const QCPAxis *keyAxis = series->keyAxis();
        const QCPAxis *valueAxis = series->valueAxis();
        const bool logarithmic = valueAxis->scaleType() == QCPAxis::stLogarithmic;
        const QCPRange keys = keyAxis->range();
        const QCPRange values = valueAxis->range();
        const auto data = series->data();
        const auto first = data->findBegin(keys.lower, false);
        const auto last = data->findEnd(keys.upper, false);
        if (first == last)
            continue;
        // The points are ordered by key, so from the one under the pointer outwards the
        // horizontal distance only grows: the search stops where it alone exceeds the best.
        auto start = data->findBegin(keyAxis->pixelToCoord(pixel.x()), false);
        start = std::clamp(start, first, last);
        const auto consider = [&](QCPGraphDataContainer::const_iterator point) {
            const double dx = keyAxis->coordToPixel(point->key) - pixel.x();
            if (dx * dx >= best)
                return false;
            const double value = point->value;
            // What the chart does not draw cannot be read.
            if (!std::isfinite(value) || (logarithmic && !(value > 0)) || !values.contains(value))
                return true;
            const double dy = valueAxis->coordToPixel(value) - pixel.y();
            if (dx * dx + dy * dy < best) {
                best = dx * dx + dy * dy;
                nearest = ReadoutPoint{&entry, static_cast<int>(point - data->constBegin())};
            }
            return true;
        };
        for (auto point = start; point != last && consider(point); ++point) {
        }
        for (auto point = start; point != first && consider(point - 1); --point) {
        }
    }
    return nearest;
}

QString ChartInteraction::ReadoutText(const ReadoutPoint &point) const {
    const ReadoutSeries &entry = *point.Series;
    const auto data = entry.Series->data();
    const QCPGraphData &shown = *(data->constBegin() + point.Index);
    QString text = QStringLiteral("T = ");
    if (!entry.AgainstTemperature) {
        text += Text(veltrane::FormatGeneral(shown.key)) + QStringLiteral(" K");
    } else {
        // The temperature as published, not as recomputed from its inverse.
        const auto temperatures = entry.AgainstTemperature->data();
        const double temperature =
            temperatures->size() == data->size()
                ? (temperatures->constBegin() + (data->size() - 1 - point.Index))->key
                : 1000 / shown.key;
        text += Text(veltrane::FormatGeneral(temperature)) + QStringLiteral(" K (") +
                Text(veltrane::FormatFixed9(shown.key)) + QStringLiteral(" /1000K)");
    }
    return text + QStringLiteral("   ") + entry.Symbol + QStringLiteral(" = ") +
           Text(entry.Format(shown.value)) + QLatin1Char(' ') + entry.Unit;
}

void ChartInteraction::ShowReadout(const QPointF &pixel) {
    pointer_ = pixel;
    const std::optional<ReadoutPoint> point = NearestPoint(pixel);
    if (!point) {
        ClearReadout();
        return;
    }
    const TChartSeries *series = point->Series->Series;
    const QCPGraphData &shown = *(series->data()->constBegin() + point->Index);
    mark_->position->setAxes(series->keyAxis(), series->valueAxis());
    mark_->position->setCoords(shown.key, shown.value);
    mark_->setVisible(true);
    mark_->layer()->replot();
    readout_ = ReadoutText(*point);
    statusPanel_->setText(readout_);
}

void ChartInteraction::HideReadout() {
    pointer_.reset();
    ClearReadout();
}

void ChartInteraction::ClearReadout() {
    if (mark_->visible()) {
        mark_->setVisible(false);
        mark_->layer()->replot();
    }
    // A prompt written since stays.
    if (!readout_.isEmpty() && statusPanel_->text() == readout_)
        statusPanel_->clear();
    readout_.clear();
}

ReadoutMarkHidden::ReadoutMarkHidden(const QCustomPlot *chart) {
    if (const ChartInteraction *interaction = ChartInteraction::Of(chart)) {
        mark_ = interaction->Mark();
        wasVisible_ = mark_->visible();
        mark_->setVisible(false);
    }
}

ReadoutMarkHidden::~ReadoutMarkHidden() {
    if (mark_)
        mark_->setVisible(wasVisible_);
}
