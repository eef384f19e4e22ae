// The list grid of every list window: a table of strings whose row 0 is the
// heading and whose column 0 holds each row's record identifier (hidden).
// Grid rows are numbered as the lists number them: 0 is the heading, data
// rows are 1 .. rowCount() - 1.
#pragma once

#include "core/db/database.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>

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

    void setHeading(const QStringList& heading);
    const QStringList& heading() const { return heading_; }
    // Replaces every data row at once (one model reset, fast for 100,000 rows).
    void setRows(std::vector<QStringList> rows);
    void appendRow(const QStringList& row);
    void clearRows();
    // Hands the data rows over, leaving the heading alone: a list that fills
    // them again with new texts reuses their storage.
    std::vector<QStringList> takeRows();
    void setRightAligned(int column, bool right = true);
    int dataRowCount() const { return int(rows_.size()); }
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
    std::vector<QStringList> rows_;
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

    // The heading counts as row 0, as in the lists' own numbering.
    int rowCount() const { return model_->dataRowCount() + 1; }
    QString cells(int column, int row) const { return model_->cell(column, row); }
    void setCells(int column, int row, const QString& text) { model_->setCell(column, row, text); }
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

private:
    StringGridModel* model_;
    bool headingFixed_ = false;
};
