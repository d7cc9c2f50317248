/*
 * Collects a new template's name, type (list or pie chart), chosen fields and sort field. The >
 * and < buttons move titles between an available list and a chosen list. Every field chosen for a
 * list is also added to the sort box, and giving it back removes it from there. A pie chart holds
 * a single field and adds nothing to the sort box. Changing the type empties the chosen list. Each
 * time the wizard asks isComplete, the chosen titles and sort title are copied into the shared
 * definition.
 */
#include "gui/reports/reportnewpage.h"

#include "gui/reports/reportwizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

namespace {

// Positions of the two items added to typeCombo, in the order they are added.
enum Type { List = 0, PieChart = 1 };

// Sets the object name and returns the widget, so a widget can be created, named and stored in one
// expression.
template<typename T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

ReportNewPage::ReportNewPage(CustomReport::Definition *report, QWidget *parent)
    : QWizardPage(parent), definition(report)
{
    setTitle(tr("Custom report template"));
    auto *nameLabel = new QLabel(tr("Name:"), this);
    nameEdit = named(new QLineEdit(this), "nameEdit");
    nameLabel->setBuddy(nameEdit);
    auto *typeLabel = new QLabel(tr("Type:"), this);
    typeCombo = named(new QComboBox(this), "typeCombo");
    typeCombo->addItem(QStringLiteral("List"));
    typeCombo->addItem(QStringLiteral("Pie Chart"));
    typeLabel->setBuddy(typeCombo);
    auto *sortLabel = new QLabel(tr("Sorted by:"), this);
    sortCombo = named(new QComboBox(this), "sortCombo");
    sortCombo->setEnabled(false);
    sortLabel->setBuddy(sortCombo);

    // Editing the name or the sort choice makes the wizard ask isComplete again, which also
    // refreshes the definition.
    connect(nameEdit, &QLineEdit::textChanged, this, &QWizardPage::completeChanged);
    connect(typeCombo, &QComboBox::currentIndexChanged, this, &ReportNewPage::typeChanged);
    connect(sortCombo, &QComboBox::currentIndexChanged, this, &QWizardPage::completeChanged);

    auto *fieldsLabel = new QLabel(tr("Fields:"), this);
    chosenModel = new QStringListModel(this);
    chosenView = named(new QListView(this), "chosenView");
    chosenView->setModel(chosenModel);
    availableModel = new QStringListModel(this);
    availableView = named(new QListView(this), "availableView");
    availableView->setModel(availableModel);
    // Both lists start in multi selection, which matches the List type selected at start;
    // typeChanged switches them to single selection for a pie chart.
    for (QListView *view : {chosenView, availableView}) {
        view->setSelectionMode(QAbstractItemView::MultiSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    // Fills the available list with every field title and leaves the chosen list and sort box
    // empty.
    resetFieldLists();

    saveCheck = named(new QCheckBox(tr("Save report for future use"), this), "saveCheck");
    saveCheck->setChecked(true);

    // QWizard reads each widget's default property: the text of nameEdit, the current index of
    // both combo boxes, and the checked state of saveCheck.
    registerField(QStringLiteral("new.name"), nameEdit);
    registerField(QStringLiteral("new.type"), typeCombo);
    registerField(QStringLiteral("new.sort"), sortCombo);
    registerField(QStringLiteral("new.save"), saveCheck);

    // The buttons are created after the lists, but the layout places ">" above "<" between the
    // available and chosen lists.
    removeButton = named(new QPushButton(QStringLiteral("<"), this), "removeButton");
    connect(removeButton, &QPushButton::clicked, this, &ReportNewPage::button1Clicked);
    addButton = named(new QPushButton(QStringLiteral(">"), this), "addButton");
    connect(addButton, &QPushButton::clicked, this, &ReportNewPage::button2Clicked);
    for (QPushButton *button : {removeButton, addButton})
        button->setMaximumWidth(20);

    auto *top = new QGridLayout;
    top->addWidget(nameLabel, 0, 0);
    top->addWidget(nameEdit, 0, 1);
    top->addWidget(typeLabel, 1, 0);
    top->addWidget(typeCombo, 1, 1);
    top->addWidget(fieldsLabel, 2, 0);
    top->setColumnMinimumWidth(0, 50);
    top->setColumnStretch(1, 1);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(addButton);
    buttons->addWidget(removeButton);
    buttons->addStretch();
    auto *lists = new QHBoxLayout;
    lists->addWidget(availableView);
    lists->addLayout(buttons);
    lists->addWidget(chosenView);

    auto *bottom = new QGridLayout;
    bottom->addWidget(sortLabel, 0, 0);
    bottom->addWidget(sortCombo, 0, 1);
    bottom->setColumnStretch(1, 1);
    bottom->setColumnMinimumWidth(0, 50);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(lists);
    layout->addWidget(saveCheck);
    layout->addLayout(bottom);
}

void ReportNewPage::initializePage()
{
}

bool ReportNewPage::isComplete() const
{
    // Runs whenever the wizard asks, so it copies the chosen titles and sort title into the
    // definition as a side effect. Only a non-empty name together with at least one chosen field
    // enables Next.
    const QString name = field(QStringLiteral("new.name")).toString();
    definition->chosenFields = chosenModel->stringList();
    const int sort = field(QStringLiteral("new.sort")).toInt();
    // The sort box index is -1 while the box is empty, which gives an empty sort field. With
    // "Name" and "Value" chosen and index 1 selected, sortField is "Value".
    definition->sortField = sort >= 0 ? sortCombo->itemText(sort) : QString();
    return !name.isEmpty() && !definition->chosenFields.isEmpty();
}

int ReportNewPage::nextId() const
{
    return ReportWizard::ConclusionPage;
}

// Used at start, on a type change, and for each new pie field, so the available list is always
// rebuilt from the full set of titles.
void ReportNewPage::resetFieldLists()
{
    availableModel->setStringList(CustomReport::fieldTitles());
    chosenModel->setStringList(QStringList());
    sortCombo->clear();
    sortCombo->setEnabled(false);
}

// The titles come in the selection model's order, not in list order.
QStringList ReportNewPage::selectedTitles(const QListView *view) const
{
    QStringList titles;
    for (const QModelIndex &index : view->selectionModel()->selectedIndexes())
        titles << index.data().toString();
    return titles;
}

void ReportNewPage::button2Clicked()
{
    const QStringList selected = selectedTitles(availableView);
    QStringList chosen = chosenModel->stringList();
    QStringList available = availableModel->stringList();
    if (typeCombo->currentIndex() == PieChart) {
        // A pie has exactly one field; with nothing selected it keeps the one it has.
        if (selected.isEmpty())
            return;
        // Clears the sort box and the chosen list, then keeps only the last selected title. The
        // available list is rebuilt from all titles minus that one, so a pie field chosen earlier
        // goes back to the available list.
        resetFieldLists();
        chosen = QStringList{selected.last()};
        available = CustomReport::fieldTitles();
        available.removeOne(selected.last());
    } else {
        // Every added title also becomes a sort option, which enables the sort box.
        for (const QString &title : selected) {
            chosen.append(title);
            sortCombo->addItem(title);
            sortCombo->setEnabled(true);
        }
        for (const QString &title : selected)
            available.removeOne(title);
    }
    availableModel->setStringList(available);
    chosenModel->setStringList(chosen);
    emit completeChanged();
}

// The given-back titles are appended to the end of the available list, not returned to their old
// positions.
void ReportNewPage::button1Clicked()
{
    const QStringList selected = selectedTitles(chosenView);
    QStringList chosen = chosenModel->stringList();
    QStringList available = availableModel->stringList();
    for (const QString &title : selected)
        available.append(title);
    for (const QString &title : selected) {
        chosen.removeOne(title);
        // The exact, case-sensitive match removes only the sort option of the given-back title.
        const int item = sortCombo->findText(title, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (item >= 0)
            sortCombo->removeItem(item);
        // The sort box is disabled again once its last option is gone.
        if (sortCombo->count() == 0)
            sortCombo->setEnabled(false);
    }
    availableModel->setStringList(available);
    chosenModel->setStringList(chosen);
    emit completeChanged();
}

void ReportNewPage::typeChanged(int index)
{
    resetFieldLists();
    // Any other index only resets the lists and keeps the current selection mode.
    if (index == List || index == PieChart) {
        const auto mode = index == List ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection;
        for (QListView *view : {chosenView, availableView})
            view->setSelectionMode(mode);
    }
    // The chosen fields are gone: Next must follow at once.
    emit completeChanged();
}
