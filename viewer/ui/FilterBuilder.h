#pragma once

#include "RowFilter.h"

#include <QDialog>

class QTableWidget;

// "Custom Filter": conditions on columns, added, removed, opened from and saved to files.
class TfrmFilterBuilder final : public QDialog
{
    Q_OBJECT

public:
    TfrmFilterBuilder(const TRowFilter& filter, const QString& folder, QWidget* parent = nullptr);

    TRowFilter Filter() const;
    void SetFilter(const TRowFilter& filter);
    void AddCondition(int column = 8, const QString& pattern = QString());

private:
    QTableWidget* m_table;
    QString m_folder;
};
