// The results table. It formats a cell only when it is shown, and keeps no copy of the
// published values: the run's series against T hold them point for point, and a source reads
// them there (a copy would be 40 MB more at a million temperatures). Grid row 0 is the header
// row (the view's header), grid rows 1.. are the results.
#pragma once

#include <QAbstractTableModel>
#include <QItemSelection>
#include <QTableView>
#include <array>
#include <memory>
#include <span>
#include <vector>

#include "physics/calculation.h"

// Where the published records are read: record `index` is grid row index + 1.
class ResultSource {
  public:
    virtual ~ResultSource() = default;
    virtual veltrane::ResultRecord At(std::size_t index) const = 0;
};

class ResultTableModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int Columns = 5;

    explicit ResultTableModel(QObject *parent = nullptr);

    int RowCount() const { return rowCount_; }
    void SetRowCount(int count);
    QString Cell(int col, int row) const;
    void SetHeader(int col, const QString &text);
    // The source of the published records; none shows every row empty.
    void SetSource(std::unique_ptr<const ResultSource> source);
    // Grid rows 1..`rows` show the source's first `rows` records (rows past the grid's end
    // wait until it grows).
    void SetPublishedRows(int rows);
    // Sets the five cells of the row to the empty text. Rows are published in order, so a
    // result row is blanked with those after it; a row past the end is left alone.
    void BlankRow(int row);
    // The records of rows 1.. that hold published values, in row order.
    std::vector<veltrane::ResultRecord> Records() const;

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
    std::unique_ptr<const ResultSource> source_;
    int published_ = 0; // grid rows 1..published_ show the source's records
    int rowCount_ = veltrane::kInitialResultRows;
    int shownRows_ = veltrane::kInitialResultRows; // the row count the view knows
    bool deferred_ = false;
    mutable int cachedRow_ = -1;
    mutable veltrane::RowTexts cachedTexts_;
};

class ResultGrid : public QTableView {
    Q_OBJECT
  public:
    explicit ResultGrid(QWidget *parent = nullptr);

    ResultTableModel *Model() const { return model_; }
    int RowCount() const { return model_->RowCount(); }
    void SetRowCount(int count) { model_->SetRowCount(count); }
    QString Cell(int col, int row) const { return model_->Cell(col, row); }
    void SetHeader(int col, const QString &text) { model_->SetHeader(col, text); }
    void BlankRow(int row) { model_->BlankRow(row); }
    void SetColWidths(std::span<const int> widths);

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
