#include "resultgrid.h"

#include <cmath>
#include <limits>

#include "stringgrid.h"

namespace {
constexpr double Blank = std::numeric_limits<double>::quiet_NaN();
}

ResultTableModel::ResultTableModel(QObject *parent) : QAbstractTableModel(parent) {}

bool ResultTableModel::HasRecord(int row) const {
    return row >= 1 && static_cast<std::size_t>(row) <= records_.size() &&
           !std::isnan(records_[static_cast<std::size_t>(row) - 1].Temperature);
}

void ResultTableModel::SetRowCount(int count) {
    rowCount_ = std::max(count, 1);
    // Rows dropped from the grid lose their contents, as a string grid's would.
    if (records_.size() > static_cast<std::size_t>(rowCount_ - 1))
        records_.resize(static_cast<std::size_t>(rowCount_ - 1));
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
    if (cachedRow_ != row) {
        cachedTexts_ = veltrane::FormatResultRow(records_[static_cast<std::size_t>(row) - 1]);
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

void ResultTableModel::SetRecord(int row, const veltrane::ResultRecord &record) {
    if (row < 1 || row >= rowCount_)
        return;
    const auto at = static_cast<std::size_t>(row) - 1;
    if (at == records_.size())
        records_.push_back(record);
    else if (at < records_.size())
        records_[at] = record;
    else {
        records_.resize(at, veltrane::ResultRecord{Blank, 0, 0, 0, 0});
        records_.push_back(record);
    }
    if (cachedRow_ == row)
        cachedRow_ = -1;
    Changed();
}

void ResultTableModel::BlankRow(int row) {
    if (row == 0) {
        for (int col = 0; col < Columns; ++col)
            SetHeader(col, {});
        return;
    }
    if (row < 1 || static_cast<std::size_t>(row) > records_.size())
        return;
    if (static_cast<std::size_t>(row) == records_.size())
        records_.pop_back();
    else
        records_[static_cast<std::size_t>(row) - 1].Temperature = Blank;
    if (cachedRow_ == row)
        cachedRow_ = -1;
    Changed();
}

void ResultTableModel::SetDeferred(bool deferred) {
    deferred_ = deferred;
    if (!deferred_)
        Sync();
}

void ResultTableModel::Changed() {
    if (!deferred_ && rowCount_ > 1)
        emit dataChanged(index(0, 0), index(rowCount_ - 2, Columns - 1));
}

void ResultTableModel::Sync() {
    if (rowCount_ > shownRows_) {
        beginInsertRows({}, shownRows_ - 1, rowCount_ - 2);
        shownRows_ = rowCount_;
        endInsertRows();
    } else if (rowCount_ < shownRows_) {
        beginRemoveRows({}, rowCount_ - 1, shownRows_ - 2);
        shownRows_ = rowCount_;
        endRemoveRows();
    }
    if (rowCount_ > 1)
        emit dataChanged(index(0, 0), index(rowCount_ - 2, Columns - 1));
}

int ResultTableModel::rowCount(const QModelIndex &parent) const {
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

TResultGrid::TResultGrid(QWidget *parent) : QTableView(parent), model_(new ResultTableModel(this)) {
    setModel(model_);
    ConfigureGridView(this);
}

void TResultGrid::SetColWidths(std::initializer_list<int> widths) {
    int col = 0;
    for (int width : widths)
        setColumnWidth(col++, width);
}
