/*
 * Builds the three pages under fixed ids. The new-template page and the conclusion page get the
 * address of one shared definition: the first fills it and the second builds the report from it.
 */
#include "gui/reports/reportwizard.h"

#include "gui/reports/reportconclusionpage.h"
#include "gui/reports/reportintropage.h"
#include "gui/reports/reportnewpage.h"

ReportWizard::ReportWizard(ItemTableModel *model, QWidget *parent) : QWizard(parent)
{
    setPage(IntroPage, new ReportIntroPage(nullptr));
    setPage(NewPage, new ReportNewPage(&definition, nullptr));
    setPage(ConclusionPage, new ReportConclusionPage(model, &definition, nullptr));
    setStartId(IntroPage);
    setWizardStyle(QWizard::ModernStyle);
    setWindowTitle(tr("Custom Report Wizard"));
}
