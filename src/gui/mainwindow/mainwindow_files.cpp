// File commands: Open, Save As -> Data, Save As -> CSV and the chart pictures.
//
// Every file is written whole or not at all: the bytes are made first, then put in place by
// one rename, so a failed or cancelled save never leaves a half-written or emptied file.
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "charts/chartinteraction.h"
#include "charts/chartstyle.h"
#include "io/csvfile.h"
#include "io/datafile.h"
#include "io/fileio.h"
#include "mainwindow/mainwindow.h"
#include "materialmodels.h"
#include "materials/samplemodel.h"
#include "pages/energydiagram.h"

namespace {

const QString kSameFileText = QStringLiteral("Same file name");
const QString kSameFileTitle = QStringLiteral("Error");

const QString kDataNamePattern = QStringLiteral("*.txt");
// One entry, described by its own pattern.
const QString kDataFilter = QStringLiteral("*.txt|*.txt");

const QString kCsvNamePattern = QStringLiteral("*.csv");
const QString kCsvFilter = QStringLiteral("CSV file (*.csv)|*.csv");

const QString kPictureNamePattern = QStringLiteral("*.bmp");
// The first entry lists every format the others offer; a name typed without an extension gets
// the chosen entry's, and under the first entry a bitmap's, as names without one always did.
const QString kPictureFilter = QStringLiteral(
    "All File(*.jpg;*.jpeg;*.bmp;*.png;*.pdf;*.svg)|*.jpg;*.jpeg;*.bmp;*.png;*.pdf;*.svg"
    "|JPEG image file(*.jpg)|*.jpg"
    "|JPEG image file (*.jpeg)|*.jpeg"
    "|Bitmap (*.bmp)|*.bmp"
    "|PNG image file (*.png)|*.png"
    "|PDF document (*.pdf)|*.pdf"
    "|SVG image (*.svg)|*.svg");
const QString kPictureFallbackExtension = QStringLiteral("bmp");

// The extension of a filter entry's only pattern ("*.txt" gives "txt"); for an entry of
// several patterns, `fallback`.
QString EntryExtension(const QString &filter, int entry, const QString &fallback) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    const qsizetype at = 2 * qsizetype(entry) + 1;
    if (entry < 0 || at >= parts.size())
        return fallback;
    const QStringList patterns = parts[at].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (patterns.size() != 1 || !patterns[0].startsWith(QLatin1String("*.")))
        return fallback;
    return patterns[0].mid(2);
}

// A name typed without an extension gets `extension`; a name that ends in its dot gets it
// after that dot.
QString WithExtension(const QString &path, const QString &extension) {
    const QFileInfo info(path);
    if (extension.isEmpty() || !info.suffix().isEmpty() || info.fileName().isEmpty())
        return path;
    return path.endsWith(QLatin1Char('.')) ? path + extension : path + QLatin1Char('.') + extension;
}

// The name as the file system spells it.
std::string NativePath(const QString &path) {
    return QFile::encodeName(path).toStdString();
}

std::string Utf8(const QString &text) {
    return text.toStdString();
}

// Asks before replacing an existing file; true when the command may write.
bool MayWrite(Dialogs &dialogs, const QString &path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    return dialogs.MessageBox(kSameFileText, kSameFileTitle, Dialogs::Buttons::OkCancel) ==
           Dialogs::Answer::Ok;
}

// ---------------------------------------------------------------------------------------
// Chart pictures

enum class PictureFormat { Bitmap, Jpeg, Png, Pdf, Svg };

// The format follows the name's extension; none for an extension that cannot be written.
std::optional<PictureFormat> FormatForName(const QString &path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("bmp"))
        return PictureFormat::Bitmap;
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return PictureFormat::Jpeg;
    if (suffix == QLatin1String("png"))
        return PictureFormat::Png;
    if (suffix == QLatin1String("pdf"))
        return PictureFormat::Pdf;
    if (suffix == QLatin1String("svg"))
        return PictureFormat::Svg;
    return std::nullopt;
}

