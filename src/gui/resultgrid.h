// The results table. It keeps the published values (five doubles per row) and formats a cell
// only when it is shown, so a run of a million temperatures stays small. Grid row 0 is the
// header row (the view's header), grid rows 1.. are the results.
#pragma once

#include <QAbstractTableModel>
#include <QItemSelection>
#include <QTableView>
#include <array>
#include <span>
#include <vector>

#include "calculation.h"

class ResultTableModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int Columns = 5;

    explicit ResultTableModel(QObject *parent = nullptr);

    int RowCount() const { return rowCount_; }
    void SetRowCount(int count);
    QString Cell(int col, int row) const;
    void SetHeader(int col, const QString &text);
    void SetRecord(int row, const veltrane::ResultRecord &record);
    // Sets the five cells of the row to the empty text; a row past the end is left alone.
    void BlankRow(int row);
    // Rows 1.. that hold published values, in row order (blanked rows included as NaN).
    std::span<const veltrane::ResultRecord> Records() const { return records_; }
    void Reserve(std::size_t rows);
    void Squeeze() { records_.shrink_to_fit(); }

    // While deferred, changes are kept from the view until Sync(); a run uses it so that the
    // view hears of new rows only when it is repainted.
    void SetDeferred(bool deferred);
    void Sync();

    // The selected cells as the clipboard gets them: tab-separated, one "\n"-ended line per
    // row that holds a selected cell, over the columns that hold one (a cell of those that is
    // not selected is empty). Wholly selected columns bring their header line. The texts are
    // the cells as shown, made from the records row by row.
    QString SelectionText(const QItemSelection &selection) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

  private:
    bool HasRecord(int row) const;
    void Changed();

    std::array<QString, Columns> header_;
    std::vector<veltrane::ResultRecord> records_; // records_[r - 1] is grid row r
    int rowCount_ = veltrane::InitialResultRows;
    int shownRows_ = veltrane::InitialResultRows; // the row count the view knows
    bool deferred_ = false;
    mutable int cachedRow_ = -1;
    mutable veltrane::RowTexts cachedTexts_;
};

class TResultGrid : public QTableView {
    Q_OBJECT
  public:
    explicit TResultGrid(QWidget *parent = nullptr);

    ResultTableModel *Model() const { return model_; }
    int RowCount() const { return model_->RowCount(); }
    void SetRowCount(int count) { model_->SetRowCount(count); }
    QString Cell(int col, int row) const { return model_->Cell(col, row); }
    void SetHeader(int col, const QString &text) { model_->SetHeader(col, text); }
    void SetRecord(int row, const veltrane::ResultRecord &record) {
        model_->SetRecord(row, record);
    }
    void BlankRow(int row) { model_->BlankRow(row); }
    void SetColWidths(std::initializer_list<int> widths);

    // Ctrl+C and the context menu's "Copy": the selection to the clipboard.
    void CopySelection();
    QAction *CopyAction() const { return copy_; }
    QAction *SelectAllAction() const { return selectAll_; }

  protected:
    void keyPressEvent(QKeyEvent *event) override;

  private:
    ResultTableModel *model_;
    QAction *copy_;
    QAction *selectAll_;
};
