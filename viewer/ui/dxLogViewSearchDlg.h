#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;

// The "Search" dialog of an event view: text, field, where in the field, direction.
class TfrmLogViewSearch final : public QDialog
{
    Q_OBJECT

public:
    // fields: caption and column identifier of every visible column, in display order.
    TfrmLogViewSearch(const QList<QPair<QString, int>>& fields, const QStringList& recentTexts, QWidget* parent = nullptr);

    void SetSearch(const QString& text, int column, bool anywhere, bool backward);
    QString Text() const;
    int Column() const; // -1 when none is chosen
    bool Anywhere() const;
    bool Backward() const;
    QPushButton* SearchButton() const { return m_search; }
    QComboBox* TextBox() const { return m_text; }
    QComboBox* FieldBox() const { return m_field; }

private:
    void UpdateSearchButton();

    QComboBox* m_text;
    QComboBox* m_field;
    QRadioButton* m_fromStart;
    QRadioButton* m_anywhere;
    QCheckBox* m_backward;
    QPushButton* m_search;
};
