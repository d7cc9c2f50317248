#include "app/itemmodel.h"

#include "common/itemfields.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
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

Result applyFilter(QSqlTableModel *model, const QString &filter)
{
    const QString previous = model->filter();
    // setFilter re-reads at once only while the rows are in; after a refused
    // read it does not, so the read is asked for here.
    const bool populated = model->query().isActive();
    model->setFilter(filter);
    const bool read = populated ? model->query().isActive() && !model->lastError().isValid() : model->select();
    if (read)
        return Result::success();
    const QString why = model->lastError().text();
    model->setFilter(previous);
    if (!model->query().isActive())
        model->select();
    return Result::failure(why);
}

} // namespace ItemModel
