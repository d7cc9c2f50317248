#include "gui/editors/details.h"

#include "ui_details.h"

#include "inventory/inventory.h"
#include "inventory/itemmodel.h"
#include "common/itemfields.h"
#include "inventory/detailsstore.h"
#include "inventory/detailsvalues.h"
#include "inventory/itemfilters.h"
#include "inventory/locations.h"
#include "inventory/storedvaluesreader.h"
#include "gui/editors/storedvalueslist.h"
#include "gui/editors/detailspicture.h"

#include <QFileDialog>
#include <QIntValidator>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSqlRecord>

using namespace ItemFields;

// The icons live in the static UI library; the editor also runs without the
// main window (in tests), so it registers them itself.
static void initDetailsIcons()
{
    Q_INIT_RESOURCE(icons);
}

Details::Details(Inventory *document, int modelRow, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_Details)
    , inventory(document)
    , model(document->model())
    , row(modelRow)
    , pictureChanged(false)
    , pictureCleared(false)
    , picture(nullptr)
    , savingWhenStored(false)
    , valuesReader(new StoredValuesReader(model->database(), this))
{
    ui->setupUi(this);
    picture = new DetailsPicture(ui->pictureLabel);

    initDetailsIcons();
    const QPixmap info(QStringLiteral(":/icons/info.png"));
    for (const FieldWidget &field : fieldTable()) {
        if (field.info)
            field.info->setPixmap(info);
    }

    ui->stateCB->addItems(DetailsValues::stateCodes());

    const QDate today = QDate::currentDate();
    for (const FieldWidget &field : fieldTable()) {
        if (field.kind == Kind::Date)
            static_cast<QDateEdit *>(field.widget)->setDate(today);
    }

    ui->zipCodeCB->setValidator(new QIntValidator(ui->zipCodeCB));

    connect(ui->okButton, &QPushButton::clicked, this, &Details::addRecord);
    connect(ui->purchasedPriceLE, &QLineEdit::textChanged, this, &Details::calcTotal);
    connect(ui->quantitySE, QOverload<int>::of(&QSpinBox::valueChanged), this, &Details::calcTotal);
    connect(ui->addPictureButton, &QPushButton::clicked, this, &Details::openPicture);
    connect(ui->clearPictureButton, &QPushButton::clicked, this, &Details::clearPicture);
    connect(picture, &DetailsPicture::stored, this, &Details::pictureStored);
    // Closed while OK waited (Cancel): the picture's end saves nothing.
    connect(this, &QDialog::finished, this, [this] { waitForPicture(false); });

    fillLists();
    if (row >= 0)
        loadItem();

    setWindowTitle(tr("Item Details"));
    const char *const titles[] = {"Details", "Warranty", "Assessment", "Pictures", "Notes"};
    for (int i = 0; i < ui->tabWidget->count(); ++i)
        ui->tabWidget->setTabText(i, QString::fromLatin1(titles[i]));

    // Typing starts in the first field of the focus chain. Without a focused
    // widget the dialog would give the focus to its default button, Ok, and a
    // space typed before clicking a field would press it.
    ui->itemnameLE->setFocus();
}

Details::~Details()
{
    delete ui;
}

