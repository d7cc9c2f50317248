/*
 * The item editor dialog. It fills its editable combo boxes with values already stored, loads
 * model row `row` into the widgets when one is given, and on OK gathers every field as text for
 * DetailsStore to insert or update. The picture is tracked apart by pictureChanged and
 * pictureCleared, so an untouched picture is not written back. listedCombos pairs each combo box
 * with its item column and serves both the list filling and the loading. The dialog is accepted
 * only when the store reports success; otherwise it stays open with an error box.
 */
#include "editors/details.h"

#include "ui_details.h"

#include "common/itemfields.h"
#include "editors/detailsstore.h"
#include "editors/detailsvalues.h"

#include <QFileDialog>
#include <QIntValidator>
#include <QMessageBox>
#include <QSqlRecord>
#include <QSqlRelationalTableModel>

using namespace ItemFields;

// The icons live in the static UI library; the editor also runs without the
// main window (in tests), so it registers them itself.
static void initDetailsIcons()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, hence this free function.
    Q_INIT_RESOURCE(icons);
}

Details::Details(QSqlRelationalTableModel *model, int row, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_Details)
    , model(model)
    , row(row)
    , pictureChanged(false)
    , pictureCleared(false)
{
    ui->setupUi(this);

    // The resources are registered before the first pixmap is read from them; otherwise `info`
    // would come out null.
    initDetailsIcons();
    const QPixmap info(QStringLiteral(":/icons/info.png"));
    for (QLabel *label : {ui->itemnamelabel, ui->locationlabel, ui->descriptionlabel, ui->manufacturerlabel,
                          ui->modellabel, ui->seriallabel, ui->categorylabel, ui->parchasedfromlabel,
                          ui->purchaseddatelabel, ui->purchasedconditionlabel, ui->purchasedpricelabel,
                          ui->quantitylabel, ui->companyNamelabel, ui->addresslabel, ui->citylabel,
                          ui->zipCodelabel, ui->phoneNumberlabel, ui->websiteUrllabel, ui->emailAddresslabel,
                          ui->policyNumberlabel, ui->warrantyTermlabel, ui->expirationDatelabel,
                          ui->currentConditionlabel, ui->assessmentDatelabel, ui->appraisedBylabel,
                          ui->phoneNumberlabel2, ui->emailAddresslabel2, ui->currentValuelabel})
        label->setPixmap(info);

    // The states go in before loadItem, which selects the stored state by finding its text in this
    // list.
    ui->stateCB->addItems(DetailsValues::stateCodes());

    const QDate today = QDate::currentDate();
    // Today is the default, and loadItem replaces it only with a valid stored date.
    for (QDateEdit *edit : {ui->purchaseDateDE, ui->expirationDateDE, ui->assessmentDateDE, ui->datePictureDE})
        edit->setDate(today);

    ui->zipCodeCB->setValidator(new QIntValidator(ui->zipCodeCB));

    connect(ui->okButton, &QPushButton::clicked, this, &Details::addRecord);
    connect(ui->purchasedPriceLE, &QLineEdit::textChanged, this, &Details::calcTotal);
    connect(ui->quantitySE, QOverload<int>::of(&QSpinBox::valueChanged), this, &Details::calcTotal);
    connect(ui->addPictureButton, &QPushButton::clicked, this, &Details::openPicture);
    connect(ui->clearPictureButton, &QPushButton::clicked, this, &Details::clearPicture);

    // The lists are filled before loading, because loadItem selects each stored value by finding
    // it in these lists.
    fillLists();
    if (row >= 0)
        loadItem();

    setWindowTitle(tr("Item Details"));
    // Tab i gets titles[i], in the order of the form's tabs.
    const char *const titles[] = {"Details", "Warranty", "Assessment", "Pictures", "Notes"};
    for (int i = 0; i < ui->tabWidget->count(); ++i)
        ui->tabWidget->setTabText(i, QString::fromLatin1(titles[i]));
}

Details::~Details()
{
    delete ui;
}

