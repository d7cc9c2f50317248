#pragma once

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

class QPictureTab : public QWidget
{
    Q_OBJECT

public:
    explicit QPictureTab(QWidget *parent = nullptr);
    void showRecord(const QSqlRecord &record);
    void clear();

    QLabel *pictureValue;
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