// Every item field the editor shows, in column order; the form's widget
// names stand here and in the form only.
QVector<Details::FieldWidget> Details::fieldTable() const
{
    return {
        {ItemName, ui->itemnameLE, ui->itemnamelabel, Kind::Line},
        {LocationId, ui->locationCB, ui->locationlabel, Kind::Location},
        {Description, ui->decriptionLE, ui->descriptionlabel, Kind::Line},
        {Manufacturer, ui->manufacturerCB, ui->manufacturerlabel, Kind::Listed},
        {ModelName, ui->modelLE, ui->modellabel, Kind::Line},
        {SerialNumber, ui->serialnumberLE, ui->seriallabel, Kind::Line},
        {Category, ui->categoryCB, ui->categorylabel, Kind::Listed},
        {PurchasedFrom, ui->purchasedFromCB, ui->parchasedfromlabel, Kind::Listed},
        {PurchaseDate, ui->purchaseDateDE, ui->purchaseddatelabel, Kind::Date},
        {PurchasedCondition, ui->purchasedConditionCB, ui->purchasedconditionlabel, Kind::Listed},
        {PurchasedPrice, ui->purchasedPriceLE, ui->purchasedpricelabel, Kind::Line},
        {Quantity, ui->quantitySE, ui->quantitylabel, Kind::Quantity},
        {TotalPrice, ui->totalPriceLE, nullptr, Kind::Line},
        {CompanyName, ui->companyNameCB, ui->companyNamelabel, Kind::Listed},
        {Address, ui->addressCB, ui->addresslabel, Kind::Listed},
        {City, ui->cityCB, ui->citylabel, Kind::Listed},
        {State, ui->stateCB, nullptr, Kind::State}, // its info label stays empty
        {ZipCode, ui->zipCodeCB, ui->zipCodelabel, Kind::Listed},
        {PhoneNumber, ui->phoneNumberCB, ui->phoneNumberlabel, Kind::Listed},
        {WebsiteUrl, ui->websiteUrlCB, ui->websiteUrllabel, Kind::Listed},
        {EmailAddress, ui->emailAddressCB, ui->emailAddresslabel, Kind::Listed},
        {PolicyNumber, ui->policyNumberCB, ui->policyNumberlabel, Kind::Listed},
        {WarrantyTerm, ui->warrantyTermCB, ui->warrantyTermlabel, Kind::Listed},
        {ExpirationDate, ui->expirationDateDE, ui->expirationDatelabel, Kind::Date},
        {CurrentCondition, ui->currentConditionCB, ui->currentConditionlabel, Kind::Listed},
        {AssessmentDate, ui->assessmentDateDE, ui->assessmentDatelabel, Kind::Date},
        {AppraisedBy, ui->appraisedByCB, ui->appraisedBylabel, Kind::Listed},
        {PhoneNumber2, ui->phoneNumber2CB, ui->phoneNumberlabel2, Kind::Listed},
        {EmailAddress2, ui->emailAddress2CB, ui->emailAddresslabel2, Kind::Listed},
        {CurrentValue, ui->currentValueLE, ui->currentValuelabel, Kind::Line},
        {DescriptionPicture, ui->descriptionPictureLE, nullptr, Kind::Line},
        {DatePicture, ui->datePictureDE, nullptr, Kind::Date},
        {Notes, ui->notesPTE, nullptr, Kind::Notes},
    };
}

void Details::fillLists()
{
    for (const FieldWidget &field : fieldTable()) {
        auto *combo = static_cast<QComboBox *>(field.widget);
        // Read when the list is first opened, not here; every field starts empty.
        if (field.kind == Kind::Location) {
            // Each name carries its id: two locations may share a name.
            new StoredValuesList(combo, valuesReader, [](const QSqlDatabase &db) {
                StoredValues entries;
                for (const Locations::Location &location : Locations::all(db))
                    entries.append({location.name, location.id});
                return entries;
            });
        } else if (field.kind == Kind::Listed) {
            const int column = field.column;
            const QString name = QString::fromLatin1(ItemFields::field(column).name);
            new StoredValuesList(
                combo, valuesReader,
                [column](const QSqlDatabase &db) { return storedTexts(DetailsValues::storedValues(column, db)); },
                [name](const QSqlDatabase &db, const QString &typed) {
                    return DetailsValues::completions(name, typed, db);
                });
        }
    }
}

void Details::loadItem()
{
    // The row as the table holds it, without its picture, which comes later.
    const QSqlRecord record = model->record(row);
    itemId = record.value(ItemFields::Id);
    auto text = [&record](int column) { return record.value(column).toString(); };

    // By kind, in this order: the price goes before the stored total and the
    // quantity after it, so the total shown is the stored one only when the
    // quantity loads as 0.
    const Kind passes[] = {Kind::Location, Kind::Listed, Kind::State, Kind::Line, Kind::Date, Kind::Quantity};
    for (Kind pass : passes) {
        for (const FieldWidget &field : fieldTable()) {
            if (field.kind != pass)
                continue;
            switch (field.kind) {
            case Kind::Location: {
                // The row's own location alone, found by id (the record holds
                // only its name); the list read later keeps it picked. The
                // unassigned location has no name and leaves the field empty.
                const int id = DetailsValues::itemLocationId(record.value(Id), model->database());
                const QString name = Locations::nameOf(model->database(), id);
                if (!name.isEmpty()) {
                    auto *combo = static_cast<QComboBox *>(field.widget);
                    combo->addItem(name, id);
                    combo->setCurrentIndex(0);
                }
                break;
            }
            case Kind::Listed:
                // Its list is not read yet; the value stands as text.
                static_cast<QComboBox *>(field.widget)->setEditText(text(field.column));
                break;
            case Kind::State: {
                auto *combo = static_cast<QComboBox *>(field.widget);
                combo->setCurrentIndex(combo->findText(text(field.column), Qt::MatchExactly | Qt::MatchCaseSensitive));
                break;
            }
            case Kind::Line:
                static_cast<QLineEdit *>(field.widget)->setText(text(field.column));
                break;
            case Kind::Date: {
                const QDate stored = DetailsValues::storedDate(record.value(field.column));
                if (stored.isValid())
                    static_cast<QDateEdit *>(field.widget)->setDate(stored);
                break;
            }
            case Kind::Quantity:
                static_cast<QSpinBox *>(field.widget)->setValue(DetailsValues::storedQuantity(record.value(field.column)));
                break;
            case Kind::Notes:
                break;
            }
        }
    }

    picture->showStoredOf(valuesReader, itemId);

    ui->notesPTE->setPlainText(text(Notes));
}

