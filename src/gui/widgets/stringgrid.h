// A small grid of texts in the manner of a string grid: row 0 is the fixed header row (shown
// as the view's header), rows 1.. are data rows; cells are set from code only.
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <QTableView>

class StringGridModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit StringGridModel(QObject *parent = nullptr);

    int RowCount() const { return static_cast<int>(rows_.size()); }
    void SetRowCount(int count);
    int ColCount() const { return Columns; }
    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString &text);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

  private:
    static constexpr int Columns = 3;
    QList<QStringList> rows_; // rows_[0] is the header row
};

class StringGrid : public QTableView {
    Q_OBJECT
  public:
    explicit StringGrid(QWidget *parent = nullptr);

    int RowCount() const { return model_->RowCount(); }
    void SetRowCount(int count) { model_->SetRowCount(count); }
    int ColCount() const { return model_->ColCount(); }
    QString Cell(int col, int row) const { return model_->Cell(col, row); }
    void SetCell(int col, int row, const QString &text) { model_->SetCell(col, row, text); }
    void SetColWidths(std::initializer_list<int> widths);

  private:
    StringGridModel *model_;
};

// The look shared by the window's grids.
void ConfigureGridView(QTableView *view);
