#pragma once

#include <QWizardPage>

class QComboBox;
class QRadioButton;

// First page: a new template, or one of the saved templates.
class ReportIntroPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit ReportIntroPage(QWidget *parent = nullptr);

    void initializePage() override;
    int nextId() const override;

private:
    QRadioButton *newTemplateRadio;
    QRadioButton *openTemplateRadio;
    QComboBox *templateCombo;
};
