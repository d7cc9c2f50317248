#include "gui/mainwindow/viewertabs.h"

#include "inventory/recordtext.h"
#include "common/itemfields.h"
#include "common/picture.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QSqlRecord>
#include <QVBoxLayout>
#include <QVariant>
#include <QtConcurrent>

namespace {

// One caption and value row of a page.
struct Row {
    const char *caption;
    int column; // shown column, -1 when the page fills the value itself
};

QLabel *newValueLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return label;
}

// Builds caption/value rows under each other and returns the value labels in order.
template <typename Tab, size_t N>
void buildRows(Tab *tab, const Row (&rows)[N], const QList<QLabel *> &values)
{
    Q_ASSERT(values.size() == int(N));
    auto *layout = new QVBoxLayout;
    for (size_t i = 0; i < N; ++i) {
        auto *row = new QHBoxLayout;
        auto *caption = new QLabel(Tab::tr(rows[i].caption), tab);
        caption->setMaximumWidth(150);
        row->addWidget(caption, 0);
        row->addWidget(values[i], 0);
        layout->addLayout(row, 0);
    }
    layout->addStretch(1);
    tab->setLayout(layout);
}

const Row generalRows[] = {
    {QT_TRANSLATE_NOOP("QGeneralTab", "Item Name:"), ItemFields::ItemName},
    {QT_TRANSLATE_NOOP("QGeneralTab", "Location:"), ItemFields::LocationId},
    {QT_TRANSLATE_NOOP("QGeneralTab", "Description:"), ItemFields::Description},
    {QT_TRANSLATE_NOOP("QGeneralTab", "Manufacturer:"), ItemFields::Manufacturer},
    {QT_TRANSLATE_NOOP("QGeneralTab", "Model:"), ItemFields::ModelName},
    {QT_TRANSLATE_NOOP("QGeneralTab", "Serial Number:"), ItemFields::SerialNumber},
    {QT_TRANSLATE_NOOP("QGeneralTab", "Category:"), ItemFields::Category},
    {QT_TRANSLATE_NOOP("QGeneralTab", "Total Price:"), ItemFields::TotalPrice},
};

const Row warrantyRows[] = {
    {QT_TRANSLATE_NOOP("QWarrantyTab", "Company Name:"), ItemFields::CompanyName},
    {QT_TRANSLATE_NOOP("QWarrantyTab", "Address:"), -1},
    {QT_TRANSLATE_NOOP("QWarrantyTab", "Phone Number:"), ItemFields::PhoneNumber},
    {QT_TRANSLATE_NOOP("QWarrantyTab", "Website Url:"), ItemFields::WebsiteUrl},
    {QT_TRANSLATE_NOOP("QWarrantyTab", "Policy Number:"), ItemFields::PolicyNumber},
};

template <size_t N>
void showColumns(const Row (&rows)[N], const QList<QLabel *> &values, const QSqlRecord &record)
{
    for (size_t i = 0; i < N; ++i) {
        if (rows[i].column >= 0)
            values[i]->setText(record.value(rows[i].column).toString());
    }
}

// setText() leaves a label that is empty already alone; clear() would
// repaint it, and the viewer's frames under it, on every re-read.
void clearLabels(const QList<QLabel *> &values)
{
    for (QLabel *value : values)
        value->setText(QString());
}

} // namespace

QGeneralTab::QGeneralTab(QWidget *parent)
    : QWidget(parent)
    , itemNameValue(newValueLabel(this))
    , locationValue(newValueLabel(this))
    , descriptionValue(newValueLabel(this))
    , manufacturerValue(newValueLabel(this))
    , modelValue(newValueLabel(this))
    , serialNumberValue(newValueLabel(this))
    , categoryValue(newValueLabel(this))
    , totalPriceValue(newValueLabel(this))
{
    buildRows(this, generalRows, valueLabels());
}

