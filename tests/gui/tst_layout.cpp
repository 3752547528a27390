// How the window grows: the designed geometry at the first size, where the new room goes when
// it is enlarged, the smallest size, and the pictures that follow the charts.
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <map>

#include "guitest.h"

namespace {

// Every control of the window by name with its geometry; Qt's own inner parts and the pages of
// the page controls (which Qt sizes when they are shown) aside.
std::map<QString, QRect> Geometries(const MainWindow &form) {
    std::map<QString, QRect> all;
    for (const QWidget *widget : form.findChildren<QWidget *>())
        if (!widget->objectName().isEmpty() && !widget->objectName().startsWith("qt_") &&
            !widget->isWindow() && !qobject_cast<QStackedWidget *>(widget->parentWidget()))
            all[widget->objectName()] = widget->geometry();
    return all;
}

QSize PictureOf(TestWindow &window, const QString &command) {
    QTemporaryDir dir;
    window.dialogs->NextPath = dir.filePath("chart.png");
    window.Command(command);
    QImage picture(dir.filePath("chart.png"));
    return picture.size();
}

int HeaderNeeds(const MainWindow &form, int col) {
    return QFontMetrics(form.Controls().StringGrid1->horizontalHeader()->font())
        .horizontalAdvance(form.Controls().StringGrid1->Cell(col, 0));
}

} // namespace

class TestLayout : public QObject {
    Q_OBJECT

  private slots:
    void enlargedWindowGivesTheRoomToChartsTableAndLists() {
        TestWindow window;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(&*window));
        window.Command("defult1");
        const QSize first = window->size();
        QCOMPARE(first, QSize(653, 490));
        const std::map<QString, QRect> designed = Geometries(*window);
        QCOMPARE(PictureOf(window, "DensityofFreeCarrier1"), QSize(521, 385));
        const int statusGap =
            window->centralWidget()->height() - window->Controls().StatusBar1->y();

        window->resize(1400, 1000);
        QCOMPARE(window->size(), QSize(1400, 1000));
        // The page control fills the window; the status row stays at the bottom.
        QCOMPARE(window->Controls().PageControl1->geometry(), QRect(0, 0, 645 + 747, 425 + 510));
        QCOMPARE(window->centralWidget()->height() - window->Controls().StatusBar1->y(), statusGap);
        QCOMPARE(window->Controls().ProgressBar1->geometry().right(),
                 window->Controls().PageControl1->width() - 1);
        QCOMPARE(window->Controls().StatusBar1->width(), 489 + 747);
        QCOMPARE(window->Controls().StatusPanel1->geometry().right(),
                 window->Controls().StatusBar1->width() - 1 - 13);
        // Charts take all of it; pictures follow them; the view options stay at their right.
        const QSize chart1 = PictureOf(window, "DensityofFreeCarrier1");
        QVERIFY2(chart1.width() >= 900 && chart1.height() >= 600,
                 qPrintable(QStringLiteral("%1 x %2").arg(chart1.width()).arg(chart1.height())));
        QCOMPARE(chart1, QSize(521 + 747, 385 + 510));
        QCOMPARE(PictureOf(window, "Energybandgap1"), QSize(521 + 747, 377 + 510));
        QCOMPARE(window->Controls().Chart1->size(), QSize(521 + 747, 381 + 510));
        QCOMPARE(window->Controls().Panel3->x(),
                 window->Controls().PageControl2->geometry().right() + 4);
        QCOMPARE(window->Controls().Panel3->size(), QSize(105, 209));
        // The table takes the room, and its headers show whole.
        window->Controls().PageControl1->setCurrentWidget(window->Controls().TabSheet3);
        QCOMPARE(window->Controls().StringGrid1->size(), QSize(642 + 747, 362 + 510));
        int columns = 0;
        for (int col = 0; col < 5; ++col) {
            QVERIFY2(window->Controls().StringGrid1->columnWidth(col) >= HeaderNeeds(*window, col),
                     qPrintable(window->Controls().StringGrid1->Cell(col, 0)));
            columns += window->Controls().StringGrid1->columnWidth(col);
        }
        QVERIFY2(columns > 1300 && columns <= window->Controls().StringGrid1->viewport()->width(),
                 qPrintable(QStringLiteral("%1 in %2")
                                .arg(columns)
                                .arg(window->Controls().StringGrid1->viewport()->width())));
        // Settings: the two lists share the new height, each growing downwards (the acceptor
        // group moves down under the donor group), and take the new width, which goes to their
        // density columns; the inputs keep their places in their groups.
        for (const char *kept : {"Edit1", "Edit2", "Edit3", "Edit4", "Button1", "Button2",
                                 "Button3", "Button4", "ComboBox1", "ComboBox2", "Edit5", "Panel2",
                                 "CheckBox3", "GroupBox8", "GroupBox4", "Edit8", "Edit16"})
            QCOMPARE(window->findChild<QWidget *>(kept)->geometry(), designed.at(kept));
        QCOMPARE(window->Controls().GroupBox2->pos(), designed.at("GroupBox2").topLeft());
        QCOMPARE(window->Controls().StringGrid2->height(), 89 + 255);
        QCOMPARE(window->Controls().StringGrid3->height(), 89 + 255);
        QCOMPARE(window->Controls().StringGrid2->width(), 256 + 747);
        QCOMPARE(window->Controls().StringGrid3->width(), 256 + 747);
        QCOMPARE(window->Controls().StringGrid2->columnWidth(2), 112 + 747);
        QCOMPARE(window->Controls().StringGrid3->columnWidth(2), 117 + 747);
        QCOMPARE(window->Controls().GroupBox3->y(), 112 + 255);
        QCOMPARE(window->Controls().GroupBox1->geometry().bottom(),
                 designed.at("GroupBox1").bottom() + 510);

