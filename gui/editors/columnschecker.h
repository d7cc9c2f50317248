#pragma once

#include "common/itemfields.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QEvent;
class QTableView;

namespace Ui {
class ColumnsChecker;
}

// One check box per user-visible field, ticked while its column is shown;
// Ok shows and hides the view's columns to match.
class ColumnsChecker : public QDialog
{
    Q_OBJECT

public:
    ColumnsChecker(QTableView *view, QWidget *parent = nullptr);
    ~ColumnsChecker() override;

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void showhideColumns();

private:
    Ui::ColumnsChecker *ui;
    QTableView *view;
    std::array<QCheckBox *, ItemFields::VisibleCount> checkBoxes{};
};
