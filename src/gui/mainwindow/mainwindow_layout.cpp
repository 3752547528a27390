// How the window grows: which edges of which controls follow it (one table), the results
// table's columns, the smallest size, and the size of chart pictures.
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QResizeEvent>
#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

#include "anchors.h"
#include "charts/chartstyle.h"
#include "mainwindow/mainwindow.h"

namespace {

// The window's size as designed: every control has its designed geometry at this size.
constexpr QSize DesignedSize(653, 490);

} // namespace

// The anchors and what the results table's columns need when it grows.
class MainWindow::WindowLayout {
  public:
    explicit WindowLayout(MainWindow &f)
        : anchors(f.centralWidget(),
                  {
                      // The page controls fill the window; the status bar and the progress bar
                      // (with the Cancel button over its end) stay at its bottom.
                      {f.PageControl1, Anchors::Stretch},
                      {f.StatusBar1, Anchors::Bottom},
                      {f.StatusPanel0, {0, 0, 1, 0}},
                      {f.StatusPanel1, Anchors::MoveRight},
                      {f.ProgressBar1, Anchors::Corner},
                      {f.CancelButton, Anchors::Corner},
                      // Settings: the inputs keep their places; the two lists share the new
                      // height and take the new width, where their densities show more digits.
                      {f.GroupBox1, Anchors::Stretch},
                      {f.GroupBox2, {0, 0, 1, 0.5}},
                      {f.StringGrid2, Anchors::Stretch},
                      {f.GroupBox3, {0, 0.5, 1, 1}},
                      {f.StringGrid3, Anchors::Stretch},
                      // Charts take all the room, the view options stay at their right.
                      {f.PageControl2, Anchors::Stretch},
                      {f.Chart1, Anchors::Stretch},
                      {f.Chart2, Anchors::Stretch},
                      {f.Chart3, Anchors::Stretch},
                      {f.Panel3, Anchors::MoveRight},
                      {f.GroupBox7, Anchors::MoveRight},
                      {f.Label44, Anchors::MoveRight},
                      {f.validityNotice_, Anchors::MoveRight},
                      {f.CheckBox4, Anchors::MoveRight},
                      // Data: the table takes all the room.
                      {f.StringGrid1, Anchors::Stretch},
                  }),
          densityWidths{f.StringGrid2->columnWidth(2), f.StringGrid3->columnWidth(2)} {}

    Anchors anchors;
    // The lists' density columns at the first size; they take the lists' growth.
    std::array<int, 2> densityWidths;
    // The size the window first showed with; the controls have their designed geometry there.
    QSize firstSize = DesignedSize;
    // Once the user drags a column border, the widths are the user's.
    bool userColumns = false;
    bool fitting = false;
};

void MainWindow::SetUpLayout() {
    layout_.reset(new WindowLayout(*this));
    // The grids' headers in the window's font: the style sheet drew them in the application's
    // (and a desktop theme may give headers one of their own), larger than the columns were
    // made for, so that the results table's headers were cut off.
    for (QTableView *grid :
         std::initializer_list<QTableView *>{StringGrid1, StringGrid2, StringGrid3}) {
        grid->horizontalHeader()->setFont(font());
        grid->horizontalHeader()->setStyleSheet(
            QStringLiteral("QHeaderView::section { font-size: %1px; }").arg(font().pixelSize()));
    }
    FitPalette();
    // Never smaller than what the controls need; the program makes this the first size once
    // the window shows (on a desktop whose frame takes some of the 653 x 490, a little less
    // than the designed size).
    setMinimumSize(645, menuBar()->sizeHint().height() + 445);
    connect(StringGrid1->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (!layout_->fitting)
            layout_->userColumns = true;
    });
    ApplyLayout();
}

void MainWindow::SetFirstSize(QSize size) {
    layout_->firstSize = size;
    setMinimumSize(size);
    ApplyLayout();
}

QSize MainWindow::FirstSize() const {
    return layout_->firstSize;
}

void MainWindow::FitPalette() {
    // The legend dashes have the chart lines' colours, which are made for the charts' white
    // ground; on a dark desktop they get that ground behind them, so that they still show.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    for (QLabel *swatch : {Label40, Label41})
        swatch->setStyleSheet(dark ? QStringLiteral("background: white;") : QString());
}

void MainWindow::changeEvent(QEvent *event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && layout_)
        FitPalette();
}

void MainWindow::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    if (layout_)
        ApplyLayout();
}

void MainWindow::ApplyLayout() {
    layout_->anchors.Apply(size() - layout_->firstSize);
    FitResultColumns();
    const std::array<StringGrid *, 2> lists{StringGrid2, StringGrid3};
    for (std::size_t k = 0; k < lists.size(); ++k)
        lists[k]->setColumnWidth(2, layout_->densityWidths[k] +
                                        std::max(0, layout_->anchors.GrowthOf(lists[k]).width()));
}

void MainWindow::FitResultColumns() {
    if (layout_->userColumns)
        return;
    // The room the table gained: first each column widens until its header shows whole, then
    // the rest is shared in the columns' proportions.
    const int extra = layout_->anchors.GrowthOf(StringGrid1).width();
    const QFontMetrics metrics(StringGrid1->horizontalHeader()->font());
    std::vector<int> lacking;
    for (std::size_t col = 0; col < kResultColumnWidths.size(); ++col) {
        const QString header = StringGrid1->Cell(static_cast<int>(col), 0);
        const int needed = metrics.horizontalAdvance(header) + 8;
        lacking.push_back(std::max(0, needed - kResultColumnWidths[col]));
    }
    const int totalLacking = std::accumulate(lacking.begin(), lacking.end(), 0);
    const int totalDesign =
        std::accumulate(kResultColumnWidths.begin(), kResultColumnWidths.end(), 0);
    std::vector<int> widths(kResultColumnWidths.begin(), kResultColumnWidths.end());
    if (extra > 0) {
        const int forHeaders = std::min(extra, totalLacking);
        const int rest = extra - forHeaders;
        for (std::size_t col = 0; col < widths.size(); ++col) {
            if (totalLacking > 0)
                widths[col] += lacking[col] * forHeaders / totalLacking;
            widths[col] += kResultColumnWidths[col] * rest / totalDesign;
        }
    }
    layout_->fitting = true;
    for (std::size_t col = 0; col < widths.size(); ++col)
        if (StringGrid1->columnWidth(static_cast<int>(col)) != widths[col])
            StringGrid1->setColumnWidth(static_cast<int>(col), widths[col]);
    layout_->fitting = false;
}

void MainWindow::WindowLayoutDeleter::operator()(WindowLayout *layout) const {
    delete layout;
}

QSize MainWindow::PictureSize(const QCustomPlot *chart) const {
    // As large as the chart on screen, measured as pictures always were: Chart1 from its
    // designed 521 x 385, the other two from 521 x 377. (On screen the charts stand 4 pixels
    // shorter, to fit their pages.)
    const QSize designed = chart == Chart1 ? QSize(521, 385) : QSize(521, 377);
    return designed + layout_->anchors.GrowthOf(chart);
}
