#include "controls/PasswordBox.h"

#include "app/Twips.h"

#include <QEvent>
#include <QLineEdit>
#include <QTimer>

namespace app {

namespace {

const QString StarEcho = QStringLiteral("QLineEdit { lineedit-password-character: 42; }"); // "*"

void makePasswordEcho(QLineEdit* box)
{
    box->setEchoMode(QLineEdit::Password);
    box->setStyleSheet(StarEcho);
}

class SelectAllOnFocus : public QObject {
public:
    explicit SelectAllOnFocus(QLineEdit* box) : QObject(box), m_box(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // After the box's own focus handling, which a mouse click would otherwise use to place
        // the cursor and drop the selection.
        if (watched == m_box && event->type() == QEvent::FocusIn)
            QTimer::singleShot(0, m_box, &QLineEdit::selectAll);
        return QObject::eventFilter(watched, event);
    }

private:
    QLineEdit* m_box;
};

} // namespace

QLineEdit* addPasswordBox(QWidget* parent, const QString& objectName, QRect twips)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(objectName);
    makePasswordEcho(box);
    box->setGeometry(twipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
    box->installEventFilter(new SelectAllOnFocus(box));
    return box;
}

void wipePasswordBox(QLineEdit* box)
{
    // setText starts a new history; clear() would record the removed characters for undo.
    if (box)
        box->setText(QString());
}

} // namespace app
