#pragma once

#include "reports/customreport.h"

#include <QWizardPage>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListView;
class QPushButton;
class QStringListModel;

// Second page: the name, type, fields and sort field of a new template.
// Whenever its completeness is asked it records the definition so far.
class ReportNewPage : public QWizardPage
{
    Q_OBJECT

public:
    ReportNewPage(CustomReport::Definition *definition, QWidget *parent = nullptr);

    void initializePage() override;
    bool isComplete() const override;
    int nextId() const override;

private slots:
    void button1Clicked(); // "<": give the selected fields back
    void button2Clicked(); // ">": choose the selected fields
    void typeChanged(int index);

private:
    void resetFieldLists();
    QStringList selectedTitles(const QListView *view) const;

    CustomReport::Definition *definition;
    QLineEdit *nameEdit;
    QComboBox *typeCombo;
    QComboBox *sortCombo;
    QListView *chosenView;
    QStringListModel *chosenModel;
    QListView *availableView;
    QStringListModel *availableModel;
    QCheckBox *saveCheck;
    QPushButton *removeButton;
    QPushButton *addButton;
};
