/*
 * Asks for the value of one search field and, on Ok, sets the matching filter on the item model.
 * The field kind picks the input: a line edit for the item name, two date edits for the purchase
 * date, or, for other kinds with a choices query, an editable combo whose list is read off the
 * window's thread through a StoredValuesList. searchTableView builds the filter from whichever
 * input was made and applies it, keeping the dialog open if the model refuses it.
 */
#include "gui/editors/searchform.h"

#include "inventory/itemmodel.h"
#include "inventory/detailsvalues.h"
#include "inventory/itemfilters.h"
#include "inventory/storedvaluesreader.h"
#include "gui/editors/storedvalueslist.h"
#include "ui_searchform.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

SearchForm::SearchForm(int fieldKind, ItemTableModel *itemModel, QWidget *parent)
    : QDialog(parent), ui(new Ui::SearchForm), model(itemModel), kind(fieldKind)
{
    ui->setupUi(this);

    auto *prompt = new QLabel(this);
    auto *layout = new QVBoxLayout(this);
    // The bottom margin leaves room for the form's own button row.
    layout->setContentsMargins(10, 10, 10, 100);
    layout->addWidget(prompt);

    // This can be null for a kind with no search entry; the title and prompt then stay unset.
    const ItemFilters::SearchKind *search = ItemFilters::searchKind(kind);
    if (search) {
        setWindowTitle(QString::fromLatin1(search->title));
        prompt->setText(QString::fromLatin1(search->prompt));
    }

    if (kind == ItemFilters::ItemNameSearch) {
        valueEdit = new QLineEdit(this);
        layout->addWidget(valueEdit);
        valueEdit->setFocus();
    } else if (kind == ItemFilters::PurchaseDateSearch) {
        fromDate = new QDateEdit(this);
        toDate = new QDateEdit(this);
        // Both start at today, so an unchanged range covers just the current day.
        for (QDateEdit *edit : {fromDate, toDate}) {
            edit->setDateTime(QDateTime::currentDateTime());
            edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
            layout->addWidget(edit);
        }
        fromDate->setFocus();
    } else if (search && search->choicesQuery) {
        valueCombo = new QComboBox(this);
        valueCombo->setEditable(true);
        layout->addWidget(valueCombo);
        // Read off the window's thread when the list is first opened. Every
        // location name is offered; values of an item column up to the
        // editor's cap, and what is typed completes from all of them.
        const QString statement = QString::fromLatin1(search->choicesQuery);
        const bool locations = kind == ItemFilters::LocationSearch;
        // -1 leaves the location list uncapped.
        const int limit = locations ? -1 : DetailsValues::storedValuesLimit;
        // Parented to the dialog, so the reader goes away with it; the StoredValuesList made below
        // is parented to the combo.
        valuesReader = new StoredValuesReader(model->database(), this);
        StoredValuesList::Complete complete;
        if (!locations) {
            const QString column = QString::fromLatin1(search->column);
            // The column is captured by value because the lambda runs later, on the reader's
            // thread.
            complete = [column](const QSqlDatabase &db, const QString &typed) {
                return DetailsValues::completions(column, typed, db);
            };
        }
        new StoredValuesList(
            valueCombo, valuesReader,
            [statement, limit](const QSqlDatabase &db) {
                return storedTexts(ItemFilters::nonEmptyValues(statement, {}, db, limit));
            },
            complete);
        valueCombo->setFocus();
    }

    connect(ui->okButton, &QPushButton::clicked, this, &SearchForm::searchTableView);
}

SearchForm::~SearchForm()
{
    delete ui;
}

void SearchForm::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}

void SearchForm::searchTableView()
{
    QString filter;
    // Only the purchase-date kind makes both date edits, so their presence picks the range filter.
    if (fromDate && toDate) {
        filter = ItemFilters::purchaseDateRange(fromDate->date(), toDate->date());
    } else if (const ItemFilters::SearchKind *search = ItemFilters::searchKind(kind)) {
        // A kind that made neither a line edit nor a combo searches for an empty string.
        const QString value = valueEdit ? valueEdit->text() : valueCombo ? valueCombo->currentText() : QString();
        filter = ItemFilters::contains(search->column, value);
    }
    // A refused search keeps the previous filter and the dialog open.
    const Result applied = ItemModel::applyFilterAndWait(model, filter);
    if (!applied) {
        QMessageBox::warning(this, windowTitle(), tr("The search was not applied: %1").arg(applied.error()));
        return;
    }
    accept();
}
