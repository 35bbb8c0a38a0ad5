#pragma once

#include <QString>
#include <QStringList>

// Cart masks select the carts of a category. A mask is as long as a cart number; "?" and "*"
// match any character, "#" a digit, any other character itself without regard to case.
namespace CartMask {

bool Matches(QStringView cart, QStringView mask);
// The masks of a comma-separated list: enclosing double quotes removed, empty items left out.
QStringList Split(const QString& masks);
// True when the cart matches a mask of the list.
bool MatchesAny(const QString& cart, const QString& masks);

} // namespace CartMask
