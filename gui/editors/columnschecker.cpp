/*
 * Builds a dialog with one check box per user-visible item field, stacked in columns of
 * RowsPerColumn, each ticked while the table view shows its field's column. Accepting writes the
 * ticks back as column visibility. Box index i always stands for view column i +
 * ItemFields::FirstVisible, both when the boxes are built and when they are applied.
 */
#include "gui/editors/columnschecker.h"

#include "ui_columnschecker.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QTableView>

namespace {
constexpr int RowsPerColumn = 10;
}

ColumnsChecker::ColumnsChecker(QTableView *tableView, QWidget *parent)
    : QDialog(parent), ui(new Ui::ColumnsChecker), view(tableView)
{
    ui->setupUi(this);

    auto *grid = new QGridLayout(this);
    for (int i = 0; i < ItemFields::VisibleCount; ++i) {
        const int column = i + ItemFields::FirstVisible;
        checkBoxes[i] = new QCheckBox(tr(ItemFields::field(column).caption), this);
        // Fills each grid column top to bottom, then moves right; for example, box 13 goes to row
        // 13 % 10 = 3 of grid column 13 / 10 = 1.
        grid->addWidget(checkBoxes[i], i % RowsPerColumn, i / RowsPerColumn);
        if (!view->isColumnHidden(column))
            checkBoxes[i]->setChecked(true);
    }
    // Row 10 stays empty as a gap above the buttons.
    grid->addWidget(ui->buttonBox, RowsPerColumn + 1, 1);

    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &ColumnsChecker::showhideColumns);
    setWindowTitle(tr("Show/Hide Columns"));
}

ColumnsChecker::~ColumnsChecker()
{
    delete ui;
}

void ColumnsChecker::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}

void ColumnsChecker::showhideColumns()
{
    // Only the button box's accepted signal reaches this slot, so column visibility changes only
    // on Ok; every ticked box shows its column and every unticked one hides it.
    for (int i = 0; i < ItemFields::VisibleCount; ++i)
        view->setColumnHidden(i + ItemFields::FirstVisible, !checkBoxes[i]->isChecked());
    accept();
}
