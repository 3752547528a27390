/*
 * Presents published result records in a read-only table without keeping their texts:
 * ResultTableModel asks a ResultSource for a record only when a cell is shown or copied, formats
 * it with FormatResultRow and caches the texts of the last row formatted. Grid row 0 is the header
 * array and grid row r is view row r−1, so every view index is offset by one. rowCount_ is the
 * size the grid should have and shownRows_ the size the view has been told; while deferred they
 * drift apart until Sync. ResultGrid shows the model and sends SelectionText to the clipboard from
 * its copy action.
 */
#include "widgets/resultgrid.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>
#include <utility>

#include "widgets/stringgrid.h"

ResultTableModel::ResultTableModel(QObject *parent) : QAbstractTableModel(parent) {}

bool ResultTableModel::HasRecord(int row) const {
    // source_ is tested too, so published rows of a model without a source show empty.
    return row >= 1 && row <= published_ && source_;
}

void ResultTableModel::SetRowCount(int count) {
    rowCount_ = std::max(count, 1);
    // Rows dropped from the grid lose their contents, as a string grid's would.
    published_ = std::min(published_, rowCount_ - 1);
    if (!deferred_)
        Sync();
}

QString ResultTableModel::Cell(int col, int row) const {
    if (col < 0 || col >= Columns || row < 0 || row >= rowCount_)
        return {};
    if (row == 0)
        return header_[static_cast<std::size_t>(col)];
    if (!HasRecord(row))
        return {};
    // The view asks for the five columns of a row in turn, so one row of texts is cached; every
    // change of source or published rows resets cachedRow_ to -1.
    if (cachedRow_ != row) {
        cachedTexts_ = veltrane::FormatResultRow(source_->At(static_cast<std::size_t>(row) - 1));
        cachedRow_ = row;
    }
    return QString::fromStdString(cachedTexts_.Cells[col]);
}

void ResultTableModel::SetHeader(int col, const QString &text) {
    if (col < 0 || col >= Columns)
        return;
    header_[static_cast<std::size_t>(col)] = text;
    emit headerDataChanged(Qt::Horizontal, col, col);
}

void ResultTableModel::SetSource(std::unique_ptr<const ResultSource> source) {
    source_ = std::move(source);
    cachedRow_ = -1;
    Changed();
}

void ResultTableModel::SetPublishedRows(int rows) {
    // Clamped to 0..rowCount_−1: asking for 200 rows on a grid of 101 publishes 100.
    published_ = std::clamp(rows, 0, rowCount_ - 1);
    cachedRow_ = -1;
    Changed();
}

void ResultTableModel::BlankRow(int row) {
    // Row 0 clears only the header texts; the records stay published.
    if (row == 0) {
        for (int col = 0; col < Columns; ++col)
            SetHeader(col, {});
        return;
    }
    if (row < 1 || row > published_)
        return;
    // Published rows are a prefix of the source, so blanking row 3 of 10 published leaves rows 1
    // and 2.
    published_ = row - 1;
    cachedRow_ = -1;
    Changed();
}

std::vector<veltrane::ResultRecord> ResultTableModel::Records() const {
    std::vector<veltrane::ResultRecord> records;
    if (!source_)
        return records;
    records.reserve(static_cast<std::size_t>(published_));
    for (int row = 1; row <= published_; ++row)
        records.push_back(source_->At(static_cast<std::size_t>(row) - 1));
    return records;
}

void ResultTableModel::SetDeferred(bool deferred) {
    deferred_ = deferred;
    if (!deferred_)
        Sync();
}

void ResultTableModel::Changed() {
    // While deferred nothing is emitted, since Sync later reports every row; with only the header
    // row there is no data index to name.
    if (!deferred_ && rowCount_ > 1)
        emit dataChanged(index(0, 0), index(rowCount_ - 2, Columns - 1));
}

void ResultTableModel::Sync() {
    // View rows run 0..shownRows_−2, so growing from 101 to 151 grid rows inserts view rows
    // 100..149, and shrinking from 101 to 51 removes 50..99. shownRows_ changes between begin and
    // end so rowCount() already gives the new size at end.
    if (rowCount_ > shownRows_) {
        beginInsertRows({}, shownRows_ - 1, rowCount_ - 2);
        shownRows_ = rowCount_;
        endInsertRows();
    } else if (rowCount_ < shownRows_) {
        beginRemoveRows({}, rowCount_ - 1, shownRows_ - 2);
        shownRows_ = rowCount_;
        endRemoveRows();
    }
    // Rows that existed while deferred may have changed unseen, so every data row is refreshed.
    if (rowCount_ > 1)
        emit dataChanged(index(0, 0), index(rowCount_ - 2, Columns - 1));
}

int ResultTableModel::rowCount(const QModelIndex &parent) const {
    // Uses shownRows_, not rowCount_, so the view never hears of rows before their insertion is
    // announced.
    return parent.isValid() ? 0 : shownRows_ - 1;
}

int ResultTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : Columns;
}

QVariant ResultTableModel::data(const QModelIndex &index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return Cell(index.column(), index.row() + 1);
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || orientation != Qt::Horizontal)
        return {};
    return Cell(section, 0);
}

