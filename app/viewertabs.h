#pragma once

#include <QWidget>

// The three pages of the Item Viewer dock.

class QGeneralTab : public QWidget
{
    Q_OBJECT

public:
    explicit QGeneralTab(QWidget *parent = nullptr);
};

class QPictureTab : public QWidget
{
    Q_OBJECT

public:
    explicit QPictureTab(QWidget *parent = nullptr);
};

class QWarrantyTab : public QWidget
{
    Q_OBJECT

public:
    explicit QWarrantyTab(QWidget *parent = nullptr);
};
