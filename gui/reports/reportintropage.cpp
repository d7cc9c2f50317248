/*
 * Offers the choice between defining a new report template and opening a saved one, and sends the
 * wizard to the matching page. The combo box starts with a placeholder item, the saved template
 * names follow it, and its index reaches later pages as the field "template.index".
 */
#include "gui/reports/reportintropage.h"

#include "reports/reporttemplates.h"
#include "gui/reports/reportwizard.h"

#include <QComboBox>
#include <QGridLayout>
#include <QRadioButton>

ReportIntroPage::ReportIntroPage(QWidget *parent) : QWizardPage(parent)
{
    setTitle(tr("Custom Report"));
    newTemplateRadio = new QRadioButton(tr("Create new template"), this);
    newTemplateRadio->setObjectName(QStringLiteral("newTemplateRadio"));
    newTemplateRadio->setChecked(true);
    openTemplateRadio = new QRadioButton(tr("Open existing template"), this);
    openTemplateRadio->setObjectName(QStringLiteral("openTemplateRadio"));
    templateCombo = new QComboBox(this);
    templateCombo->setObjectName(QStringLiteral("templateCombo"));
    templateCombo->addItem(tr("Select ..."));
    // The wizard field holds the combo box's current index, so 0 is the placeholder and saved
    // templates start at 1.
    registerField(QStringLiteral("template.index"), templateCombo);

    auto *layout = new QGridLayout(this);
    layout->addWidget(newTemplateRadio, 0, 0);
    layout->addWidget(openTemplateRadio, 1, 0);
    layout->addWidget(templateCombo, 1, 1);
    layout->setColumnStretch(1, 1);
}

void ReportIntroPage::initializePage()
{
    // The names are appended after the placeholder each time this runs.
    for (const ReportTemplate &t : ReportTemplates::read())
        templateCombo->addItem(t.name);
}

int ReportIntroPage::nextId() const
{
    // A saved template skips the definition page.
    return newTemplateRadio->isChecked() ? ReportWizard::NewPage : ReportWizard::ConclusionPage;
}