Qt::ItemFlags ResultTableModel::flags(const QModelIndex &index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

ResultGrid::ResultGrid(QWidget *parent)
    : QTableView(parent), model_(new ResultTableModel(this)),
      copy_(new QAction(QStringLiteral("Copy"), this)),
      selectAll_(new QAction(QStringLiteral("Select All"), this)) {
    setModel(model_);
    // ConfigureGridView sets single selection and no horizontal scroll bar; the two calls below
    // must follow it to override them.
    ConfigureGridView(this);
    // The results are read out: cells, rows, columns (header clicks) or all of them, with
    // Shift and Ctrl as usual.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A column dragged wider stays reachable.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    copy_->setShortcut(QKeySequence::Copy);
    selectAll_->setShortcut(QKeySequence::SelectAll);
    for (QAction *action : {copy_, selectAll_}) {
        // The shortcuts are active only while the grid or a child has focus.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    }
    connect(copy_, &QAction::triggered, this, &ResultGrid::CopySelection);
    connect(selectAll_, &QAction::triggered, this, &QTableView::selectAll);
    // The grid's actions, copy and select all, become its right-click menu.
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void ResultGrid::SetColWidths(std::span<const int> widths) {
    int col = 0;
    for (int width : widths)
        setColumnWidth(col++, width);
}

QString ResultTableModel::SelectionText(const QItemSelection &selection) const {
    // The selection is a few rectangles whatever its size (a whole column or the whole table is
    // one), so the work goes by rectangles and rows, never by looking up single cells.
    struct Span {
        int First, Last;
    };
    // rows is the view's row count: ranges starting past it are dropped, the others are cut at its
    // last row.
    const int rows = rowCount();
    std::vector<QItemSelectionRange> ranges;
    for (const QItemSelectionRange &range : selection)
        if (range.isValid() && range.top() < rows)
            ranges.push_back(range);
    if (ranges.empty())
        return {};

    // The selected rows, as ordered, disjoint spans.
    const auto merge = [](std::vector<Span> spans) {
        std::sort(spans.begin(), spans.end(),
                  [](const Span &a, const Span &b) { return a.First < b.First; });
        std::vector<Span> merged;
        for (const Span &span : spans) {
            // Overlapping or touching spans merge: {0,3},{4,6},{10,12} become {0,6},{10,12}.
            if (!merged.empty() && span.First <= merged.back().Last + 1)
                merged.back().Last = std::max(merged.back().Last, span.Last);
            else
                merged.push_back(span);
        }
        return merged;
    };
    std::vector<Span> rowSpans;
    // used marks the columns of any range; each line has a field for every used column, empty
    // where that cell is not selected. For cells (2,1) holding x and (5,3) holding y the text is
    // "x\t\n" then "\ty\n".
    std::array<bool, Columns> used{};
    std::array<std::vector<Span>, Columns> columnSpans;
    for (const QItemSelectionRange &range : ranges) {
        const Span span{range.top(), std::min(range.bottom(), rows - 1)};
        rowSpans.push_back(span);
        for (int col = std::max(range.left(), 0); col <= std::min(range.right(), Columns - 1);
             ++col) {
            used[static_cast<std::size_t>(col)] = true;
            columnSpans[static_cast<std::size_t>(col)].push_back(span);
        }
    }
    rowSpans = merge(std::move(rowSpans));

    std::string text;
    const auto appendLine = [&](const auto &cellText, const auto &isSelected) {
        bool first = true;
        for (int col = 0; col < Columns; ++col) {
            if (!used[static_cast<std::size_t>(col)])
                continue;
            if (!first)
                text.push_back('\t');
            first = false;
            if (isSelected(col))
                text += cellText(col);
        }
        text.push_back('\n');
    };

    std::array<bool, Columns> whole{};
    bool anyWhole = false;
    for (std::size_t col = 0; col < Columns; ++col) {
        const std::vector<Span> spans = merge(columnSpans[col]);
        // A column is whole only if its merged spans are one span from row 0 to the last row; a
        // column selected in two separate parts gets no header.
        whole[col] = spans.size() == 1 && spans[0].First == 0 && spans[0].Last == rows - 1;
        anyWhole = anyWhole || whole[col];
    }
    if (anyWhole)
        appendLine([&](int col) { return header_[static_cast<std::size_t>(col)].toStdString(); },
                   [&](int col) { return whole[static_cast<std::size_t>(col)]; });

    for (const Span &span : rowSpans) {
        for (int viewRow = span.First; viewRow <= span.Last; ++viewRow) {
            const int row = viewRow + 1;
            veltrane::RowTexts texts;
            // Each row is formatted once for all its columns, without touching the view's cached
            // row; a row with no record gives empty texts.
            if (HasRecord(row))
                texts = veltrane::FormatResultRow(source_->At(static_cast<std::size_t>(row) - 1));
            appendLine([&](int col) -> const std::string & { return texts.Cells[col]; },
                       [&](int col) {
                           if (ranges.size() == 1)
                               return true; // one rectangle: every used cell is in it
                           for (const QItemSelectionRange &range : ranges)
                               if (range.contains(viewRow, col, QModelIndex()))
                                   return true;
                           return false;
                       });
        }
    }
    return QString::fromStdString(text);
}

void ResultGrid::keyPressEvent(QKeyEvent *event) {
    // The view's own Ctrl+C copies the current cell only.
    if (event == QKeySequence::Copy) {
        CopySelection();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ResultGrid::CopySelection() {
    // Runs from a key or the context menu, outside the window's command guard: a copy that
    // cannot be made (no memory for a huge table) leaves the clipboard as it was.
    try {
        const QString text = model_->SelectionText(selectionModel()->selection());
        // An empty selection leaves the clipboard untouched.
        if (!text.isEmpty())
            QGuiApplication::clipboard()->setText(text);
    } catch (const std::exception &) {
    }
}
