#include "app/itemmodel.h"

#include "common/itemfields.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlRelation>
#include <QSqlRelationalTableModel>

namespace ItemModel {

Result configure(QSqlRelationalTableModel *model)
{
    model->setTable(QStringLiteral("items"));
    model->setRelation(ItemFields::LocationId,
                       QSqlRelation(QStringLiteral("locations"), QStringLiteral("id"), QStringLiteral("location")));
    model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    const bool selected = model->select();
    const QString why = model->lastError().text();
    for (int c = ItemFields::FirstVisible; c <= ItemFields::LastVisible; ++c)
        model->setHeaderData(c, Qt::Horizontal,
                             QCoreApplication::translate("MainWindow", ItemFields::field(c).caption), Qt::EditRole);
    if (!selected)
        return Result::failure(QCoreApplication::translate("Inventory", "The items cannot be read: %1").arg(why));
    return Result::success();
}

} // namespace ItemModel
