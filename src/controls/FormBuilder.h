#pragma once

// Places a window's labels, push buttons, input fields and drop-downs at their layout
// positions, given in twips. Every window builds its controls through these, so that each
// control gets its object name, the kit's button font, and a label that names its field for
// the keyboard (buddy) and for screen readers (accessible name).

#include <QFont>
#include <QRect>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace app {

class UsrText;

// The push-button kit's font: Verdana 8.25 pt.
QFont buttonFont();

// A label at a twips rectangle; an empty size makes it as large as its text. With a buddy,
// the label names that field: the label's access key moves to it, and a field without an
// accessible name takes the label's text (spaces dropped: "姓  名" names the field "姓名").
QLabel* addLabel(QWidget* parent, const QString& objectName, const QString& text, QRect twips,
                 QWidget* buddy = nullptr);

// A push button of the kit at a twips rectangle.
QPushButton* addButton(QWidget* parent, const QString& objectName, const QString& caption, QRect twips);

// Makes Enter press the button while it has the focus, as Space does.
void pressOnEnter(QPushButton* button);

// An input field (UsrText) at a twips rectangle.
UsrText* addInputField(QWidget* parent, const QString& objectName, QRect twips);

// A drop-down list with an editable text at a twips rectangle. Typing never adds an item and
// nothing completes what is typed: the items are what the window fills in.
QComboBox* addDropDown(QWidget* parent, const QString& objectName, QRect twips);

// Gives a label an existing field as its buddy, as addLabel does.
void nameFieldByLabel(QLabel* label, QWidget* field);

} // namespace app
