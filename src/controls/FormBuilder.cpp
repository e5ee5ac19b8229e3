#include "controls/FormBuilder.h"

#include "app/Twips.h"
#include "controls/UsrText.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace app {

namespace {

QRect pixelsOf(QRect twips)
{
    return twipsRect(twips.x(), twips.y(), twips.width(), twips.height());
}

} // namespace

QFont buttonFont()
{
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(8.25);
    return font;
}

void nameFieldByLabel(QLabel* label, QWidget* field)
{
    label->setBuddy(field);
    if (field->accessibleName().isEmpty()) {
        QString name = label->text();
        name.remove(QLatin1Char('&'));
        name.remove(QLatin1Char(' '));
        name.remove(QLatin1Char(':'));
        name.remove(QChar(0xFF1A)); // full-width colon
        field->setAccessibleName(name);
    }
    // A composite field is read through the edit field that takes its focus: the input field's
    // box, or an editable drop-down's line (on X11 the drop-down itself reads as its value).
    auto* dropDown = qobject_cast<QComboBox*>(field);
    QWidget* edit = dropDown ? dropDown->lineEdit() : field->focusProxy();
    if (edit && edit->accessibleName().isEmpty())
        edit->setAccessibleName(field->accessibleName());
}

QLabel* addLabel(QWidget* parent, const QString& objectName, const QString& text, QRect twips, QWidget* buddy)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    // QSize counts as empty when either side is zero or less, so a width given without a height is
    // ignored too.
    if (twips.size().isEmpty()) {
        label->move(twipsToPixels(twips.x()), twipsToPixels(twips.y()));
        label->adjustSize();
    } else {
        label->setGeometry(pixelsOf(twips));
    }
    if (buddy)
        nameFieldByLabel(label, buddy);
    return label;
}

void pressOnEnter(QPushButton* button)
{
    // Outside a dialog Qt presses a focused button on Space only; users press it with Enter too.
    button->setAutoDefault(true);
}

QPushButton* addButton(QWidget* parent, const QString& objectName, const QString& caption, QRect twips)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(objectName);
    button->setFont(buttonFont());
    pressOnEnter(button);
    button->setGeometry(pixelsOf(twips));
    return button;
}

UsrText* addInputField(QWidget* parent, const QString& objectName, QRect twips)
{
    auto* field = new UsrText(parent);
    field->setObjectName(objectName);
    field->setGeometry(pixelsOf(twips));
    return field;
}

QComboBox* addDropDown(QWidget* parent, const QString& objectName, QRect twips)
{
    auto* dropDown = new QComboBox(parent);
    dropDown->setObjectName(objectName);
    dropDown->setEditable(true);
    dropDown->setInsertPolicy(QComboBox::NoInsert);
    // Names are compared exactly: a completer would turn a typed prefix, or a name in the
    // wrong case, into another listed item.
    dropDown->setCompleter(nullptr);
    dropDown->setGeometry(pixelsOf(twips));
    return dropDown;
}

} // namespace app