        // Back at the first size everything is as designed again.
        window->resize(first);
        const std::map<QString, QRect> again = Geometries(*window);
        for (const auto &[name, geometry] : designed)
            QVERIFY2(again.at(name) == geometry, qPrintable(name));
        QCOMPARE(window->Controls().StringGrid1->columnWidth(1), 165);
    }

    void neverSmallerThanTheFirstSize() {
        TestWindow window;
        window->show();
        window->SetFirstSize(QSize(653, 490));
        window->resize(400, 300);
        QCOMPARE(window->size(), QSize(653, 490));
        QCOMPARE(window->minimumSize(), QSize(653, 490));
        // A smaller first size (a desktop frame takes some of the outer size): the controls keep
        // their design there, and grow from it.
        TestWindow framed;
        framed->show();
        const QSize first(645, framed->menuBar()->sizeHint().height() + 445);
        framed->SetFirstSize(first);
        framed->resize(first);
        QCOMPARE(framed->Controls().PageControl1->geometry(), QRect(0, 0, 645, 425));
        QCOMPARE(framed->Controls().StatusBar1->geometry(), QRect(0, 423, 489, 20));
        framed->resize(first + QSize(100, 50));
        QCOMPARE(framed->Controls().PageControl1->geometry(), QRect(0, 0, 745, 475));
        QCOMPARE(framed->Controls().ProgressBar1->geometry(), QRect(588, 474, 157, 20));
    }

    // A page added to a page control with its own layout fills the page area and grows with it.
    void addedPagesGrowToo() {
        TestWindow window;
        auto *page = new QWidget;
        auto *inner = new QLabel(QStringLiteral("added"));
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(inner);
        window->Controls().PageControl1->addTab(page, QStringLiteral("Added"));
        auto *subPage = new QWidget;
        window->Controls().PageControl2->addTab(subPage, QStringLiteral("Added sub-page"));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(&*window));
        window->Controls().PageControl1->setCurrentWidget(page);
        const QSize before = inner->size();
        window->Controls().PageControl1->setCurrentWidget(window->Controls().TabSheet2);
        const QSize subPageBefore = window->Controls().TabSheet4->size();
        window->resize(1000, 800);
        window->Controls().PageControl1->setCurrentWidget(page);
        QCOMPARE(inner->size(), before + QSize(347, 310));
        window->Controls().PageControl1->setCurrentWidget(window->Controls().TabSheet2);
        window->Controls().PageControl2->setCurrentWidget(subPage);
        QCOMPARE(subPage->size(), subPageBefore + QSize(347, 310));
    }
};

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