void Details::addRecord()
{
    DetailsStore::ItemRecord item;
    for (const FieldWidget &field : fieldTable()) {
        QString &value = item.texts[field.column];
        switch (field.kind) {
        case Kind::Line:
            value = static_cast<QLineEdit *>(field.widget)->text();
            break;
        case Kind::Location: {
            auto *combo = static_cast<QComboBox *>(field.widget);
            value = combo->currentText();
            item.locationName = value;
            // A picked entry counts only while its text still stands in the box.
            const int index = combo->currentIndex();
            if (index >= 0 && combo->itemText(index) == value)
                item.locationId = combo->itemData(index).toInt();
            break;
        }
        case Kind::Listed:
        case Kind::State:
            value = static_cast<QComboBox *>(field.widget)->currentText();
            break;
        case Kind::Date:
            value = DetailsValues::dateText(static_cast<QDateEdit *>(field.widget)->date());
            break;
        case Kind::Quantity:
            value = static_cast<QSpinBox *>(field.widget)->text();
            break;
        case Kind::Notes:
            value = static_cast<QPlainTextEdit *>(field.widget)->toPlainText();
            break;
        }
    }

    if (item.texts.at(ItemName).isEmpty()) {
        QMessageBox::information(this, tr("Add Record"), tr("Please provide item name!"), QMessageBox::Ok);
        return;
    }

    item.picture.changed = pictureChanged;
    item.picture.cleared = pictureCleared;
    if (pictureChanged && !pictureCleared) {
        // Saved once the picture's PNG bytes are made; what the fields
        // hold then is what is saved.
        if (picture->isStoring()) {
            waitForPicture(true);
            return;
        }
        const Picture::StoredForm &form = picture->storedForm();
        if (!form.result) {
            // Never saved as no picture: the user sees one.
            QMessageBox::critical(this, tr("Add Record"),
                                  tr("The picture could not be stored.\n\n%1").arg(form.result.error()));
            return;
        }
        item.picture.bytes = form.png;
    }

    // A list being read would keep the write waiting for the file.
    const bool pictureUnread = picture->isReading();
    valuesReader->stop();
    const Result stored = row < 0 ? inventory->addItem(item).result() : inventory->updateItem(itemId, item);
    if (!stored.ok()) {
        if (pictureUnread)
            picture->showStoredOf(valuesReader, itemId);
        // Stay open with everything typed, so nothing is lost and OK can be tried again.
        QMessageBox::critical(this, tr("Add Record"),
                              tr("The item could not be saved.\n\n%1").arg(stored.error()));
        return;
    }
    accept();
}
void Details::showWhatsThis()
{
}

void Details::calcTotal()
{
    ui->totalPriceLE->setText(DetailsValues::totalPrice(ui->purchasedPriceLE->text(), ui->quantitySE->value()));
}

void Details::openPicture()
{
    const QString fileName = QFileDialog::getOpenFileName(this, tr("Open picture file"), QStringLiteral("."),
                                                          tr("Images files (*.jpg *.jpeg *.png *.bmp)"));
    if (fileName.isEmpty())
        return;
    picture->load(fileName);
    pictureChanged = true;
    pictureCleared = false;
}

void Details::clearPicture()
{
    picture->clear();
    pictureChanged = true;
    pictureCleared = true;
}

void Details::waitForPicture(bool waiting)
{
    savingWhenStored = waiting;
    ui->addPictureButton->setEnabled(!waiting);
    ui->clearPictureButton->setEnabled(!waiting);
    if (waiting)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void Details::pictureStored()
{
    if (!savingWhenStored)
        return;
    waitForPicture(false);
    addRecord();
}

void Details::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
