#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QWidget>

class QLabel;
class QSqlRecord;

// The three pages of the Item Viewer dock. Each shows fixed fields of one
// item record of the item model; the value labels are public so that the
// window (and its tests) can read what is shown.

class QGeneralTab : public QWidget
{
    Q_OBJECT

public:
    explicit QGeneralTab(QWidget *parent = nullptr);
    void showRecord(const QSqlRecord &record);
    void clear();

    QLabel *itemNameValue;
    QLabel *locationValue;
    QLabel *descriptionValue;
    QLabel *manufacturerValue;
    QLabel *modelValue;
    QLabel *serialNumberValue;
    QLabel *categoryValue;
    QLabel *totalPriceValue;

private:
    QList<QLabel *> valueLabels() const;
};

// The picture fills the page, scaled to it with its aspect ratio kept. It is
// decoded off the window's thread (a phone photo takes a good part of a
// second) and kept no larger than the screen; the page's size never follows
// the picture.
class QPictureTab : public QWidget
{
    Q_OBJECT

public:
    explicit QPictureTab(QWidget *parent = nullptr);
    void showRecord(const QSqlRecord &record);
    void clear();
    // A picture is still being decoded; the page is empty until it is in.
    bool isDecoding() const { return m_busy; }

    QLabel *pictureValue;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showPicture(const QByteArray &bytes);
    void decodeNext();
    void fitPicture();

    QImage m_picture;        // decoded, at most the screen's size
    QByteArray m_pending;    // the newest picture asked for, not yet decoding
    quint64 m_wanted = 0;    // counts the pictures asked for
    bool m_busy = false;
};

class QWarrantyTab : public QWidget
{
    Q_OBJECT

public:
    explicit QWarrantyTab(QWidget *parent = nullptr);
    void showRecord(const QSqlRecord &record);
    void clear();

    QLabel *companyNameValue;
    QLabel *addressValue;
    QLabel *phoneNumberValue;
    QLabel *websiteUrlValue;
    QLabel *policyNumberValue;

private:
    QList<QLabel *> valueLabels() const;
};
