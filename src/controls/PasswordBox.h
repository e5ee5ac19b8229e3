#pragma once

// Where a person types a password: a plain text box that shows "*" for every character and does
// not keep the typed text once it has been used. (A grid column that takes a new password is a
// masked column of the data grid, whose editor hides the typed text itself.)

#include <QRect>
#include <QString>

class QLineEdit;
class QWidget;

namespace app {

// A single-line text box at a twips rectangle that shows "*" for every character and selects its
// whole text whenever it gains the focus.
QLineEdit* addPasswordBox(QWidget* parent, const QString& objectName, QRect twips);

// Empties the box together with its undo history, which would otherwise still hold the typed
// characters.
void wipePasswordBox(QLineEdit* box);

} // namespace app