// The editable combo boxes and the column whose stored values they list.
QVector<Details::ListedCombo> Details::listedCombos() const
{
    return {
        {ui->locationCB, LocationId},       {ui->manufacturerCB, Manufacturer},
        {ui->categoryCB, Category},         {ui->purchasedFromCB, PurchasedFrom},
        {ui->purchasedConditionCB, PurchasedCondition},
        {ui->companyNameCB, CompanyName},   {ui->addressCB, Address},
        {ui->cityCB, City},                 {ui->zipCodeCB, ZipCode},
        {ui->phoneNumberCB, PhoneNumber},   {ui->websiteUrlCB, WebsiteUrl},
        {ui->emailAddressCB, EmailAddress}, {ui->policyNumberCB, PolicyNumber},
        {ui->warrantyTermCB, WarrantyTerm}, {ui->currentConditionCB, CurrentCondition},
        {ui->appraisedByCB, AppraisedBy},   {ui->phoneNumber2CB, PhoneNumber2},
        {ui->emailAddress2CB, EmailAddress2},
    };
}

void Details::fillLists()
{
    for (const ListedCombo &listed : listedCombos()) {
        // The items table keeps a location as an id, so the names come from the locations table.
        // Every other column lists its own distinct values.
        const QString query = listed.column == LocationId
            ? QStringLiteral("SELECT DISTINCT location FROM locations")
            : QStringLiteral("SELECT DISTINCT %1 FROM items").arg(QLatin1String(field(listed.column).name));
        listed.combo->addItems(DetailsValues::distinctValues(query, model->database()));
    }
    // Every editable field starts empty although its list is filled.
    for (const ListedCombo &listed : listedCombos())
        listed.combo->setEditText(QString());
}

void Details::loadItem()
{
    // The relational model gives the location column as the location's name, which is what the
    // location list holds.
    const QSqlRecord record = model->record(row);

    // Combo boxes in this order; the state box sits between city and zip code.
    const QVector<ListedCombo> combos = [this] {
        QVector<ListedCombo> list = listedCombos();
        const auto zip = std::find_if(list.begin(), list.end(),
                                      [this](const ListedCombo &c) { return c.combo == ui->zipCodeCB; });
        // The state box is added only here: its fixed list is not filled by fillLists.
        list.insert(zip, {ui->stateCB, State});
        return list;
    }();
    // The match must be exact and case-sensitive. A stored value missing from the list gives -1,
    // which leaves the box with no current item.
    for (const ListedCombo &listed : combos)
        listed.combo->setCurrentIndex(
            listed.combo->findText(record.value(listed.column).toString(), Qt::MatchExactly | Qt::MatchCaseSensitive));

    // The price goes before the stored total and the quantity after it, so
    // the total shown is the stored one only when the quantity loads as 0.
    const QPair<QLineEdit *, int> lines[] = {
        {ui->itemnameLE, ItemName},           {ui->decriptionLE, Description},
        {ui->modelLE, ModelName},             {ui->serialnumberLE, SerialNumber},
        {ui->purchasedPriceLE, PurchasedPrice}, {ui->totalPriceLE, TotalPrice},
        {ui->currentValueLE, CurrentValue},   {ui->descriptionPictureLE, DescriptionPicture},
    };
    for (const auto &line : lines)
        line.first->setText(record.value(line.second).toString());

    const QPair<QDateEdit *, int> dates[] = {
        {ui->purchaseDateDE, PurchaseDate},     {ui->expirationDateDE, ExpirationDate},
        {ui->assessmentDateDE, AssessmentDate}, {ui->datePictureDE, DatePicture},
    };
    for (const auto &date : dates) {
        // An invalid stored date leaves the field on today.
        const QDate stored = DetailsValues::storedDate(record.value(date.second));
        if (stored.isValid())
            date.first->setDate(stored);
    }

    ui->quantitySE->setValue(DetailsValues::storedQuantity(record.value(Quantity)));

    const QByteArray bytes = record.value(Picture).toByteArray();
    // With no stored bytes the label stays as the form made it.
    if (!bytes.isEmpty()) {
        QPixmap picture;
        picture.loadFromData(bytes);
        // pictureChanged stays false after a load, so saving leaves the stored picture as it is.
        ui->pictureLabel->setPixmap(picture);
        ui->pictureLabel->setScaledContents(true);
    }

    ui->notesPTE->setPlainText(record.value(Notes).toString());
}

