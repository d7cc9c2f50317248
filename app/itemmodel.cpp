#include "app/itemmodel.h"

#include "common/itemfields.h"

#include <QCoreApplication>
#include <QSqlRelation>
#include <QSqlRelationalTableModel>

namespace ItemModel {

bool configure(QSqlRelationalTableModel *model)
{
    model->setTable(QStringLiteral("items"));
    model->setRelation(ItemFields::LocationId,
                       QSqlRelation(QStringLiteral("locations"), QStringLiteral("id"), QStringLiteral("location")));
    model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    const bool selected = model->select();
    for (int c = ItemFields::FirstVisible; c <= ItemFields::LastVisible; ++c)
        model->setHeaderData(c, Qt::Horizontal,
                             QCoreApplication::translate("MainWindow", ItemFields::field(c).caption), Qt::EditRole);
    return selected;
}

} // namespace ItemModel
