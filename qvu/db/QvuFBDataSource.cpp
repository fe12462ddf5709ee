/*
 * Passes the dataset's Scrolled signal on to the single installed handler; without a dataset only
 * direct calls of DataChange run it.
 */
#include "qvu/db/QvuFBDataSource.h"

TFBDataSource::TFBDataSource(TFBDataset *DataSet, QObject *Parent) : QObject(Parent), FDataSet(DataSet)
{
    if (DataSet)
        connect(DataSet, &TFBDataset::Scrolled, this, &TFBDataSource::DataChange);
}

void TFBDataSource::DataChange()
{
    // A copy: the handler may replace itself.
    const TDataChangeHandler handler = FOnDataChange;
    if (handler)
        handler(this);
}
