#pragma once

#include "reports/customreport.h"

#include <QWizard>

class ItemTableModel;

// Defines a custom report, or picks a saved one, and runs it: page 0 asks
// new or saved, page 1 defines a new template, page 2 builds the report.
class ReportWizard : public QWizard
{
    Q_OBJECT

public:
    enum PageId { IntroPage = 0, NewPage = 1, ConclusionPage = 2 };

    ReportWizard(ItemTableModel *model, QWidget *parent = nullptr);

private:
    // What the pages define and the conclusion page builds; empty at start.
    CustomReport::Definition definition;
};