QList<QLabel *> QGeneralTab::valueLabels() const
{
    return {itemNameValue, locationValue, descriptionValue, manufacturerValue,
            modelValue, serialNumberValue, categoryValue, totalPriceValue};
}

void QGeneralTab::showRecord(const QSqlRecord &record)
{
    showColumns(generalRows, valueLabels(), record);
}

void QGeneralTab::clear()
{
    clearLabels(valueLabels());
}

QPictureTab::QPictureTab(QWidget *parent)
    : QWidget(parent)
    , pictureValue(new QLabel(this))
{
    // Ignored: the label takes the room the page has and asks for none, so
    // no picture makes the viewer, or the window, larger.
    pictureValue->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    pictureValue->setAlignment(Qt::AlignCenter);
    pictureValue->installEventFilter(this);
    auto *layout = new QVBoxLayout;
    layout->addWidget(pictureValue, 1);
    setLayout(layout);
}

void QPictureTab::showRecord(const QSqlRecord &record)
{
    showPicture(record.value(ItemFields::Picture).toByteArray());
}

void QPictureTab::clear()
{
    showPicture(QByteArray());
}

// The earlier item's picture goes at once; the new one shows once decoded.
// One picture is decoded at a time, and of those asked for meanwhile only
// the newest: stepping through items queues no work.
void QPictureTab::showPicture(const QByteArray &bytes)
{
    ++m_wanted;
    m_pending = bytes;
    m_picture = QImage();
    fitPicture();
    if (!m_busy)
        decodeNext();
}

void QPictureTab::decodeNext()
{
    if (m_pending.isEmpty())
        return;
    const QByteArray bytes = std::exchange(m_pending, QByteArray());
    // A label never gets larger than the screen it is on.
    const QSize bound = screen() ? screen()->size() * screen()->devicePixelRatio() : QSize();
    const quint64 decodingFor = m_wanted;
    m_busy = true;
    // One watcher a picture: it goes, with its copy of the result, once read.
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, decodingFor] {
        watcher->deleteLater();
        m_busy = false;
        if (decodingFor == m_wanted) {
            m_picture = watcher->result();
            fitPicture();
        }
        decodeNext();
    });
    watcher->setFuture(QtConcurrent::run([bytes, bound] { return Picture::decodeWithin(bytes, bound); }));
}

void QPictureTab::fitPicture()
{
    if (m_picture.isNull()) {
        // clear() would repaint a label that is empty already.
        if (!pictureValue->pixmap().isNull())
            pictureValue->clear();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const QSize room = pictureValue->contentsRect().size() * ratio;
    if (room.isEmpty())
        return;
    QPixmap shown = QPixmap::fromImage(m_picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    shown.setDevicePixelRatio(ratio);
    pictureValue->setPixmap(shown);
}

bool QPictureTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == pictureValue && event->type() == QEvent::Resize)
        fitPicture();
    return QWidget::eventFilter(watched, event);
}

QWarrantyTab::QWarrantyTab(QWidget *parent)
    : QWidget(parent)
    , companyNameValue(newValueLabel(this))
    , addressValue(newValueLabel(this))
    , phoneNumberValue(newValueLabel(this))
    , websiteUrlValue(newValueLabel(this))
    , policyNumberValue(newValueLabel(this))
{
    buildRows(this, warrantyRows, valueLabels());
}

QList<QLabel *> QWarrantyTab::valueLabels() const
{
    return {companyNameValue, addressValue, phoneNumberValue, websiteUrlValue, policyNumberValue};
}

void QWarrantyTab::showRecord(const QSqlRecord &record)
{
    showColumns(warrantyRows, valueLabels(), record);
    QStringList parts;
    for (int column : {ItemFields::Address, ItemFields::City, ItemFields::State, ItemFields::ZipCode})
        parts << record.value(column).toString();
    addressValue->setText(RecordText::addressLine(parts));
}

void QWarrantyTab::clear()
{
    clearLabels(valueLabels());
}
