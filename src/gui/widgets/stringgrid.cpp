/*
 * Keeps small grids of texts as a list of rows whose first row is the header, shown as the view's
 * horizontal header, with grid row r as view row r−1. StringGridModel holds the texts and signals
 * each change as a header or a cell change. StringGrid wraps it in a view with the shared look of
 * ConfigureGridView and puts an ExponentDelegate on its last column.
 */
#include "widgets/stringgrid.h"

#include <QHeaderView>

#include "widgets/exponentdelegate.h"

StringGridModel::StringGridModel(QObject *parent) : QAbstractTableModel(parent) {
    // The header row and four data rows.
    SetRowCount(5);
}

void StringGridModel::SetRowCount(int count) {
    // The header row always stays.
    count = std::max(count, 1);
    const int old = RowCount();
    if (count > old) {
        // On the constructor's first call rows_ is empty and there is no view row to insert after,
        // so no signal is sent. From 5 to 8 grid rows, view rows 4..6 are inserted.
        if (old > 0)
            beginInsertRows({}, old - 1, count - 2);
        while (rows_.size() < count)
            rows_.append(QStringList(Columns));
        if (old > 0)
            endInsertRows();
    } else if (count < old) {
        // From 8 to 5 grid rows, view rows 4..6 are removed with their texts.
        beginRemoveRows({}, count - 1, old - 2);
        rows_.resize(count);
        endRemoveRows();
    }
}

QString StringGridModel::Cell(int col, int row) const {
    if (row < 0 || row >= RowCount() || col < 0 || col >= Columns)
        return {};
    return rows_[row][col];
}

void StringGridModel::SetCell(int col, int row, const QString &text) {
    if (row < 0 || row >= RowCount() || col < 0 || col >= Columns)
        return;
    rows_[row][col] = text;
    // A header text goes to the view's header, not to a cell.
    if (row == 0)
        emit headerDataChanged(Qt::Horizontal, col, col);
    else
        emit dataChanged(index(row - 1, col), index(row - 1, col));
}

int StringGridModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : RowCount() - 1;
}

int StringGridModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : Columns;
}

QVariant StringGridModel::data(const QModelIndex &index, int role) const {
    if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || !index.isValid())
        return {};
    // The tooltip is the stored text whole, where the cell shows less of it.
    const QString text = Cell(index.column(), index.row() + 1);
    // An empty cell gets no tooltip rather than an empty one.
    if (role == Qt::ToolTipRole && text.isEmpty())
        return {};
    return text;
}

QVariant StringGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || orientation != Qt::Horizontal)
        return {};
    return Cell(section, 0);
}

Qt::ItemFlags StringGridModel::flags(const QModelIndex &index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void ConfigureGridView(QTableView *view) {
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Grids that need more, such as the results grid, change these settings after this call.
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows of a fixed 20 pixels that the user cannot resize, under a header 21 pixels high.
    view->verticalHeader()->setDefaultSectionSize(20);
    view->verticalHeader()->setMinimumSectionSize(20);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view->horizontalHeader()->setFixedHeight(21);
    view->horizontalHeader()->setMinimumSectionSize(10);
}

StringGrid::StringGrid(QWidget *parent) : QTableView(parent), model_(new StringGridModel(this)) {
    setModel(model_);
    ConfigureGridView(this);
    // The last column holds the densities.
    setItemDelegateForColumn(ColCount() - 1, new ExponentDelegate(this));
}

void StringGrid::SetColWidths(std::initializer_list<int> widths) {
    int col = 0;
    for (int width : widths)
        setColumnWidth(col++, width);
}
