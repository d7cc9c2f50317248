#include "app/viewertabs.h"

QGeneralTab::QGeneralTab(QWidget *parent)
    : QWidget(parent)
{
}

QPictureTab::QPictureTab(QWidget *parent)
    : QWidget(parent)
{
}

QWarrantyTab::QWarrantyTab(QWidget *parent)
    : QWidget(parent)
{
}
