// The list grid of every list window: a table of texts whose row 0 is the
// heading and whose column 0 holds each row's record identifier (hidden).
// The rows are kept compactly in a GridTable; a cell is made a text when it
// is read.
// Grid rows are numbered as the lists number them: 0 is the heading, data
// rows are 1 .. rowCount() - 1.
#pragma once

#include "core/db/database.h"
#include "core/gridtable.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>

#include <functional>
#include <vector>

class StringGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit StringGridModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // View rows are the data rows; the heading row is the model's header.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The heading; every column keeps texts until setColumnKinds says otherwise.
    void setHeading(const QStringList& heading);
    const QStringList& heading() const { return heading_; }
    // How each column keeps its cells (one kind per heading column); drops
    // the data rows.
    void setColumnKinds(std::vector<GridColumn> kinds);
    // Replaces every data row with those `fill` appends to the emptied table:
    // one model reset, the old rows freed before the new ones are read.
    void refill(const std::function<void(GridTable&)>& fill);
    // Replaces every data row at once with rows of texts.
    void setRows(const std::vector<QStringList>& rows);
    void appendRow(const QStringList& row);
    void clearRows();
    void setRightAligned(int column, bool right = true);
    int dataRowCount() const { return table_.rowCount(); }
    const GridTable& table() const { return table_; }
    // Grid coordinates: row 0 is the heading.
    QString cell(int column, int row) const;
    void setCell(int column, int row, const QString& text);
    // The record identifier of a data row (column 0); 0 outside the rows.
    oid_t rowId(int row) const;
    // The data row of the record; 0 when it is not listed.
    int rowOf(oid_t id) const;
    void swapRows(int a, int b);
    void removeRow(int row);

private:
    QStringList heading_;
    GridTable table_;
    std::vector<bool> right_;
};

class StringGrid : public QTableView {
    Q_OBJECT
public:
    explicit StringGrid(QWidget* parent = nullptr);

    StringGridModel* gridModel() const { return model_; }
    void setHeading(const QStringList& heading) { model_->setHeading(heading); }
    void setColumnWidths(const QList<int>& widths);
    void setRightAligned(int column) { model_->setRightAligned(column); }
    // Widens the column, if need be, so that a cell holding `text` shows it
    // whole (a date column is sized by the text of a date); never narrows it.
    void fitColumnToText(int column, const QString& text);

    // The heading counts as row 0, as in the lists' own numbering.
    int rowCount() const { return model_->dataRowCount() + 1; }
    QString cells(int column, int row) const { return model_->cell(column, row); }
    // The top row of the selection; 0 when no data row is selected.
    int selectedRow() const;
    // Selects a data row (1 .. rowCount() - 1) and scrolls to it.
    void selectRow(int row);
    // The grid row and column at a point of the viewport (-1, -1 outside rows).
    std::pair<int, int> cellAt(const QPoint& viewportPos) const;

    // Whether the heading counts as a fixed row: the lists make it fixed only
    // while they hold data rows, and a printout repeats a fixed heading at the
    // top of every page.
    bool headingFixed() const { return headingFixed_; }
    void setHeadingFixed(bool fixed) { headingFixed_ = fixed; }

signals:
    // A double-click on a data cell, in grid coordinates.
    void cellDoubleClicked(int column, int row);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private slots:
    // Widens a column of counts or amounts that is too narrow for its
    // widest number, so that no amount is shown cut short; a column is
    // never made narrower.
    void fitNumberColumns();

private:
    StringGridModel* model_;
    bool headingFixed_ = false;
};