QString UnwritablePictureText(const QString &path) {
    return QStringLiteral("A picture cannot be saved as \".%1\" (%2).\nPictures can be saved as "
                          ".bmp, .jpg, .jpeg, .png, .pdf and .svg.")
        .arg(QFileInfo(path).suffix(), QFileInfo(path).fileName());
}

std::runtime_error RenderError(const QString &path, const QString &reason) {
    return std::runtime_error("Cannot make the picture \"" + Utf8(path) + "\": " + Utf8(reason));
}

// The size a chart is laid out at for a picture: its pixels at screen resolution, so that a
// picture at 300 dpi is the chart as shown, drawn finer, with texts of the same printed size.
QSize LayoutSize(const PictureSizeChoice &choice) {
    const double enlarged = double(choice.DotsPerInch) / PictureSizeChoice::kScreenDotsPerInch;
    return QSize(std::max(1, qRound(choice.Pixels.width() / enlarged)),
                 std::max(1, qRound(choice.Pixels.height() / enlarged)));
}

bool AtScreenResolution(const PictureSizeChoice &choice) {
    return choice.DotsPerInch == PictureSizeChoice::kScreenDotsPerInch;
}

QByteArray RasterPicture(QCustomPlot *chart, const PictureSizeChoice &choice, const char *format,
                         const QString &path) {
    // White underneath, so whatever the chart leaves unpainted comes out white.
    QImage image(choice.Pixels, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (!AtScreenResolution(choice)) {
        // Kept in the file (BMP, PNG and JPEG have a field for it), so that a word processor
        // places the picture at its printed size.
        const int dotsPerMetre = qRound(choice.DotsPerInch / 0.0254);
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
    }
    {
        QCPPainter painter(&image);
        if (!painter.isActive())
            throw RenderError(path, QStringLiteral("no painter for the image"));
        const QSize layout = LayoutSize(choice);
        if (layout != choice.Pixels) {
            // Lines as thick as on screen, enlarged with everything else.
            painter.setMode(QCPPainter::pmNonCosmetic);
            painter.scale(double(choice.Pixels.width()) / layout.width(),
                          double(choice.Pixels.height()) / layout.height());
        }
        chart->toPainter(&painter, layout.width(), layout.height());
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        throw RenderError(path, writer.errorString());
    return bytes;
}

constexpr int kVectorDpi = PictureSizeChoice::kScreenDotsPerInch;

// Vector pictures draw the chart in the logical pixels of its layout size.
void PaintVector(QCustomPlot *chart, const QSize &size, QPaintDevice *device, const QString &path) {
    QCPPainter painter;
    if (!painter.begin(device))
        throw RenderError(path, QStringLiteral("no painter for the document"));
    painter.setMode(QCPPainter::pmVectorized);
    painter.setWindow(QRect(QPoint(0, 0), size));
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    chart->toPainter(&painter, size.width(), size.height());
    painter.end();
}

QByteArray PdfPicture(QCustomPlot *chart, const PictureSizeChoice &choice, const QString &path) {
    const QSize size = LayoutSize(choice);
    // The chart as shown keeps the page it always had, a point per pixel; a chosen size gets
    // its printed size (72 points to the inch).
    const QSizeF page = AtScreenResolution(choice)
                            ? QSizeF(size)
                            : QSizeF(choice.Pixels) * 72.0 / choice.DotsPerInch;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Veltrane"));
        writer.setResolution(kVectorDpi);
        writer.setPageLayout(
            QPageLayout(QPageSize(page, QPageSize::Point, QString(), QPageSize::ExactMatch),
                        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        PaintVector(chart, size, &writer, path);
    }
    return bytes;
}

QByteArray SvgPicture(QCustomPlot *chart, const PictureSizeChoice &choice, const QString &path) {
    const QSize size = LayoutSize(choice);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size);
    // At 96 dots per inch a picture's pixel is a CSS pixel: viewers show it at its printed size.
    generator.setResolution(kVectorDpi);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setTitle(QFileInfo(path).fileName());
    PaintVector(chart, size, &generator, path);
    return bytes;
}

QByteArray ChartPicture(QCustomPlot *chart, const PictureSizeChoice &choice, const QString &path) {
    switch (FormatForName(path).value_or(PictureFormat::Bitmap)) {
    case PictureFormat::Jpeg:
        return RasterPicture(chart, choice, "jpeg", path);
    case PictureFormat::Png:
        return RasterPicture(chart, choice, "png", path);
    case PictureFormat::Pdf:
        return PdfPicture(chart, choice, path);
    case PictureFormat::Svg:
        return SvgPicture(chart, choice, path);
    case PictureFormat::Bitmap:
        break;
    }
    return RasterPicture(chart, choice, "bmp", path);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Open

void MainWindow::OpenO1Click() {
    if (!MayLeaveDocument())
        return;
    const std::optional<QString> chosen = dialogs_->OpenFileName();
    if (!chosen)
        return;
    OpenDataFile(*chosen);
}

void MainWindow::OpenDataFile(const QString &path) {
    // The whole file is read and understood before anything in the window changes, so a
    // file that cannot be read, or is not a data file, leaves the window as it was.
    veltrane::ParsedDataFile file;
    try {
        file = veltrane::ParseDataFile(veltrane::ReadWholeFile(NativePath(path)));
    } catch (const veltrane::ParseError &error) {
        throw std::runtime_error("Cannot open \"" + Utf8(path) +
                                 "\" as a calculation data file: " + error.what());
    }

    AllClear1Click();
    LastFileName = path;
    NoteDataFile(path);

    // The file's own definition of its material (its section's) is the sample's, whether the
    // library still holds that material or holds it otherwise now.
    if (file.Definition && file.Definition->Name == file.Material &&
        models_->Adopt(*file.Definition))
        FillMaterialBox();
    // The section's transport choices are the sample's; a file without one leaves the choice
    // the window remembers.
    if (file.HasSection)
        UseTransportChoice(TransportChoice::FromOptions(file.Transport));

    // In file order, the material first. The material's text is set without applying its
    // preset; each edit shows its prompt as its text changes, as a typed change would.
    ComboBox3->SetText(QString::fromStdString(file.Material));
    // The species boxes offer what the user would pick for that material; the preset is not
    // applied and the lists are filled from the file below.
    OfferCatalogue();
    WriteParameterTexts(file.Inputs.Parameters);
    // A library material's models where the file holds its texts, and the file's options (its
    // section's, else the defaults).
    models_->UseModel(veltrane::SampleModel(models_->Find(ComboBox3->Text()), file.Inputs));
    MarkMaterialFields();

    // The entries go in as the Add buttons put them.
    const auto fill = [](const DopantList &list,
                         const std::vector<veltrane::DopantEntry> &entries) {
        for (const veltrane::DopantEntry &entry : entries)
            AppendEntry(list, QString::fromStdString(entry.Species),
                        QString::fromStdString(entry.Energy),
                        QString::fromStdString(entry.Density));
    };
    fill(Donors(), file.Inputs.Donors);
    fill(Acceptors(), file.Inputs.Acceptors);
    // The file's run used these statistics; the rerun uses them too.
    FermiDiracstatistics1->setChecked(file.Inputs.Statistics ==
                                      veltrane::CarrierStatistics::FermiDirac);
    NoteDocument();

    CheckRunInputs();
}

// ---------------------------------------------------------------------------------------
// Save As -> Data

void MainWindow::Date1Click() {
    // The text is made from the window as it is now, before the dialog opens; the results are
    // those of the last run, whatever the inputs say since.
    veltrane::DataFileContents contents;
    contents.Material = Utf8(ComboBox3->Text());
    contents.Inputs = ReadRunInputs();
    contents.Inputs.Statistics = ResultStatistics;
    contents.Majority = Utf8(Edit11->text());
    contents.Minority = Utf8(Edit12->text());
    contents.Type = Utf8(Edit13->text());
    const std::vector<veltrane::ResultRecord> results = StringGrid1->Model()->Records();
    contents.Results = results;
    contents.TableLines = static_cast<std::size_t>(std::max(StringGrid1->RowCount() - 1, 0));
    // What the sample reads beyond the nine fields goes into the file's section of models and
    // options: the material's definition, the Run menu's options, the transport choices.
    contents.Definition = models_->Find(ComboBox3->Text());
    contents.Transport = transport_.Options(contents.Material);
    if (SaveTextAs(kDataNamePattern, kDataFilter, veltrane::ComposeDataFile(contents))) {
        NoteDataFile(LastFileName);
        NoteDocument();
    }
}

bool MainWindow::SaveTextAs(const QString &namePattern, const QString &filter,
                            const std::string &text) {
    const std::optional<QString> chosen = dialogs_->SaveFileName(namePattern, filter);
    if (!chosen)
        return false;
    LastFileName = WithExtension(*chosen, EntryExtension(filter, 0, QString()));
    if (!MayWrite(*dialogs_, LastFileName))
        return false;
    veltrane::WriteFileAtomically(NativePath(LastFileName), text);
    return true;
}

// ---------------------------------------------------------------------------------------
// Save As -> CSV

void MainWindow::CSV1Click() {
    // The same bytes as veltrane-cli --csv for these results, so either can feed a script.
    SaveTextAs(kCsvNamePattern, kCsvFilter, veltrane::ComposeCsv(StringGrid1->Model()->Records()));
}

// ---------------------------------------------------------------------------------------
// Pictures

namespace {

// The one routine behind the picture commands; they differ in the chart and its size only.
void SaveChartPicture(MainWindow &form, QCustomPlot *chart, const QSize &size) {
    Dialogs &dialogs = form.UserDialogs();
    const std::optional<QString> chosen =
        dialogs.SavePictureName(kPictureNamePattern, kPictureFilter);
    if (!chosen)
        return;
    const QString path =
        WithExtension(*chosen, EntryExtension(kPictureFilter, dialogs.SelectedFilter(),
                                              kPictureFallbackExtension));
    if (!FormatForName(path)) {
        dialogs.MessageBox(UnwritablePictureText(path), kSameFileTitle, Dialogs::Buttons::Ok);
        return;
    }
    form.LastFileName = path;
    if (!MayWrite(dialogs, form.LastFileName))
        return;
    const std::optional<PictureSizeChoice> choice = dialogs.ChoosePictureSize(size);
    if (!choice)
        return;
    const QByteArray bytes = [&] {
        const ReadoutMarkHidden hidden(chart);
        const PictureKey key(chart);
        return ChartPicture(chart, *choice, form.LastFileName);
    }();
    // Drawing at another size moved the chart's inner layout; the screen gets its own back.
    chart->replot();
    veltrane::WriteFileAtomically(
        NativePath(form.LastFileName),
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

} // namespace

void MainWindow::DensityofFreeCarrier1Click() {
    SaveChartPicture(*this, Chart1, PictureSize(Chart1));
}

void MainWindow::Fermienergylevel1Click() {
    SaveChartPicture(*this, Chart2, PictureSize(Chart2));
}

void MainWindow::Energybandgap1Click() {
    SaveChartPicture(*this, Chart3, PictureSize(Chart3));
}

void MainWindow::SaveChartPictureAs(QCustomPlot *chart) {
    // Charts without a size of their own are drawn as they are on screen.
    SaveChartPicture(*this, chart, chart->size());
}

void MainWindow::EnergyDiagram1Click() {
    // The diagram of the results on show, also when its page has not been seen since the run.
    if (EnergyDiagramPage->Stale())
        ShowResultsInDiagram();
    // The diagram shares the figure page with the other charts and grows as they do.
    SaveChartPicture(*this, EnergyDiagramPage->DiagramChart, PictureSize(Chart3));
}