// The texts of columns 1 to 33 in column order, taken as they stand.
QStringList Details::texts() const
{
    using DetailsValues::dateText;
    // Callers rely on each text's position, so moving or inserting an entry shifts every later
    // column.
    return {
        ui->itemnameLE->text(),
        ui->locationCB->currentText(),
        ui->decriptionLE->text(),
        ui->manufacturerCB->currentText(),
        ui->modelLE->text(),
        ui->serialnumberLE->text(),
        ui->categoryCB->currentText(),
        ui->purchasedFromCB->currentText(),
        dateText(ui->purchaseDateDE->date()),
        ui->purchasedConditionCB->currentText(),
        ui->purchasedPriceLE->text(),
        ui->quantitySE->text(),
        ui->totalPriceLE->text(),
        ui->companyNameCB->currentText(),
        ui->addressCB->currentText(),
        ui->cityCB->currentText(),
        ui->stateCB->currentText(),
        ui->zipCodeCB->currentText(),
        ui->phoneNumberCB->currentText(),
        ui->websiteUrlCB->currentText(),
        ui->emailAddressCB->currentText(),
        ui->policyNumberCB->currentText(),
        ui->warrantyTermCB->currentText(),
        dateText(ui->expirationDateDE->date()),
        ui->currentConditionCB->currentText(),
        dateText(ui->assessmentDateDE->date()),
        ui->appraisedByCB->currentText(),
        ui->phoneNumber2CB->currentText(),
        ui->emailAddress2CB->currentText(),
        ui->currentValueLE->text(),
        ui->descriptionPictureLE->text(),
        dateText(ui->datePictureDE->date()),
        ui->notesPTE->toPlainText(),
    };
}

void Details::addRecord()
{
    // The texts are gathered before the name check, but nothing is stored if that check fails.
    const QStringList values = texts();

    DetailsStore::Picture picture;
    picture.changed = pictureChanged;
    picture.cleared = pictureCleared;
    // Only a newly chosen picture is converted to PNG. A cleared or untouched picture sends no
    // bytes.
    if (pictureChanged && !pictureCleared)
        picture.bytes = DetailsValues::pngBytes(ui->pictureLabel->pixmap().toImage());

    // An empty name stops the save with a message and leaves the dialog open.
    if (ui->itemnameLE->text().isEmpty()) {
        QMessageBox::information(this, tr("Add Record"), tr("Please provide item name!"), QMessageBox::Ok);
        return;
    }

    // A negative row marks a new item, so the same dialog either inserts or updates.
    const DetailsStore::Result result = row < 0 ? DetailsStore::insertItem(model, values, picture)
                                                : DetailsStore::updateItem(model, row, values, picture);
    if (!result.ok) {
        // Stay open with everything typed, so nothing is lost and OK can be tried again.
        QMessageBox::critical(this, tr("Add Record"), tr("The item could not be saved.\n\n%1").arg(result.error));
        return;
    }
    // The dialog is accepted only after the store succeeds, so a caller that sees Accepted knows
    // the item was written.
    accept();
}

void Details::showWhatsThis()
{
}

void Details::calcTotal()
{
    // totalPrice gets the price as typed and the spin box's value. This runs on every price edit
    // and every quantity change.
    ui->totalPriceLE->setText(DetailsValues::totalPrice(ui->purchasedPriceLE->text(), ui->quantitySE->value()));
}

void Details::openPicture()
{
    const QString fileName = QFileDialog::getOpenFileName(this, tr("Open picture file"), QStringLiteral("."),
                                                          tr("Images files (*.jpg *.jpeg *.png *.bmp)"));
    if (fileName.isEmpty())
        return;
    ui->pictureLabel->setPixmap(QPixmap(fileName));
    ui->pictureLabel->setScaledContents(true);
    pictureChanged = true;
    // Choosing a file undoes a pending clear, so the new picture wins.
    pictureCleared = false;
}

void Details::clearPicture()
{
    ui->pictureLabel->clear();
    pictureChanged = true;
    // With both flags set, the store replaces the stored picture with none.
    pictureCleared = true;
}

void Details::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
