#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

class TdmData;

// The categories, cart masks, alternate messages and music rows as the web pages read and
// change them. Made for one request and dropped after it: the handles belong to the database
// service, which closes and reopens them, so none is kept between requests. Changes go through
// the same category and message models and row rules as the preferences dialog. Every change
// returns an empty text, or why it was refused.
class TWebCatalogue
{
public:
    struct TMessage
    {
        QString Desc;
        QString Line1;
        QString Line2;
        QString Line3;
        QDate BegDate;
        QDate EndDate;
    };
    struct TCategory
    {
        QString Name;
        QStringList Masks; // sorted as the dialog lists them
        std::vector<TMessage> Messages;
    };
    struct TSong
    {
        QString CartNo;
        QString Title;
        QString Artist;
    };

    explicit TWebCatalogue(TdmData* data);

    // Empty when the tables can be used now.
    QString Unavailable() const;

    std::vector<TCategory> Categories();
    QString AddCategory(const QString& name, QString* chosen);
    QString RenameCategory(const QString& name, const QString& newName);
    // Deletes the category with its messages (the row rule of the category table).
    QString DeleteCategory(const QString& name, int* messages = nullptr);
    // The mask list of the category after adding, replacing (old not empty) or removing a mask.
    QString AddMask(const QString& category, const QString& mask);
    QString ReplaceMask(const QString& category, const QString& oldMask, const QString& mask);
    QString RemoveMask(const QString& category, const QString& mask);
    // Messages are named by their row in the category and their description as the page
    // showed them, so a page that is out of date cannot change another row.
    QString AddMessage(const QString& category, const TMessage& message);
    QString EditMessage(const QString& category, int row, const QString& shownDesc, const TMessage& message);
    QString DeleteMessage(const QString& category, int row, const QString& shownDesc);

    // Songs whose cart, title or artist holds the text (all when empty), at most limit, by cart.
    std::vector<TSong> SearchMusic(const QString& text, int limit, QString* error);
    QString EditSong(const QString& cart, const QString& title, const QString& artist);

private:
    QString StoreMasks(const QString& category, const QStringList& masks);
    QString CheckMessage(const TMessage& message) const;

    TdmData* m_data;
};
